// The code stream: the in-memory program image and the one shared code
// position. Every read is bounds-checked: a read past the end yields zero
// bytes and leaves the position at the end, so the next opcode read ends the
// running activation. A seek outside the image also lands at the end.
#pragma once
#include <cstdint>
#include <cstring>

namespace bas {

class CodeStream {
 public:
  void attach(const uint8_t* data, uint32_t size) {
    base_ = data;
    size_ = size;
    pos_ = 0;
  }

  uint32_t pos() const { return pos_; }
  uint32_t size() const { return size_; }
  const uint8_t* data() const { return base_; }
  bool atEnd() const { return pos_ >= size_; }

  // Positions outside 0 .. size are no code: they mean "at the end".
  void seek(int64_t p) { pos_ = (p < 0 || p > size_) ? size_ : static_cast<uint32_t>(p); }
  void skip(int64_t n) { seek(static_cast<int64_t>(pos_) + n); }

  uint8_t u8() {
    if (pos_ < size_) return base_[pos_++];
    return 0;
  }
  uint16_t u16() { return static_cast<uint16_t>(fixed<2>()); }
  int16_t i16() { return static_cast<int16_t>(fixed<2>()); }
  int32_t i32() { return static_cast<int32_t>(fixed<4>()); }
  uint32_t u32() { return static_cast<uint32_t>(fixed<4>()); }
  float f32() {
    uint32_t bits = static_cast<uint32_t>(fixed<4>());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double f64() {
    uint64_t bits = fixed<8>();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  // Copies up to n bytes into out; missing bytes past the end are zero.
  void bytes(void* out, uint32_t n) {
    uint32_t avail = pos_ < size_ ? size_ - pos_ : 0;
    uint32_t take = n < avail ? n : avail;
    if (take) std::memcpy(out, base_ + pos_, take);
    if (take < n) std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
    pos_ += take;
  }

 private:
  template <int N>
  uint64_t fixed() {
    if (size_ - pos_ >= N && pos_ <= size_) {
      uint64_t v = 0;
      std::memcpy(&v, base_ + pos_, N);  // little-endian host
      pos_ += N;
      return v;
    }
    uint64_t v = 0;
    for (int i = 0; i < N && pos_ < size_; ++i) v |= static_cast<uint64_t>(base_[pos_++]) << (8 * i);
    pos_ = size_;
    return v;
  }

  const uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint32_t pos_ = 0;
};

}  // namespace bas
