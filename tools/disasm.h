// The disassembler's reader: it reads operands through the shared decoders
// of engine/operands.cpp and renders each field in the assembly language.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/operands.h"

namespace bas {

class Decoder : public OperandReader {
 public:
  Decoder(const std::vector<uint8_t>& image, bool render) : img_(image), render_(render) {}

  // Reading fields; each returns false when the field runs past `end`.
  bool byte(int* value = nullptr) override;      // rendered as a byte
  bool word(int* value = nullptr) override;      // 16-bit, rendered w:N
  bool dword(int32_t* value = nullptr) override; // 32-bit, rendered d:N
  bool varRef(int* type = nullptr, int* index = nullptr) override;  // rendered type:index
  bool jump() override;                          // relative jump, rendered >label
  bool position() override;                      // code position, rendered @label
  bool expr() override;                          // expression, rendered { ... }
  bool optional() override;                      // none, or marker + expression
  bool valueList() override;                     // marker + expression items, then none
  bool subscripts(int* count = nullptr) override;  // count + expressions, rendered [ ... ]
  bool literal() override;                       // rendered as its value
  bool function() override;                      // rendered as the function's name
  bool continuation() override;                  // rendered as continue, then the statements
  bool countedText() override;                   // rendered text "..."
  bool member(int cls, bool expr, int* code) override;  // rendered by name

  int peekByte() const override { return pos_ < end_ ? img_[pos_] : -1; }
  size_t pos() const { return pos_; }

  // Used by the disassembler driver.
  void reset(size_t pos, size_t end) { pos_ = pos; end_ = end; }
  std::string take() { std::string s; s.swap(out_); return s; }
  void text(const std::string& s) {
    if (!render_) return;
    if (!out_.empty() && out_.back() != '{' && out_.back() != '[') out_ += ' ';
    out_ += s;
  }
  bool statement();  // one statement at the position

  // Targets of jumps and positions found in the first pass; label names.
  std::set<size_t> jumpTargets;
  std::set<size_t> positionTargets;
  std::set<size_t> statementStarts;  // filled by the driver
  std::set<size_t> rawStarts;        // where a block goes on as raw bytes
  std::set<size_t> procPositions;
  std::vector<size_t> resourcePositions;

 protected:
  bool skip(uint32_t n) override;

 private:
  bool token();
  const std::vector<uint8_t>& img_;
  bool render_;
  size_t pos_ = 0, end_ = 0;
  int depth_ = 0;
  std::string out_;
};

std::string labelName(size_t pos);

}  // namespace bas
