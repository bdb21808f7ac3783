// The disassembler's decoder, shared with the decoders of statement and token
// shapes that modules register (tools/dis_*.cpp).
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/codes.h"

namespace bas {

class Decoder {
 public:
  Decoder(const std::vector<uint8_t>& image, bool render) : img_(image), render_(render) {}

  // Reading fields; each returns false when the field runs past `end`, and
  // then writes nothing.
  bool byte(int* value = nullptr);      // rendered as a byte
  bool word(int* value = nullptr);      // 16-bit, rendered w:N
  bool dword(int32_t* value = nullptr); // 32-bit, rendered d:N
  bool varRef();                        // type byte and 16-bit index, rendered type:index
  bool jump();                          // relative jump, rendered >label
  bool position();                      // code position, rendered @label
  bool expr();                          // expression, rendered { ... }
  bool optional();                      // 11 (none) or marker + expression
  bool valueList();                     // marker + expression items, ended by 11
  bool subscripts();                    // count + expressions, rendered [ ... ]
  bool countedText();                   // 16-bit length + bytes, rendered text "..."
  bool shape(const char* shape);        // a sequence of the fields above by letter

  int peekByte() const { return pos_ < end_ ? img_[pos_] : -1; }
  void skipByte() { if (pos_ < end_) ++pos_; }
  size_t pos() const { return pos_; }
  bool inExpression() const { return depth_ > 0; }

  // Used by the disassembler driver.
  void reset(size_t pos, size_t end) { pos_ = pos; end_ = end; }
  std::string take() { std::string s; s.swap(out_); return s; }
  void text(const std::string& s) {
    if (!render_) return;
    if (!out_.empty() && out_.back() != '{' && out_.back() != '[') out_ += ' ';
    out_ += s;
  }
  bool statement();  // one statement at the position
  bool operands(const CodeInfo& row);  // the operands of a code, by its row's shape
  bool literal();   // a literal after its token
  bool function();  // a built-in function call after its token

  // Targets of jumps and positions found in the first pass; label names.
  std::set<size_t> jumpTargets;
  std::set<size_t> positionTargets;
  std::set<size_t> statementStarts;  // filled by the driver
  std::set<size_t> procPositions;
  std::vector<size_t> resourcePositions;

 private:
  bool token();
  const std::vector<uint8_t>& img_;
  bool render_;
  size_t pos_ = 0, end_ = 0;
  int depth_ = 0;
  std::string out_;
};

// Decoders for the named shapes of the code tables (shape "*").
using ShapeDecoder = bool (*)(Decoder&);
struct ShapeRegistration {
  ShapeRegistration(Shape shape, ShapeDecoder decoder);
};
ShapeDecoder findShapeDecoder(Shape shape);

std::string labelName(size_t pos);

// The member code at the position, by name, and the member's operands
// (tools/shapes_objects.cpp); `expr` picks the class's expression table.
bool memberOperands(Decoder& d, int cls, bool expr);

}  // namespace bas
