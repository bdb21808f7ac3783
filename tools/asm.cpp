// The assembler. A source is a sequence of items; every item stands for the
// bytes it writes, so any image, well-formed or not, can be written down.
// See docs/assembly.md for the language.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/codes.h"
#include "engine/operands.h"
#include "objects/members.h"
#include "platform/codepage.h"
#include "tools/asm.h"

namespace bas {
namespace {

// A token carries the line and column of its first character, both counted from 1. Word tokens
// keep their text unchecked; String tokens keep the decoded bytes.
struct Token {
  enum Kind { Word, String, Open, Close, OpenSub, CloseSub, Newline, Eof } kind;
  std::string text;
  int line = 0, col = 0;
};

// Errors reported for one source at most.
constexpr size_t kMaxErrors = 20;

// Thrown at the point of failure and collected by Assembler::run. assemble sorts the collected
// errors by line, then by column.
struct AsmError {
  int line, col;
  std::string message;
};

// Turns the source into tokens in one pass. It keeps a reference to the source, so that string
// must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(const std::string& src) : s_(src) {}

  // The list always ends with exactly one Eof token, which the parser's loops stop on. A lexing
  // error throws out of here, so nothing is parsed after it.
  std::vector<Token> all() {
    std::vector<Token> out;
    for (;;) {
      Token t = next();
      out.push_back(t);
      if (t.kind == Token::Eof) return out;
    }
  }

 private:
  Token next() {
    // A ';' comment runs to the line end but leaves the newline, so the line still ends there.
    // Commas count as blanks, so "b:1, b:2" and "b:1 b:2" are the same.
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ';') {
        while (i_ < s_.size() && s_[i_] != '\n') adv();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
        adv();
      } else {
        break;
      }
    }
    // The position is taken after the blanks are skipped, so each token points at its own first
    // character.
    Token t{Token::Eof, "", line_, col_};
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (c == '\n') { adv(); t.kind = Token::Newline; return t; }
    if (c == '{') { adv(); t.kind = Token::Open; return t; }
    if (c == '}') { adv(); t.kind = Token::Close; return t; }
    if (c == '[') { adv(); t.kind = Token::OpenSub; return t; }
    if (c == ']') { adv(); t.kind = Token::CloseSub; return t; }
    if (c == '"') {
      adv();
      t.kind = Token::String;
      t.text = readString(t);
      return t;
    }
    // Any other run of characters up to a blank or delimiter is one word. So "b:5", ">loop" and
    // "filestream.Open" each arrive whole, and the parser sorts them out.
    t.kind = Token::Word;
    while (i_ < s_.size()) {
      char d = s_[i_];
      if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == ';' || d == '{' || d == '}' ||
          d == '[' || d == ']' || d == '"' || d == ',')
        break;
      t.text += d;
      adv();
    }
    return t;
  }

  // Decodes a quoted string, starting after its opening quote, into the bytes it stands for. A
  // line end or end of source before the closing quote is an error at the string's start; a bad
  // escape is reported where the lexer stands.
  std::string readString(const Token& t) {
    std::string out;
    for (;;) {
      if (i_ >= s_.size() || s_[i_] == '\n') throw AsmError{t.line, t.col, "unterminated string"};
      char c = s_[i_];
      adv();
      if (c == '"') return out;
      if (static_cast<uint8_t>(c) >= 0x80) {
        appendCodePageCharacter(out);
        continue;
      }
      if (c != '\\') { out += c; continue; }
      if (i_ >= s_.size()) throw AsmError{line_, col_, "unterminated string"};
      char e = s_[i_];
      adv();
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
          // Exactly two hex digits must follow \x. At the end of the source the substring is
          // shorter than 2, and a character that is not a hex digit leaves end pointing at it.
          std::string hex = s_.substr(i_, 2);
          char* end = nullptr;
          long v = std::strtol(hex.c_str(), &end, 16);
          if (hex.size() != 2 || *end) throw AsmError{line_, col_, "bad \\x escape"};
          out += static_cast<char>(v);
          // The two digits were only looked at, not consumed, so they are consumed here to keep
          // line and column in step.
          adv();
          adv();
          break;
        }
        default: throw AsmError{line_, col_, std::string("unknown escape \\") + e};
      }
    }
  }

  // Sources are UTF-8; programs hold text in code page 1252. The character
  // starting one byte back (its first byte already read) becomes its byte.
  void appendCodePageCharacter(std::string& out) {
    // The lead byte is already consumed, so decoding starts one byte back. readUtf8 moves at past
    // the whole character, and the loop after the checks advances the lexer to it through adv so
    // the column stays right.
    size_t at = i_ - 1;
    long c = cp1252::readUtf8(s_, at);
    int b = c < 0 ? -1 : cp1252::fromUnicode(static_cast<char32_t>(c));
    if (c < 0) throw AsmError{line_, col_, "malformed UTF-8 in a string"};
    if (b < 0) throw AsmError{line_, col_, "character not in code page 1252 (write its byte as \\x..)"};
    while (i_ < at) adv();
    out += static_cast<char>(b);
  }

  // Every consumed byte passes here. Columns count bytes, so a multi-byte character advances the
  // column by its byte count.
  void adv() {
    if (s_[i_] == '\n') { ++line_; col_ = 1; } else { ++col_; }
    ++i_;
  }

  const std::string& s_;
  size_t i_ = 0;
  int line_ = 1, col_ = 1;
};

