// docs/reference.md, generated from the code tables and the hand-written
// notes of tools/reference-notes.txt: every statement, expression token and
// built-in function with its operands in assembly syntax, what it does and
// an example, which is assembled here so that none can rot.
#include "tools/reference.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "classes/canvas.h"
#include "engine/codes.h"
#include "objects/classes.h"
#include "objects/members.h"
#include "tools/asm.h"

namespace bas {
namespace {

const char* kClassIntro =
    "An object member is written context-free as `class.Member` (one byte, the\n"
    "member code), after the object: `OBJSTMT form:0 form.Caption {\"Hello\"}` sets\n"
    "a form's caption, `PRINT {tokMember form:0 form.Width} 1` prints its width;\n"
    "`OBJELEMSTMT` and `tokElemMember` name an element of an object array\n"
    "(`form:0 [{2}]`). The member's operands follow in the row's shape. A code\n"
    "that a class lacks reads nothing and does nothing.\n\n";

struct Note {
  std::string operands, what, example;
  int line = 0;
  bool used = false;
};

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// One operand field by its shape letter, in assembly syntax. Inside
// expressions a bare number is a literal, so raw fields take prefixes.
std::string field(char letter, const std::string& name, bool inExpr) {
  const std::string byte = inExpr ? "b:" : "";
  switch (letter) {
    case 'b': return byte + name;
    case 'w': return "w:" + name;
    case 'd': return "d:" + name;
    case 'E': return "{" + name + "}";
    case 'O': return "none | " + byte + "1 {" + name + "}";
    case 'L': return byte + "1 {" + name + "} ... none";
    case 'J': return ">" + name;
    case 'P': return "@" + name;
    case 'V': return "type:" + name;
    case 'S': return "[{" + name + "}...]";
    default: return name;
  }
}

class Generator {
 public:
  Generator(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  bool readNotes(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
      err_ << "bas reference: cannot read " << path << "\n";
      return false;
    }
    path_ = path;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      if (trim(line).empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::string cell;
      for (char c : line) {
        if (c == '|' && cells.size() < 3) {
          cells.push_back(trim(cell));
          cell.clear();
        } else {
          cell += c;
        }
      }
      cells.push_back(trim(cell));
      if (cells.size() != 4) {
        problem(n, "a note is NAME | operands | what it does | example");
        continue;
      }
      if (notes_.count(cells[0])) problem(n, cells[0] + " has a second note");
      notes_[cells[0]] = {cells[1], cells[2], cells[3], n};
    }
    return true;
  }

  template <size_t N>
  void family(const char* title, const char* intro, const std::array<CodeInfo, N>& table, bool inExpr,
              int skip = -1) {
    out_ << "## " << title << "\n\n" << intro << "\n\n";
    out_ << "| Code | Name | Operands | What it does | Example |\n|---|---|---|---|---|\n";
    for (size_t code = 0; code < N; ++code) {
      const CodeInfo& row = table[code];
      if (!row.name || static_cast<int>(code) == skip) continue;
      auto it = notes_.find(row.name);
      if (it == notes_.end()) {
        problem(0, std::string("no note for ") + row.name);
        continue;
      }
      Note& note = it->second;
      note.used = true;
      std::string name = std::string("`") + row.name + "`";
      if (row.alias[0]) name += " (`" + std::string(row.alias) + "`)";
      bool example = note.example != "-";
      out_ << "| " << code << " | " << name << " | " << operands(row, note, inExpr) << " | " << escape(note.what)
           << " | " << (example ? "`" + escape(note.example) + "`" : "") << " |\n";
      if (example) checkExample(row.name, note, inExpr);
    }
    out_ << "\n";
  }

