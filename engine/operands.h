// Operand readers and the decoders of the named shapes.
//
// Every shape is written once: the letters of a row's shape string are read
// by OperandReader::shape, and each named shape (engine/shapes.def) has one
// decoder here. The decoders read through an OperandReader, so the same
// decoder serves the disassembler (which renders the fields), the compiled
// forms (which collect them) and the tests (which count the bytes).
// Handlers still read their operands as they evaluate them: the order of
// side effects of their expressions is the language's.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/codes.h"

namespace bas {

class OperandReader {
 public:
  virtual ~OperandReader() = default;

  // The fields; each returns false when the field cannot be read (it runs
  // past the end of the code, or the reader refuses it).
  virtual bool byte(int* value = nullptr) = 0;
  virtual bool word(int* value = nullptr) = 0;  // 16-bit, read unsigned
  virtual bool dword(int32_t* value = nullptr) = 0;
  virtual bool varRef(int* type = nullptr, int* index = nullptr) = 0;  // type byte, signed 16-bit index
  virtual bool jump() = 0;                      // relative jump
  virtual bool position() = 0;                  // code position
  virtual bool expr() = 0;                      // expression up to its end token
  virtual bool subscripts(int* count = nullptr) = 0;  // count byte, that many expressions
  // The next byte without reading it; -1 at the end.
  virtual int peekByte() const = 0;

  // Composite fields, built from the ones above unless a reader renders them
  // as one item.
  virtual bool optional();   // kEndByte (absent), or marker + expression
  virtual bool valueList();  // marker + expression per item, ended by kEndByte
  virtual bool literal();    // a literal after tokLit: type byte, value
  virtual bool function();   // a built-in function after tokFunc: code, operands
  virtual bool countedText();  // 16-bit length, then that many bytes
  // A member code of class `cls` (from its expression table when `expr`);
  // the member's operands follow it.
  virtual bool member(int cls, bool expr, int* code) {
    (void)cls, (void)expr;
    return byte(code);
  }
  // After a fixed call in an expression: kContinuation, then the statements
  // that a nested activation runs, up to the one that ends it; or nothing.
  virtual bool continuation() = 0;

  // A string of shape letters (see engine/codes.h; member rows add the
  // object argument A and a, the rectangle R and the window shape W, see
  // objects/members.h).
  bool shape(const char* letters);
  // The operands of a code: its row's letters or its named shape.
  bool operands(const CodeInfo& row);

 protected:
  // Raw bytes of a literal's value.
  virtual bool skip(uint32_t n) = 0;
};

// The decoder of a named shape; false when the reader refused a field.
bool decodeShape(Shape shape, OperandReader& r);

// Reads operands straight from code bytes, walking expressions token by
// token; it renders nothing. Used to find where a statement's operands end.
class ByteReader : public OperandReader {
 public:
  ByteReader(const uint8_t* code, uint32_t size, uint32_t pos) : code_(code), size_(size), pos_(pos) {}
  uint32_t pos() const { return pos_; }

  bool byte(int* value = nullptr) override;
  bool word(int* value = nullptr) override;
  bool dword(int32_t* value = nullptr) override;
  bool varRef(int* type = nullptr, int* index = nullptr) override;
  bool jump() override { return dword(); }
  bool position() override { return dword(); }
  bool expr() override;
  bool subscripts(int* count = nullptr) override;
  int peekByte() const override { return pos_ < size_ ? code_[pos_] : -1; }
  bool continuation() override;

  // One statement: opcode (and sub-opcode), then its operands. `ends` is
  // set when the statement ends the activation that runs it.
  bool statement(bool* ends = nullptr);

 protected:
  bool skip(uint32_t n) override;
  const uint8_t* code_;
  uint32_t size_;
  uint32_t pos_;
};

// Collects the fields of operands in the order the decoder reads them, as
// numbers (bytes, 16-bit words read unsigned, 32-bit numbers, a variable
// reference as type and index, a subscript count), and hands every
// expression to onExpr. The compiled forms decode their operands with it.
class FieldCollector : public ByteReader {
 public:
  using ByteReader::ByteReader;
  std::vector<int32_t> fields;
  int64_t target = -1;  // of the last relative jump
  // Reads the expression at pos and moves pos past it; false refuses it.
  std::function<bool(uint32_t& pos)> onExpr;

  bool byte(int* value = nullptr) override;
  bool word(int* value = nullptr) override;
  bool dword(int32_t* value = nullptr) override;
  bool jump() override;
  bool expr() override { return onExpr && onExpr(pos_); }
  // The compiled forms do not cover a continuation.
  bool continuation() override { return peekByte() != kContinuation; }
};

}  // namespace bas