// How a label reference is filled in. Abs32 takes the label's image offset, Rel32 its distance
// from the end of the 4-byte field, and Data32 its distance from the start of the data block's
// contents.
enum class Fix { Abs32, Rel32, Data32 };

// at is the image offset of a 4-byte zero placeholder; the line and column are used for the
// undefined-label message.
struct Fixup {
  size_t at;
  Fix kind;
  std::string label;
  int line, col;
};

// Accepts an optional sign and a 0x or 0X prefix, e.g. "-0x10" gives -16. A sign or prefix with
// nothing after it, trailing characters, or a magnitude above 2^63 is refused.
bool parseInt(const std::string& s, long long& v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  int base = 10;
  const char* p = s.c_str();
  bool neg = false;
  if (*p == '-' || *p == '+') { neg = *p == '-'; ++p; }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) { base = 16; p += 2; }
  if (!*p) return false;
  unsigned long long u = std::strtoull(p, &end, base);
  if (*end || errno) return false;
  if (u > (1ull << 63)) return false;
  v = neg ? -static_cast<long long>(u) : static_cast<long long>(u);
  return true;
}

// Besides the three spellings of infinity, the word must start with a digit, sign or point. So
// names such as "nan" or "e5", which strtod would accept, are not read as reals.
bool parseReal(const std::string& s, double& v) {
  if (s.empty()) return false;
  if (s == "inf" || s == "+inf") { v = INFINITY; return true; }
  if (s == "-inf") { v = -INFINITY; return true; }
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  return *end == 0 && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+' || s[0] == '.');
}

// Writes bytes in one pass over the tokens. Label references get placeholders that are patched
// once every label is known. Each statement and function written by name is recorded so its
// operands can be checked afterwards against its shape.
class Assembler {
 public:
  // Lexing runs here, so a lexer error throws out of construction and is caught by assemble.
  Assembler(const std::string& src, const std::string& file) : file_(file) { toks_ = Lexer(src).all(); }

  // Assembles the whole source. Every error is collected (a line with an
  // error is skipped to its end), then the operands of every statement and
  // function written by name are checked against its shape.
  std::vector<uint8_t> run() {
    while (peek().kind != Token::Eof) {
      try {
        statementLine();
      } catch (const AsmError& e) {
        errors_.push_back(e);
        // The failed statement still gets an end, then the rest of its line is skipped. The
        // newline is left for the next statementLine, which takes it as a blank line.
        closeStatement();
        while (peek().kind != Token::Newline && peek().kind != Token::Eof) take();
      }
    }
    // Closes any statement still open when the tokens run out. Unclosed blocks are reported at the
    // line that opened them.
    closeStatement();
    if (procOpen_) errors_.push_back({procLine_, 1, ".proc without .endproc"});
    if (dataOpen_) errors_.push_back({dataLine_, 1, ".data without .enddata"});
    // Patching waits until the whole source is read, so references may come before their labels.
    // Each unresolved label gives its own error without stopping the others.
    for (const Fixup& f : fixups_) {
      try {
        patch(f);
      } catch (const AsmError& e) {
        errors_.push_back(e);
      }
    }
    // Runs last because it skips every line that already has an error.
    checkOperands();
    return out_;
  }

  const std::vector<AsmError>& errors() const { return errors_; }
  bool hasMain() const { return haveMain_; }

  std::vector<LineEntry> lines() const { return lines_; }

 private:
  const Token& peek() const { return toks_[p_]; }
  Token take() { return toks_[p_++]; }
  [[noreturn]] void error(const Token& t, const std::string& m) { throw AsmError{t.line, t.col, m}; }