  // Every class and its members, from the member tables (objects/*.def):
  // the operands by shape letter, what a row does by its action, or the
  // note under the member's name ("form.Caption") when there is one. The
  // font sub-members, the same in every class that has a font, come once
  // at the end.
  void classes() {
    out_ << "## Classes and members\n\n" << kClassIntro;
    int fontClass = -1;
    for (int cls = 0; cls < 256; ++cls) {
      const ClassInfo& info = classInfo(cls);
      if (!info.name) continue;
      out_ << "### `" << info.name << "` (class " << cls << ")\n\n";
      bool any = false, font = false;
      for (bool expr : {false, true})
        for (int code = 0; code < 256; ++code) {
          const MemberRow* row = findMember(cls, code, expr);
          if (!row) continue;
          if (isFontSubMember(*row)) {
            font = true;
            continue;
          }
          if (!any) out_ << kMemberHeader;
          any = true;
          memberLine(cls, code, expr, *row, memberName(cls, code, expr));
        }
      if (font && fontClass < 0) fontClass = cls;
      out_ << (any ? "\n" : "No members of its own yet.\n\n");
      if (font) out_ << "And the font sub-members (below).\n\n";
    }
    if (fontClass < 0) return;
    out_ << "### Font sub-members\n\nThe same in every class that has a font (`form.Font.Bold`); they act on the "
            "object's font.\n\n"
         << kMemberHeader;
    for (bool expr : {false, true})
      for (int code = 0; code < 256; ++code) {
        const MemberRow* row = findMember(fontClass, code, expr);
        if (row && isFontSubMember(*row)) memberLine(fontClass, code, expr, *row, std::string(".") + row->name);
      }
    out_ << "\n";
  }

  bool finish() {
    for (const auto& [name, note] : notes_)
      if (!note.used) problem(note.line, name + " is in no code table");
    return ok_;
  }

 private:
  void problem(int line, const std::string& what) {
    err_ << path_ << ":" << (line ? std::to_string(line) + ":" : "") << " " << what << "\n";
    ok_ = false;
  }

  static std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '|') out += '\\';
      out += c;
    }
    return out;
  }

  // The operand column: fields by shape letter under the note's names, or
  // the note's own text for a named shape.
  std::string operands(const CodeInfo& row, const Note& note, bool inExpr) {
    if (row.shape[0] == '*') return note.operands.empty() ? "" : escape(note.operands);
    std::vector<std::string> names = words(note.operands);
    size_t letters = std::strlen(row.shape);
    if (names.size() != letters) {
      problem(note.line, std::string(row.name) + " takes " + std::to_string(letters) + " operand(s) (shape \"" +
                             row.shape + "\"), the note names " + std::to_string(names.size()));
      return "";
    }
    std::string s;
    for (size_t i = 0; i < letters; ++i) s += (i ? " " : "") + field(row.shape[i], names[i], inExpr);
    return s.empty() ? "" : "`" + escape(s) + "`";
  }

  static constexpr const char* kMemberHeader =
      "| Code | Member | In | Operands | What it does |\n|---|---|---|---|---|\n";

  static bool isFontSubMember(const MemberRow& row) { return std::strncmp(row.name, "Font.", 5) == 0; }

  void memberLine(int cls, int code, bool expr, const MemberRow& row, const std::string& name) {
    (void)cls;
    out_ << "| " << code << " | `" << name << "` | " << (expr ? "expression" : "statement") << " | "
         << memberOperands(row.shape, expr) << " | " << escape(memberWhat(name, row, expr)) << " |\n";
  }

  static std::string memberOperands(const char* shape, bool inExpr) {
    std::string s;
    for (const char* p = shape; *p; ++p) {
      std::string f;
      switch (*p) {
        case 'E': f = "{value}"; break;
        case 'A': f = "object (kind class, then slot, array [{sub}...] or w:number)"; break;
        case 'a': f = "object (class kind, then as A)"; break;
        case 'B': f = "object of the same class (kind, then as A)"; break;
        case 'R': f = "rectangle (byte kind, then slot or w:record)"; break;
        case 'W': f = "window shape (source, resource byte or {file}, {colour})"; break;
        case 'T': f = field('L', "item", inExpr); break;
        default: f = field(*p, *p == 'P' ? "handler" : *p == 'L' ? "item" : "byte", inExpr);
      }
      s += (s.empty() ? "" : " ") + f;
    }
    return s.empty() ? "" : "`" + escape(s) + "`";
  }

  std::string memberWhat(const std::string& name, const MemberRow& row, bool expr) {
    auto it = notes_.find(name);
    // The canvas family's members share one note per member ("canvas.Line").
    if (it == notes_.end() && isCanvasMember(row)) it = notes_.find(std::string("canvas.") + row.name);
    if (it != notes_.end()) {
      it->second.used = true;
      return it->second.what;
    }
    static const char* const kConv[] = {"", " (a whole number)", " (true or false)", " (a byte)",
                                        " (a 16-bit number)", " (a text)"};
    const char* conv = kConv[static_cast<int>(row.conv)];
    switch (row.action) {
      case Action::Prop: return std::string(expr ? "Reads" : "Sets") + " the property" + conv + ".";
      case Action::Event: return "Sets the event's handler (a procedure position).";
      case Action::Call: return expr ? "Gives the member's value." : "Calls the method.";
      case Action::Skip: break;
    }
    return "Reads its operands and does nothing more (not built yet).";
  }

  // Every example assembles, operands checked, inside a small program that
  // has a procedure `p` and a label `done`.
  void checkExample(const char* name, const Note& note, bool inExpr) {
    std::string src = ".proc p\n  ENDPROC\n.endproc\n.main\n";
    src += inExpr ? "  PRINT {" + note.example + "} 1\n" : "  " + note.example + "\n";
    src += "done:\n";
    AsmResult r = assemble(src, std::string("example of ") + name);
    if (!r.ok) problem(note.line, "the example does not assemble:\n" + r.error);
  }

  std::ostream& out_;
  std::ostream& err_;
  std::string path_;
  std::map<std::string, Note> notes_;
  bool ok_ = true;
};

