// The disassembler: renders an image in the assembly language so that
// assembling the text gives the same bytes. Whatever it cannot decode (an
// unknown shape, a field running past its block) is written as raw bytes.
#include "tools/disasm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/codes.h"
#include "objects/classes.h"
#include "objects/members.h"
#include "platform/codepage.h"
#include "tools/asm.h"

namespace bas {

namespace {
// Each byte is written in the string form that reads back as the same byte. A quote or backslash
// gets a backslash before it, and printable ASCII stays as it is. A high byte that cp1252 defines
// is written as its UTF-8 character. Everything else becomes \xHH, so byte 0x0A gives \x0A. With n
// of zero the result is just the two quotes.
std::string quote(const uint8_t* p, size_t n) {
  std::string s = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      s += static_cast<char>(c);
    } else if (c >= 0x80 && cp1252::defined(c) && c != 0xA0 && c != 0xAD) {
      // The character as a source writes it (the invisible no-break space and
      // soft hyphen stay escaped).
      cp1252::appendUtf8(s, cp1252::toUnicode(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

// Each byte becomes two uppercase hex digits after an x: prefix, so bytes 0x01 0xFF give x:01FF.
// An empty range gives the bare prefix. buf holds the two digits and the terminator.
std::string hexBytes(const std::vector<uint8_t>& img, size_t from, size_t to) {
  std::string s = "x:";
  char buf[4];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", img[i]);
    s += buf;
  }
  return s;
}

// A resource of printable text is written as a string, any other as bytes.
std::string resourceText(const std::vector<uint8_t>& img, size_t from, size_t to) {
  // A single byte outside 32..126 switches the whole resource to hex, even where quote could have
  // rendered that byte.
  for (size_t i = from; i < to; ++i)
    if (img[i] < 32 || img[i] > 126) return hexBytes(img, from, to);
  return quote(&img[from], to - from);
}

// A real in a form that reads back exactly and is never taken for an integer.
bool realText(double v, std::string& out) {
  // NaN has no text form here, so false is returned and the literal is written as raw bytes.
  if (std::isnan(v)) return false;
  if (std::isinf(v)) { out = v > 0 ? "inf" : "-inf"; return true; }
  char buf[64];
  // Precision is tried from 1 to 17 digits and the shortest that reads back exactly wins. For 0.1,
  // %.1g already gives 0.1. Seventeen significant digits always reproduce a double, so buf is
  // never left inexact.
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  out = buf;
  // A whole value such as 3 would print as 3 and read as an integer, so it becomes 3.0. Exponent
  // forms like 1e+20 are already unambiguous.
  if (out.find_first_of(".eE") == std::string::npos) out += ".0";
  return true;
}
}  // namespace


// A label is named after its image position, so position 42 gives L42.
std::string labelName(size_t pos) { return "L" + std::to_string(pos); }

// Inside an expression (depth_ above zero) the number carries the b: prefix. At statement level it
// is written bare.
bool Decoder::byte(int* value) {
  if (pos_ >= end_) return false;
  int v = img_[pos_++];
  if (value) *value = v;
  text(depth_ > 0 ? "b:" + std::to_string(v) : std::to_string(v));
  return true;
}

bool Decoder::word(int* value) {
  // The pos_ > end_ test is needed because end_ - pos_ is unsigned and would wrap to a huge value.
  // The word is little-endian and shown signed, so FF FF renders w:-1.
  if (end_ - pos_ < 2 || pos_ > end_) return false;
  int v = img_[pos_] | img_[pos_ + 1] << 8;
  pos_ += 2;
  if (value) *value = v;
  text("w:" + std::to_string(static_cast<int16_t>(v)));
  return true;
}

bool Decoder::dword(int32_t* value) {
  if (end_ - pos_ < 4 || pos_ > end_) return false;
  uint32_t v;
  std::memcpy(&v, &img_[pos_], 4);
  pos_ += 4;
  if (value) *value = static_cast<int32_t>(v);
  text("d:" + std::to_string(static_cast<int32_t>(v)));
  return true;
}

// The field is three bytes: a type byte, then a little-endian signed index. Types below 10 use
// kTypeNames. A higher type uses its class name, or t and the number when the class has none, so
// type 12 with index 5 may print t12:5.
bool Decoder::varRef(int* typeOut, int* indexOut) {
  if (end_ - pos_ < 3 || pos_ > end_) return false;
  int type = img_[pos_];
  int16_t index = static_cast<int16_t>(img_[pos_ + 1] | img_[pos_ + 2] << 8);
  pos_ += 3;
  if (typeOut) *typeOut = type;
  if (indexOut) *indexOut = index;
  std::string t = type < 10                    ? kTypeNames[type]
                  : classInfo(type).name != nullptr ? classInfo(type).name
                                                    : "t" + std::to_string(type);
  text(t + ":" + std::to_string(index));
  return true;
}

bool Decoder::jump() {
  if (end_ - pos_ < 4 || pos_ > end_) return false;
  int32_t off;
  std::memcpy(&off, &img_[pos_], 4);
  pos_ += 4;
  // The offset counts from the byte after the four offset bytes. The target is computed in 64 bits
  // so a jump before the image start stays negative instead of wrapping. Example: offset bytes at
  // 100..103 with off = -20 give target 84.
  int64_t target = static_cast<int64_t>(pos_) + off;
  // The collect pass only records targets. The render pass prints a label only where a label line
  // will exist, and otherwise prints the raw offset.
  if (!render_) {
    if (target >= 0) jumpTargets.insert(static_cast<size_t>(target));
    return true;
  }
  // A label is printed at every statement start and raw run that a jump targets.
  if (target >= 0 && (statementStarts.count(static_cast<size_t>(target)) || rawStarts.count(static_cast<size_t>(target))))
    text(">" + labelName(static_cast<size_t>(target)));
  else
    text("d:" + std::to_string(off));
  return true;
}

// The four bytes are an absolute position. Procedure positions match the .proc names directly. A
// resource is referred to by its index in resourcePositions. Any other value stays numeric.
bool Decoder::position() {
  if (end_ - pos_ < 4 || pos_ > end_) return false;
  uint32_t p;
  std::memcpy(&p, &img_[pos_], 4);
  pos_ += 4;
  if (!render_) return true;
  if (procPositions.count(p)) {
    text("@P" + std::to_string(p));
  } else {
    for (size_t i = 0; i < resourcePositions.size(); ++i)
      if (resourcePositions[i] == p) {
        text("@R" + std::to_string(i));
        return true;
      }
    text("d:" + std::to_string(static_cast<int32_t>(p)));
  }
  return true;
}

// Either the end byte alone, shown as none, or a marker byte followed by an expression.
bool Decoder::optional() {
  if (pos_ >= end_) return false;
  if (img_[pos_] == kEndByte) {
    ++pos_;
    text("none");
    return true;
  }
  return byte() && expr();
}

// Marker-plus-expression items repeat until the end byte. Reaching end_ first is a failure.
bool Decoder::valueList() {
  for (;;) {
    if (pos_ >= end_) return false;
    if (img_[pos_] == kEndByte) {
      ++pos_;
      text("none");
      return true;
    }
    if (!byte() || !expr()) return false;
  }
}

bool Decoder::subscripts(int* count) {
  if (pos_ >= end_) return false;
  // The count byte is consumed without being shown. The closing bracket is appended directly so
  // that no space comes before it.
  int n = img_[pos_++];
  if (count) *count = n;
  text("[");
  for (int i = 0; i < n; ++i)
    if (!expr()) return false;
  if (render_) out_ += "]";
  return true;
}

bool Decoder::countedText() {
  if (end_ - pos_ < 2 || pos_ > end_) return false;
  size_t n = img_[pos_] | img_[pos_ + 1] << 8;
  // The first test guarantees two length bytes. This test checks that the counted text fits in
  // what remains after them.
  if (end_ - pos_ - 2 < n) return false;
  text("text " + quote(&img_[pos_ + 2], n));
  pos_ += 2 + n;
  return true;
}

bool Decoder::member(int cls, bool expr, int* code) {
  int c = peekByte();
  // An unknown member code goes through byte(), which consumes it and shows it as a number.
  if (c < 0 || !findMember(cls, c, expr)) return byte(code);  // a member the class lacks
  ++pos_;
  if (code) *code = c;
  text(memberName(cls, c, expr));
  return true;
}

// The statements after a call's continuation marker, up to the one that
// ends their activation, written as statements after the word continue.
bool Decoder::continuation() {
  // With no marker nothing is read, and the call has no continuation.
  if (peekByte() != kContinuation) return true;
  ++pos_;
  text("continue");
  int depth = depth_;
  // The previous depth is saved and restored afterwards, so the bytes of the inner statements
  // print as they do at top level.
  depth_ = 0;  // operands are written as in statements
  for (bool ends = false; !ends;) {
    int opcode = peekByte();
    // code is the byte after the opcode, or -1 at the range end. The statement that ends the
    // activation is still decoded before the loop stops.
    int code = pos_ + 1 < end_ ? img_[pos_ + 1] : -1;
    ends = endsActivation(opcode, code);
    if (!statement()) return false;
  }
  depth_ = depth;
  return true;
}

// Advances n bytes without rendering anything, failing if they would pass end_.
bool Decoder::skip(uint32_t n) {
  if (end_ - pos_ < n || pos_ > end_) return false;
  pos_ += n;
  return true;
}

bool Decoder::expr() {
  // Each expression opens a brace and raises depth_. The closing brace is appended without a space
  // when the end byte is met.
  text("{");
  ++depth_;
  for (;;) {
    if (pos_ >= end_) return false;
    uint8_t t = img_[pos_];
    if (t == kEndByte) {
      ++pos_;
      --depth_;
      if (render_) out_ += "}";
      return true;
    }
    if (pos_ + 1 >= end_) return false;  // the evaluator would stop before this token
    if (!token()) return false;
  }
}

bool Decoder::token() {
  uint8_t t = img_[pos_++];
  // An unknown token shows as b:N and consumes only its own byte. The expression loop then reads
  // the following bytes as further tokens.
  if (t >= kTokenLimit || !kTokens[t].name) {
    text("b:" + std::to_string(t));
    return true;
  }
  const CodeInfo& row = kTokens[t];
  // Literals and built-in functions are written as their value and name.
  if (row.decoder != Shape::Literal && row.decoder != Shape::FuncToken) text(row.alias[0] ? row.alias : row.name);
  return operands(row);
}

// A literal after its token: the type byte, then the value of that type.
bool Decoder::literal() {
  if (pos_ >= end_) return false;
  uint8_t type = img_[pos_];
  // Value sizes are indexed by type byte. Type 0 is a counted string, handled separately.
  static const int sizes[8] = {-1, 1, 2, 4, 2, 4, 4, 8};
  // Only the type byte is consumed for an unknown type, prefixed so it reads back as a literal
  // token.
  if (type >= 8) {
    pos_ += 1;
    text("tokLit b:" + std::to_string(type));
    return true;
  }
  if (type == 0) {
    if (end_ - pos_ < 3) return false;
    int16_t n = static_cast<int16_t>(img_[pos_ + 1] | img_[pos_ + 2] << 8);
    // The 16-bit string length is signed. A negative length, or one past end_, fails.
    if (n < 0 || end_ - pos_ - 3 < static_cast<size_t>(n)) return false;
    text(quote(&img_[pos_ + 3], n));
    pos_ += 3 + n;
    return true;
  }
  size_t n = sizes[type];
  if (end_ - pos_ - 1 < n) return false;
  const uint8_t* p = &img_[pos_ + 1];
  std::string s;
  switch (type) {
    // The suffix keeps the width, so type 2 with bytes FE FF gives -2:i16. Type 3 is an unsuffixed
    // 32-bit value.
    case 1: s = std::to_string(p[0]) + ":u8"; break;
    case 2: s = std::to_string(static_cast<int16_t>(p[0] | p[1] << 8)) + ":i16"; break;
    case 4: s = std::to_string(p[0] | p[1] << 8) + ":u16"; break;
    case 3: case 5: {
      int32_t v;
      std::memcpy(&v, p, 4);
      s = std::to_string(v) + (type == 5 ? ":long" : "");
      break;
    }
    case 6: {
      float f;
      std::memcpy(&f, p, 4);
      std::string r;
      // The float's text must narrow back to the same float. An infinite float is rejected, so it
      // is kept as raw bytes.
      if (!realText(f, r) || static_cast<float>(std::strtod(r.c_str(), nullptr)) != f) return false;
      if (std::isinf(f)) return false;
      s = r + ":f32";
      break;
    }
    case 7: {
      double d;
      std::memcpy(&d, p, 8);
      // A double gets no suffix. realText already ensures a point or an exponent.
      if (!realText(d, s)) return false;
      break;
    }
  }
  pos_ += 1 + n;
  text(s);
  return true;
}

// A built-in function after its token: the function code, then its operands.
bool Decoder::function() {
  if (pos_ >= end_) return false;
  uint8_t code = img_[pos_++];
  // An unknown function code shows with the tokFunc prefix, and only that byte is read.
  if (code >= kFunctionLimit || !kFunctions[code].name) {
    text("tokFunc b:" + std::to_string(code));
    return true;
  }
  text(kFunctions[code].name);
  return operands(kFunctions[code]);
}

bool Decoder::statement() {
  if (pos_ >= end_) return false;
  uint8_t opcode = img_[pos_];
  // The loop stops before the image's final byte; a procedure block's last
  // statement (its ENDPROC) runs.
  if (pos_ + 1 >= img_.size()) return false;
  const CodeInfo* info = nullptr;
  // A group statement is two bytes, with the entry taken from the second. An unknown sub-opcode or
  // opcode consumes only its own bytes and still counts as success.
  if (opcode == op::Group) {
    if (pos_ + 1 >= end_) return false;
    uint8_t sub = img_[pos_ + 1];
    pos_ += 2;
    if (sub < kSubOpcodeLimit && kSubOpcodes[sub].name) {
      info = &kSubOpcodes[sub];
    } else {
      text("0 " + std::to_string(sub));
      return true;
    }
  } else {
    ++pos_;
    if (opcode < kOpcodeLimit && kOpcodes[opcode].name) {
      info = &kOpcodes[opcode];
    } else {
      text(std::to_string(opcode));
      return true;
    }
  }
  text(info->name);
  return operands(*info);
}


namespace {

// The caller guarantees four bytes at `at`. The value is read in host byte order.
uint32_t u32at(const std::vector<uint8_t>& img, size_t at) {
  uint32_t v;
  std::memcpy(&v, &img[at], 4);
  return v;
}

struct Block {
  enum Kind { Proc, Resource, Data, Main } kind;
  // tagAt is the tag byte. start follows the tag and its four-byte length.
  size_t tagAt, start, end;  // code or data from start to end
};

// The block structure, when the image follows the container rules exactly
// (every length inside the image, a data block tagged 30).
bool canonicalBlocks(const std::vector<uint8_t>& img, std::vector<Block>& blocks) {
  size_t p = 0, n = img.size();
  while (p < n && img[p] == kTagProc) {
    if (n - p < 5) return false;
    uint32_t len = u32at(img, p + 1);
    if (len < 4 || len > n - p - 1) return false;
    // A procedure's and the data block's length counts its own four bytes, hence the minimum of 4.
    // A proc at 0 with len 10 spans start 5 to end 11.
    blocks.push_back({Block::Proc, p, p + 5, p + 1 + len});
    p += 1 + len;
  }
  while (p < n && img[p] == kTagResource) {
    if (n - p < 5) return false;
    uint32_t len = u32at(img, p + 1);
    if (len > n - p - 5) return false;
    // A resource length excludes the five-byte header.
    blocks.push_back({Block::Resource, p, p + 5, p + 5 + len});
    p += 5 + len;
  }
  if (p >= n || img[p] != kTagData || n - p < 5) return false;
  uint32_t len = u32at(img, p + 1);
  if (len < 4 || len > n - p - 1) return false;
  blocks.push_back({Block::Data, p, p + 5, p + 1 + len});
  p += 1 + len;
  // Main code is whatever follows the data block, possibly nothing.
  blocks.push_back({Block::Main, p, p, n});
  return true;
}

void rawLines(std::string& out, const std::vector<uint8_t>& img, size_t from, size_t to, const char* indent) {
  // Raw bytes are written 32 per line, with a shorter last line.
  for (size_t i = from; i < to; i += 32) out += indent + hexBytes(img, i, std::min(to, i + 32)) + "\n";
}

// Decodes the statements of one block; pass 1 collects, pass 2 renders.
void codeBlock(Decoder& d, const std::vector<uint8_t>& img, size_t from, size_t to, std::string* out,
               const char* indent) {
  // Each statement is decoded in its own [p, to) range.
  size_t p = from;
  while (p < to) {
    d.reset(p, to);
    d.take();
    // A start is recorded before decoding. A failed decode turns it into a raw start, so jumps
    // there still get a label.
    if (!out) d.statementStarts.insert(p);
    bool ok = d.statement();
    std::string line = d.take();
    if (!ok) {
      if (out) {
        if (d.jumpTargets.count(p)) *out += labelName(p) + ":\n";
        rawLines(*out, img, p, to, indent);
      } else {
        d.statementStarts.erase(p);
        d.rawStarts.insert(p);
      }
      // After the first undecodable statement, the rest of the block is written as raw bytes.
      return;
    }
    if (out) {
      if (d.jumpTargets.count(p)) *out += labelName(p) + ":\n";
      *out += indent + line + "\n";
    }
    p = d.pos();
  }
}

void dataBlock(Decoder& d, const std::vector<uint8_t>& img, size_t from, size_t to, std::string& out) {
  size_t p = from;
  while (p < to) {
    // Tag 2 is counted text and tag 1 an expression, so 02 03 00 61 62 63 gives .text "abc". Any
    // other tag or an overrun ends decoding, and the rest is written raw.
    if (img[p] == 2) {
      if (to - p < 3) break;
      size_t n = img[p + 1] | img[p + 2] << 8;
      if (to - p - 3 < n) break;
      out += "  .text " + quote(&img[p + 3], n) + "\n";
      p += 3 + n;
      continue;
    }
    if (img[p] != 1) break;
    d.reset(p + 1, to);
    d.take();
    if (!d.expr()) break;
    out += "  .expr " + d.take() + "\n";
    p = d.pos();
  }
  rawLines(out, img, p, to, "  ");
}

}  // namespace

std::string disassemble(const std::vector<uint8_t>& img) {
  std::string out = "; program image, " + std::to_string(img.size()) + " bytes\n";
  std::vector<Block> blocks;
  if (!canonicalBlocks(img, blocks)) {
    out += "; not laid out as procedures, resources, data and main code: raw bytes\n";
    rawLines(out, img, 0, img.size(), "");
    return out;
  }
  // The collect decoder renders nothing and knows no positions. Only the render decoder needs them
  // for @ names.
  Decoder collect(img, false), render(img, true);
  for (const Block& b : blocks) {
    if (b.kind == Block::Proc) render.procPositions.insert(b.tagAt + 1);
    if (b.kind == Block::Resource) render.resourcePositions.push_back(b.tagAt + 1);
  }
  for (const Block& b : blocks)
    if (b.kind == Block::Proc || b.kind == Block::Main) codeBlock(collect, img, b.start, b.end, nullptr, "");
  // Jumps may go forward, so every label position must be known before any block is written.
  render.jumpTargets = collect.jumpTargets;
  render.statementStarts = collect.statementStarts;
  render.rawStarts = collect.rawStarts;
  int resource = 0;
  for (const Block& b : blocks) {
    switch (b.kind) {
      case Block::Proc:
        // The name uses tagAt + 1, the same value procPositions holds, so @P references match.
        out += "\n.proc P" + std::to_string(b.tagAt + 1) + "\n";
        codeBlock(render, img, b.start, b.end, &out, "  ");
        out += ".endproc\n";
        break;
      case Block::Resource:
        // Resources are numbered in image order, which matches their indexes in resourcePositions.
        out += "\n.resource R" + std::to_string(resource++);
        if (b.end > b.start) out += " " + resourceText(img, b.start, b.end);
        out += "\n";
        break;
      case Block::Data:
        out += "\n.data\n";
        dataBlock(render, img, b.start, b.end, out);
        out += ".enddata\n";
        break;
      case Block::Main:
        out += "\n.main\n";
        codeBlock(render, img, b.start, b.end, &out, "  ");
        break;
    }
  }
  return out;
}

}  // namespace bas