  void byte(int v) { out_.push_back(static_cast<uint8_t>(v)); }
  // Little-endian. A negative value keeps its two's complement low bytes: -1 with n = 2 writes FF
  // FF, and 0x1234 writes 34 12.
  void le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<int>((v >> (8 * i)) & 0xFF));
  }
  void put32at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // Ordinary labels, .proc names and .resource names share one map, so each name may be defined
  // only once among all of them.
  void defineLabel(const Token& t, const std::string& name, size_t pos) {
    if (labels_.count(name)) error(t, "label '" + name + "' defined twice");
    labels_[name] = pos;
  }

  // Example: a Rel32 field at offset 100 that refers to a label at 40 stores 40 - 104 = -60, i.e.
  // 0xFFFFFFC4. The value is cut to 32 bits.
  void patch(const Fixup& f) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) throw AsmError{f.line, f.col, "undefined label '" + f.label + "'"};
    int64_t v = static_cast<int64_t>(it->second);
    if (f.kind == Fix::Rel32) v -= static_cast<int64_t>(f.at + 4);
    if (f.kind == Fix::Data32) {
      if (!haveData_) throw AsmError{f.line, f.col, "'%" + f.label + "' needs a .data block"};
      v -= static_cast<int64_t>(dataStart_);
    }
    put32at(f.at, static_cast<uint32_t>(v));
  }

  // One line of the source: labels, then a directive or items.
  void statementLine() {
    if (peek().kind == Token::Newline) { take(); return; }
    while (peek().kind != Token::Newline && peek().kind != Token::Eof) {
      // A directive reads its own operands, so the loop stops after it; anything it leaves on the
      // line is reported as unexpected below.
      if (peek().kind == Token::Word && peek().text[0] == '.') {
        directive();
        break;
      }
      item(false);
    }
    closeStatement();
    if (peek().kind != Token::Newline && peek().kind != Token::Eof) error(peek(), "unexpected " + describe(peek()));
    if (peek().kind == Token::Newline) take();
  }

  // ---- Operand checking ----

  // A statement or function written by name, and where its operands as
  // written end (the next statement, label or line end; for a function, the
  // end of the operand items that follow its name).
  struct Written {
    size_t pos;      // the opcode byte, or the function code byte
    size_t end = 0;  // where the written operands end
    int line, col;
    const CodeInfo* row;
    bool function;
  };

  // The open statement's operands end where the output stands now. This is called at each new
  // statement, label, continuation and line end, and does nothing when no statement is open.
  void closeStatement() {
    if (openStatement_ >= 0) written_[openStatement_].end = out_.size();
    openStatement_ = -1;
  }

  // The shape of a code in words, for messages.
  static std::string describeShape(const CodeInfo& row) {
    // Indexed by the decoder value, with an empty first entry, so the order of shapes.def must
    // match the Shape values from 1 on.
    static const char* const kWhat[] = {"",
#define SHAPE(id, what) what,
#include "engine/shapes.def"
#undef SHAPE
    };
    // A '*' shape is described by its decoder. Otherwise each shape letter is named in turn, e.g.
    // "bE" gives "a byte, an expression { }", and an unknown letter gives "?".
    if (row.shape[0] == '*') return kWhat[static_cast<int>(row.decoder)];
    if (!row.shape[0]) return "no operands";
    std::string s;
    for (const char* p = row.shape; *p; ++p) {
      static const std::map<char, const char*> names = {
          {'b', "a byte"}, {'w', "a 16-bit number"}, {'d', "a 32-bit number"}, {'E', "an expression { }"},
          {'O', "an optional expression (none, or a byte and { })"},
          {'L', "a value list (a byte and { } per item, then none)"}, {'J', "a jump >label"},
          {'P', "a position @label"}, {'V', "a variable type:index"}, {'S', "subscripts [ ]"}};
      auto it = names.find(*p);
      s += (s.empty() ? "" : ", ") + std::string(it != names.end() ? it->second : "?");
    }
    return s;
  }

  // A call statement may be followed by the continuation marker.
  bool continuationAfterCall(const Written& w, size_t end) const {
    // The written operands may run exactly one byte past the decoded ones when that byte is the
    // continuation marker written by continue after a call.
    Shape s = w.row->decoder;
    bool call = !w.function && (s == Shape::Call || s == Shape::CallAt || s == Shape::CallList || s == Shape::CallListAt);
    return call && w.end == end + 1 && out_[end] == kContinuation;
  }

  // Decodes each written statement and function with the shared shape
  // decoders (engine/operands.h): its operands must end exactly where the written ones
  // do. Functions go first: a function's error is not reported again for
  // the statement around it; lines with other errors are not checked.
  void checkOperands() {
    std::set<int> errorLines;
    for (const AsmError& e : errors_) errorLines.insert(e.line);
    std::vector<size_t> failed;  // positions of functions with errors
    for (int pass = 0; pass < 2; ++pass) {
      for (const Written& w : written_) {
        if (w.function != (pass == 0) || errorLines.count(w.line)) continue;
        if (w.row->runner == Runner::Later) continue;  // operands not known to the tables yet: unchecked
        // A statement that contains an already reported function is skipped, so one mistake gives
        // one message.
        if (!w.function && std::any_of(failed.begin(), failed.end(), [&](size_t p) { return p >= w.pos && p < w.end; }))
          continue;
        // Decodes from the recorded position over the whole image, so the decoder may read into
        // the items that follow; pos() is where it stopped.
        ByteReader r(out_.data(), static_cast<uint32_t>(out_.size()), static_cast<uint32_t>(w.pos));
        bool ok = w.function ? r.function() : r.statement();
        size_t end = r.pos();
        if (!w.function && !ok && w.row->shape[0] == 0) continue;  // a one-byte statement at the very end
        std::string name = w.row->name;
        if (!ok || end > w.end) {
          errors_.push_back({w.line, w.col, name + ": missing operand; it takes " + describeShape(*w.row)});
        } else if (end < w.end && !continuationAfterCall(w, end)) {
          auto at = itemAt_.find(end);
          int line = at != itemAt_.end() ? at->second.first : w.line;
          int col = at != itemAt_.end() ? at->second.second : w.col;
          errors_.push_back({line, col, name + ": extra operand; it takes " + describeShape(*w.row)});
        } else {
          continue;
        }
        // Recorded in both passes, but only the positions of functions, from the first pass, are
        // ever looked up.
        failed.push_back(w.pos);
      }
    }
  }

  void directive() {
    Token d = take();
    const std::string& n = d.text;
    // Writes the tag and a 4-byte length placeholder. The proc's name labels the length field, not
    // the tag.
    if (n == ".proc") {
      if (procOpen_ || dataOpen_) error(d, ".proc inside a block");
      Token name = expectWord();
      byte(kTagProc);
      procLen_ = out_.size();
      defineLabel(name, name.text, procLen_);
      le(0, 4);
      procOpen_ = true;
      procLine_ = d.line;
    } else if (n == ".endproc") {
      if (!procOpen_) error(d, ".endproc without .proc");
      // The length counts from the length field itself, so it includes its own 4 bytes: a proc
      // with 10 bytes of code stores 14.
      put32at(procLen_, static_cast<uint32_t>(out_.size() - procLen_));
      procOpen_ = false;
    } else if (n == ".resource") {
      if (procOpen_ || dataOpen_) error(d, ".resource inside a block");
      Token name = expectWord();
      byte(kTagResource);
      size_t lenAt = out_.size();
      defineLabel(name, name.text, lenAt);
      le(0, 4);
      if (peek().kind == Token::Word && peek().text == "file") {
        take();
        Token path = take();
        if (path.kind != Token::String) error(path, "expected a file name in quotes");
        std::string full = path.text;
        // A relative file name is taken from the directory of the source's own file name, so
        // "x.wav" in "dir/a.basm" reads "dir/x.wav". With no slash in the source name, it is
        // relative to the working directory.
        if (!full.empty() && full[0] != '/') {
          size_t slash = file_.rfind('/');
          if (slash != std::string::npos) full = file_.substr(0, slash + 1) + full;
        }
        std::ifstream in(full, std::ios::binary);
        if (!in) error(path, "cannot read resource file " + full);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out_.insert(out_.end(), data.begin(), data.end());
      } else {
        // Statements written inside a resource are neither recorded as code lines nor checked; see
        // noteStatement.
        inResource_ = true;
        while (peek().kind != Token::Newline && peek().kind != Token::Eof) item(false);
        inResource_ = false;
      }
      // Unlike the .proc and .data lengths, the resource length excludes its own 4 bytes.
      put32at(lenAt, static_cast<uint32_t>(out_.size() - lenAt - 4));
    } else if (n == ".data") {
      if (procOpen_ || dataOpen_ || haveData_) error(d, "a second .data block");
      byte(kTagData);
      dataLen_ = out_.size();
      le(0, 4);
      // Data32 references count from here, the first byte after the length field.
      dataStart_ = out_.size();
      dataOpen_ = haveData_ = true;
      dataLine_ = d.line;
    } else if (n == ".enddata") {
      if (!dataOpen_) error(d, ".enddata without .data");
      put32at(dataLen_, static_cast<uint32_t>(out_.size() - dataLen_));
      dataOpen_ = false;
    } else if (n == ".text") {
      Token s = take();
      if (s.kind != Token::String) error(s, ".text takes a string in quotes");
      if (s.text.size() > 65535) error(s, "text item longer than 65535 bytes");
      byte(2);
      le(s.text.size(), 2);
      out_.insert(out_.end(), s.text.begin(), s.text.end());
    } else if (n == ".expr") {
      byte(1);
      while (peek().kind != Token::Newline && peek().kind != Token::Eof) item(false);
    } else if (n == ".main") {
      if (procOpen_ || dataOpen_) error(d, ".main inside a block");
      haveMain_ = true;
      // The empty block's length is 4, its length field alone: the same count .enddata would give
      // for a block with no contents.
      if (!haveData_) {  // an empty data block
        byte(kTagData);
        le(4, 4);
        dataStart_ = out_.size();
        haveData_ = true;
      }
    } else {
      error(d, "unknown directive " + n);
    }
  }

  Token expectWord() {
    Token t = take();
    if (t.kind != Token::Word) error(t, "expected a name");
    return t;
  }

  // Items shared by both contexts; returns false when the word is not one.
  bool rawItem(const Token& t) {
    const std::string& w = t.text;
    long long v;
    // Each prefix gives a fixed-width field. The ranges accept both signed and unsigned spellings,
    // so b:-1 and b:255 both write FF.
    auto prefixed = [&](const char* pre, long long lo, long long hi, int n) {
      size_t len = std::strlen(pre);
      if (w.compare(0, len, pre) != 0) return false;
      if (!parseInt(w.substr(len), v) || v < lo || v > hi) error(t, "bad number in " + w);
      le(static_cast<uint64_t>(v), n);
      return true;
    };
    if (prefixed("b:", -128, 255, 1) || prefixed("w:", -32768, 65535, 2) ||
        prefixed("d:", INT32_MIN, UINT32_MAX, 4))
      return true;
    // For f32 the real is narrowed to float, and its bits are written unchanged.
    if (w.compare(0, 4, "f32:") == 0 || w.compare(0, 4, "f64:") == 0) {
      double r;
      if (!parseReal(w.substr(4), r)) error(t, "bad real in " + w);
      if (w[1] == '3') {
        float f = static_cast<float>(r);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        le(bits, 4);
      } else {
        uint64_t bits;
        std::memcpy(&bits, &r, 8);
        le(bits, 8);
      }
      return true;
    }
    // Hex digit pairs are written in order, e.g. x:0aff writes 0A FF; "x:" alone writes nothing.
    if (w.compare(0, 2, "x:") == 0) {
      std::string hex = w.substr(2);
      if (hex.size() % 2) error(t, "odd number of hex digits");
      for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string pair = hex.substr(i, 2);
        long b = std::strtol(pair.c_str(), &end, 16);
        if (*end) error(t, "bad hex digits in " + w);
        byte(static_cast<int>(b));
      }
      return true;
    }
    // A lone ">", "@" or "%" is not a reference. The zero placeholder written here is filled in by
    // patch.
    if (w.size() > 1 && (w[0] == '>' || w[0] == '@' || w[0] == '%')) {
      Fix kind = w[0] == '>' ? Fix::Rel32 : (w[0] == '@' ? Fix::Abs32 : Fix::Data32);
      fixups_.push_back({out_.size(), kind, w.substr(1), t.line, t.col});
      le(0, 4);
      return true;
    }
    if (w == "none") { byte(kEndByte); return true; }
    // type:index, a variable reference
    size_t colon = w.find(':');
    // A type name, a class name, or t followed by a code from 0 to 255 gives the first byte, and
    // the index follows as 16 bits. An unknown type returns false at once, so the word is reported
    // as unknown.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(w[0]))) {
      std::string type = w.substr(0, colon);
      int code = typeByName(type);
      if (code < 0) code = classByName(type);
      if (code < 0 && type.size() > 1 && type[0] == 't') {
        long long c;
        if (parseInt(type.substr(1), c) && c >= 0 && c <= 255) code = static_cast<int>(c);
      }
      if (code < 0) return false;
      if (!parseInt(w.substr(colon + 1), v) || v < -32768 || v > 65535) error(t, "bad index in " + w);
      byte(code);
      le(static_cast<uint64_t>(v), 2);
      return true;
    }
    // class.Member: a member code
    if (const MemberRow* m = memberByName(w)) {
      // A class.Member name writes only the member's one-byte code.
      byte(m->code);
      return true;
    }
    // A word starting with tok is an error when unknown, rather than falling through to the other
    // cases.
    if (w.compare(0, 3, "tok") == 0) {
      int code = tokenByName(w);
      if (code < 0) error(t, "unknown token " + w);
      byte(code);
      return true;
    }
    return false;
  }

  void item(bool inExpr) {
    Token t = take();
    // Recorded before the item writes anything, so checkOperands can name the item where decoding
    // stopped.
    itemAt_.emplace(out_.size(), std::make_pair(t.line, t.col));
    switch (t.kind) {
      case Token::Open: expression(); return;
      case Token::OpenSub: subscripts(); return;
      case Token::String:
        // In an expression a string becomes a literal: the token, a zero byte, a 16-bit length and
        // the bytes. Elsewhere only the bytes are written, with no length.
        if (inExpr) {
          if (t.text.size() > 32767) error(t, "string literal longer than 32767 bytes");
          byte(tok::Lit);
          byte(0);
          le(t.text.size(), 2);
        }
        out_.insert(out_.end(), t.text.begin(), t.text.end());
        return;
      case Token::Word: break;
      default: error(t, "unexpected " + describe(t));
    }
    const std::string& w = t.text;
    if (w == "text") {  // a counted text: 16-bit length and the bytes, in either context
      Token str = take();
      if (str.kind != Token::String) error(str, "text takes a string in quotes");
      if (str.text.size() > 65535) error(str, "text longer than 65535 bytes");
      le(str.text.size(), 2);
      out_.insert(out_.end(), str.text.begin(), str.text.end());
      return;
    }
    // A word whose only colon is its last character: so "loop:" is a label, while "int:0" is a
    // variable.
    if (w.back() == ':' && w.size() > 1 && w.find(':') == w.size() - 1) {
      if (inExpr) error(t, "a label cannot stand inside an expression");
      // Closing the statement first keeps the label out of the operands of the statement before
      // it.
      closeStatement();
      defineLabel(t, w.substr(0, w.size() - 1), out_.size());
      return;
    }
    // Context words are tried first: a bare number is one byte in a statement but a literal in an
    // expression.
    if (inExpr ? exprWord(t) : stmtWord(t)) return;
    if (rawItem(t)) return;
    error(t, std::string("unknown ") + (inExpr ? "expression item '" : "statement or item '") + w + "'");
  }

  bool stmtWord(const Token& t) {
    const std::string& w = t.text;
    // noteStatement runs before the code byte is written, so the recorded position is the opcode
    // or, for a sub-opcode, its leading 0 byte.
    int code = opcodeByName(w);
    if (code >= 0) {
      noteStatement(t, kOpcodes[code]);
      byte(code);
      return true;
    }
    code = subOpcodeByName(w);
    if (code >= 0) {
      noteStatement(t, kSubOpcodes[code]);
      byte(0);
      byte(code);
      return true;
    }
    long long v;
    if (parseInt(w, v)) {
      if (v < -128 || v > 255) error(t, "a bare number is one byte (-128..255); use w: or d:");
      byte(static_cast<int>(v));
      return true;
    }
    return false;
  }

  // A statement of code (not of a resource or data item) starts here.
  void noteStatement(const Token& t, const CodeInfo& row) {
    closeStatement();
    // Code bytes inside a data or resource block are recorded nowhere: they get no line entry and
    // no operand check.
    if (dataOpen_ || inResource_) return;
    // Maps the statement's image offset to its source line.
    lines_.push_back({static_cast<uint32_t>(out_.size()), static_cast<uint32_t>(t.line)});
    openStatement_ = static_cast<int>(written_.size());
    written_.push_back({out_.size(), 0, t.line, t.col, &row, false});
  }

  bool exprWord(const Token& t) {
    const std::string& w = t.text;
    if (w == "continue") { continuation(); return true; }
    int alias = tokenByAlias(w);
    if (alias >= 0) { byte(alias); return true; }
    int fn = functionByName(w);
    if (fn >= 0) {
      byte(tok::Func);
      pendingFunction_ = static_cast<int>(written_.size());
      // Recorded after tok::Func is written, so the position is the function code byte.
      // pendingFunction_ tells expression() that the operand items that follow belong to this
      // function.
      written_.push_back({out_.size(), 0, t.line, t.col, &kFunctions[fn], true});
      byte(fn);
      return true;
    }
    return literal(t);
  }

  // After a call in an expression: the continuation marker, then the
  // statements that run in a nested activation, up to the one that ends it.
  void continuation() {
    byte(kContinuation);
    // The outer statement is put aside so the nested statements are recorded on their own. It is
    // restored after the ending statement, which is itself written before the loop stops.
    int outer = openStatement_;  // the statement whose expression this is
    openStatement_ = -1;
    for (;;) {
      Token t = peek();
      if (t.kind == Token::Eof || t.kind == Token::Close)
        error(t, "continue needs LEAVE, ENDPROC or EXITPROC to end its statements");
      if (t.kind == Token::Newline) { take(); continue; }
      bool ends = t.kind == Token::Word && (t.text == kOpcodes[op::Leave].name || t.text == kOpcodes[op::EndProc].name ||
                                            t.text == kSubOpcodes[sub::ExitProc].name);
      item(false);
      if (ends) break;
    }
    closeStatement();
    openStatement_ = outer;
  }

  // Number literals: an integer that fits 32 bits is type 3, any other
  // number type 7; a suffix picks the type (5:u8, 5:i16, 5:u16, 5:long,
  // 1.5:f32, 5:f64).
  bool literal(const Token& t) {
    // Example: "5:i16" writes the literal token, then 2, then 05 00, and "300:u8" is out of range.
    // 3000000000 with no suffix is above the 32-bit range and becomes an f64.
    std::string w = t.text, suffix;
    size_t colon = w.find(':');
    if (colon != std::string::npos) {
      suffix = w.substr(colon + 1);
      w = w.substr(0, colon);
    }
    long long iv;
    double rv;
    bool isInt = parseInt(w, iv);
    if (!isInt && !parseReal(w, rv)) return false;
    if (isInt) rv = static_cast<double>(iv);
    auto needInt = [&](long long lo, long long hi) {
      if (!isInt || iv < lo || iv > hi) error(t, "literal " + t.text + " out of range for its type");
    };
    byte(tok::Lit);
    if (suffix.empty()) {
      if (isInt && iv >= INT32_MIN && iv <= INT32_MAX) {
        byte(3);
        le(static_cast<uint64_t>(iv), 4);
        return true;
      }
      suffix = "f64";
    }
    // long and i32 accept the same range and both write 4 bytes; they differ only in the type
    // byte.
    if (suffix == "u8") { needInt(0, 255); byte(1); le(iv, 1); }
    else if (suffix == "i16") { needInt(-32768, 32767); byte(2); le(iv, 2); }
    else if (suffix == "i32") { needInt(INT32_MIN, INT32_MAX); byte(3); le(iv, 4); }
    else if (suffix == "u16") { needInt(0, 65535); byte(4); le(iv, 2); }
    else if (suffix == "long") { needInt(INT32_MIN, INT32_MAX); byte(5); le(iv, 4); }
    else if (suffix == "f32") {
      float f = static_cast<float>(rv);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      byte(6);
      le(bits, 4);
    } else if (suffix == "f64") {
      uint64_t bits;
      std::memcpy(&bits, &rv, 8);
      byte(7);
      le(bits, 8);
    } else {
      error(t, "unknown literal type :" + suffix);
    }
    return true;
  }

  // An operand item of a function written by name: braces, subscripts and
  // raw fields (a bare number inside an expression is a literal).
  static bool isOperandItem(const Token& t) {
    // Decides whether the next item continues the current function's operands; a tok word or a
    // bare number ends them.
    if (t.kind == Token::Open || t.kind == Token::OpenSub) return true;
    if (t.kind != Token::Word || t.text.compare(0, 3, "tok") == 0) return false;
    const std::string& w = t.text;
    if (w == "none" || (w.size() > 1 && (w[0] == '>' || w[0] == '@' || w[0] == '%'))) return true;
    size_t colon = w.find(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < w.size() &&
           std::isalpha(static_cast<unsigned char>(w[0]));
  }

  void expression() {
    // Only the latest function written directly in this expression is open. A nested { } runs its
    // own expression() with its own tracking.
    int function = -1;  // the function whose operands are being written
    auto endFunction = [&] {
      if (function >= 0) written_[function].end = out_.size();
      function = -1;
    };
    while (peek().kind != Token::Close) {
      if (peek().kind == Token::Eof) error(peek(), "expression not closed with }");
      if (peek().kind == Token::Newline) { take(); continue; }
      if (!isOperandItem(peek())) endFunction();
      // Cleared before and after each item, so a function written inside a nested expression is
      // never taken for one at this level.
      pendingFunction_ = -1;
      item(true);
      if (pendingFunction_ >= 0) function = pendingFunction_;
      pendingFunction_ = -1;
    }
    endFunction();
    take();
    byte(kEndByte);
  }

  void subscripts() {
    // The count byte is patched once the closing bracket is seen; each subscript is a braced
    // expression.
    size_t countAt = out_.size();
    byte(0);
    int count = 0;
    while (peek().kind != Token::CloseSub) {
      Token t = peek();
      if (t.kind == Token::Eof) error(t, "subscripts not closed with ]");
      if (t.kind == Token::Newline) { take(); continue; }
      if (t.kind != Token::Open) error(t, "subscripts are expressions in { }");
      take();
      expression();
      ++count;
    }
    take();
    if (count > 255) error(peek(), "more than 255 subscripts");
    out_[countAt] = static_cast<uint8_t>(count);
  }

  static std::string describe(const Token& t) {
    switch (t.kind) {
      case Token::Close: return "'}'";
      case Token::CloseSub: return "']'";
      case Token::Newline: return "end of line";
      case Token::Eof: return "end of file";
      default: return "'" + t.text + "'";
    }
  }

  std::string file_;
  std::vector<Token> toks_;
  size_t p_ = 0;
  std::vector<uint8_t> out_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  bool procOpen_ = false, dataOpen_ = false, haveData_ = false, inResource_ = false;
  std::vector<LineEntry> lines_;
  std::vector<AsmError> errors_;
  std::vector<Written> written_;
  int openStatement_ = -1, pendingFunction_ = -1;
  std::map<size_t, std::pair<int, int>> itemAt_;  // first item written at each position
  bool haveMain_ = false;
  // Offsets of the open .proc and .data length fields, and of the first data content byte.
  size_t procLen_ = 0, dataLen_ = 0, dataStart_ = 0;
  int procLine_ = 0, dataLine_ = 0;
};

}  // namespace