const char* kIntro =
    "# Reference\n\n"
    "Generated by `bas reference tools/reference-notes.txt` from the code tables of\n"
    "engine/*.def and the notes: do not edit by hand. docs/assembly.md explains the\n"
    "assembly language; this is every statement, expression token and built-in\n"
    "function it can name.\n\n"
    "Reading the operand column: `{x}` is an expression (ended by its closing\n"
    "brace), a bare name a byte (`b:` inside expressions, where a bare number is a\n"
    "literal), `w:` and `d:` 16- and 32-bit numbers, `type:n` a variable\n"
    "(`int:3`, `str:0`), `>label` a jump, `@label` a procedure position,\n"
    "`[{..}...]` subscripts. An optional operand is `none` or a marker byte and\n"
    "its expression; a value list is a marker byte and an expression per item,\n"
    "ended by `none`. `bas asm` checks the operands of every statement and\n"
    "function written by name against these shapes.\n\n"
    "Values: numbers travel as 8-byte reals; truth values are -1 (true) and 0\n"
    "(false), and any non-zero number counts as true. `PRINT` ends its lines with\n"
    "CR LF, into pipes and files too.\n\n";

}  // namespace

int writeReference(const std::string& notesPath, std::ostream& out, std::ostream& err) {
  Generator g(out, err);
  if (!g.readNotes(notesPath)) return 1;
  out << kIntro;
  g.family("Statements: opcodes", "A statement starts with its opcode byte.", kOpcodes, false, op::Group);
  g.family("Statements: group 0",
           "These statements are opcode 0 and a sub-opcode byte; the assembler writes both for the name.",
           kSubOpcodes, false);
  g.family("Expression tokens",
           "Expressions are postfix: operands first, then the operator. A token is one byte; the operators "
           "and `var`, `local`, `elem`, `param` have short spellings.",
           kTokens, true);
  g.family("Built-in functions",
           "A function is token 6 and its code; the assembler writes both for the name. Its arguments follow "
           "it, each an expression in braces.",
           kFunctions, true);
  g.classes();
  return g.finish() ? 0 : 1;
}

}  // namespace bas