// Errors are sorted stably by line and column, so several errors at one place keep their order.
// The first kMaxErrors are printed with file:line:col, e.g. 25 errors print 20 lines and then "5
// more errors".
AsmResult assemble(const std::string& source, const std::string& fileName) {
  AsmResult r;
  auto place = [&](int line, int col) { return fileName + ":" + std::to_string(line) + ":" + std::to_string(col) + ": "; };
  std::vector<AsmError> errors;
  try {
    Assembler a(source, fileName);
    r.image = a.run();
    r.lines = a.lines();
    errors = a.errors();
    // Only a warning: ok depends on the errors alone.
    if (!a.hasMain())
      r.warnings.push_back(place(1, 1) + "warning: no .main: the image is exactly the items written, with no data "
                                         "block or main code added");
  } catch (const AsmError& e) {  // the lexer stops at its first error
    errors.push_back(e);
  }
  std::stable_sort(errors.begin(), errors.end(),
                   [](const AsmError& a, const AsmError& b) { return a.line != b.line ? a.line < b.line : a.col < b.col; });
  for (size_t i = 0; i < errors.size() && i < kMaxErrors; ++i)
    r.error += (i ? "\n" : "") + place(errors[i].line, errors[i].col) + errors[i].message;
  if (errors.size() > kMaxErrors)
    r.error += "\n" + fileName + ": " + std::to_string(errors.size() - kMaxErrors) + " more errors";
  r.ok = errors.empty();
  // No image is returned on failure, even if bytes were written.
  if (!r.ok) r.image.clear();
  return r;
}

FileKind programFileKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[4] = {};
  in.read(reinterpret_cast<char*>(head), 4);
  // A short or unreadable file passes fewer than 4 bytes, down to 0, for fileKindOf to judge.
  return fileKindOf(head, static_cast<size_t>(in.gcount()));
}

bool imageFromFile(const std::string& path, std::vector<uint8_t>& image, std::string& error,
                   std::string* where) {
  // A file recognised as an executable has its image read from where it is carried inside that
  // file. where, when given, describes that place.
  if (programFileKind(path) != FileKind::Other) {
    CarriedImage carried;
    if (!readCarriedImage(path, carried, error)) return false;
    if (where) {
      const ExecutableInfo& x = carried.executable;
      *where = "image found at byte " + std::to_string(carried.offset) + " of " + path + ", after the " +
               (x.kind == FileKind::Pe ? "PE" : "ELF") + " file's " +
               (x.headersRead ? std::to_string(x.contentsEnd) + " bytes of its own" : "unreadable headers");
    }
    image = std::move(carried.image);
    return true;
  }
  // Any other file is the image, byte for byte.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace bas
