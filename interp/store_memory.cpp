// The memory under the numeric stores and record buffers: the arena below
// 2 GiB and the chunked byte stores of numeric arrays.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "engine/errors.h"
#include "interp/stores.h"

namespace bas {
namespace {

constexpr size_t kReserve = size_t{1} << 30;       // what we try to reserve below 2 GiB
constexpr size_t kMinReserve = size_t{16} << 20;   // below this we do without the region
constexpr size_t kFallbackChunk = size_t{16} << 20;  // small blocks outside the region
constexpr size_t kPage = 4096;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

void* mapAnonymous(size_t n, int extraFlags) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | extraFlags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

[[noreturn]] void outOfMemory() { fail("Out of memory"); }

}  // namespace

Arena::~Arena() {
  if (base_) munmap(base_, cap_);
  for (auto& [p, n] : maps_) munmap(p, n);
}

void Arena::reserve() {
  reserved_ = true;
#ifdef MAP_32BIT
  for (size_t size = kReserve; size >= kMinReserve; size /= 2) {
    if (void* p = mapAnonymous(size, MAP_32BIT)) {
      base_ = static_cast<uint8_t*>(p);
      cap_ = size;
      return;
    }
  }
#endif
}

uint8_t* Arena::take(size_t n) {
  if (!reserved_) reserve();
  n = roundUp(n ? n : 1, 16);
  if (base_ && cap_ - used_ >= n) {
    uint8_t* p = base_ + used_;
    used_ += n;
    last_ = p;
    lastSize_ = n;
    return p;
  }
  last_ = nullptr;
  return outside(n);
}

bool Arena::growLast(uint8_t* block, size_t newSize) {
  if (!block || block != last_) return false;
  newSize = roundUp(newSize, 16);
  size_t offset = static_cast<size_t>(block - base_);
  if (newSize > cap_ - offset) return false;
  used_ = offset + newSize;
  lastSize_ = newSize;
  return true;
}

uint8_t* Arena::outside(size_t n) {
  if (n >= kFallbackChunk / 4) {
    size_t size = roundUp(n, kPage);
    void* p = mapAnonymous(size, 0);
    if (!p) outOfMemory();
    maps_.emplace_back(p, size);
    return static_cast<uint8_t*>(p);
  }
  if (fbLeft_ < n) {
    void* p = mapAnonymous(kFallbackChunk, 0);
    if (!p) outOfMemory();
    maps_.emplace_back(p, kFallbackChunk);
    fbNext_ = static_cast<uint8_t*>(p);
    fbLeft_ = kFallbackChunk;
  }
  uint8_t* p = fbNext_;
  fbNext_ += n;
  fbLeft_ -= n;
  return p;
}

// ---- ByteStore ----

int64_t ByteStore::append(Arena& arena, int64_t n) {
  int64_t at = size_;
  if (n <= 0) return at;
  if (n > kMaxStoreBytes - size_) outOfMemory();
  if (!chunks_.empty()) {
    Chunk& c = chunks_.back();
    int64_t used = c.end - c.start;
    if (c.cap - used >= n || arena.growLast(c.mem, static_cast<size_t>(used + n))) {
      c.cap = std::max(c.cap, used + n);
      c.end += n;
      size_ += n;
      return at;
    }
  }
  // A new chunk with some room to grow, so that stores of many small arrays
  // stay in few chunks.
  int64_t slack = std::clamp<int64_t>(size_ / 2, 256 << 10, 32 << 20);
  int64_t cap = static_cast<int64_t>(roundUp(static_cast<size_t>(std::max(n, slack)), kPage));
  uint8_t* mem = arena.take(static_cast<size_t>(cap));
  chunks_.push_back(Chunk{size_, size_ + n, cap, mem});
  hint_ = chunks_.size() - 1;
  size_ += n;
  return at;
}

uint8_t* ByteStore::findSlow(int64_t pos, int n) {
  if (pos < 0 || pos + n > size_ || chunks_.empty()) return nullptr;
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), pos,
                             [](int64_t p, const Chunk& c) { return p < c.start; });
  if (it == chunks_.begin()) return nullptr;
  --it;
  if (pos + n > it->end) return nullptr;  // straddles two chunks
  hint_ = static_cast<size_t>(it - chunks_.begin());
  return it->mem + (pos - it->start);
}

uint8_t* ByteStore::findOrGrow(Arena& arena, int64_t pos, int n) {
  if (uint8_t* p = find(pos, n)) return p;
  if (pos < 0 || pos + n > kMaxStoreBytes) fail("Subscript out of range");
  if (pos + n > size_) append(arena, pos + n - size_);
  uint8_t* p = find(pos, n);
  if (!p) fail("Subscript out of range");
  return p;
}

// Calls copy(memory, offset in the caller's buffer, length) for each piece
// of [pos, pos + n) in the chunks, in order; stops at bytes not in the store.
template <class Copy>
void ByteStore::eachPiece(int64_t pos, int64_t n, Copy copy) {
  for (int64_t done = 0; done < n;) {
    uint8_t* p = findSlow(pos + done, 1);
    if (!p) return;
    int64_t piece = std::min(n - done, chunks_[hint_].end - (pos + done));
    copy(p, done, piece);
    done += piece;
  }
}

void ByteStore::read(int64_t pos, uint8_t* out, int64_t n) {
  eachPiece(pos, n, [out](uint8_t* p, int64_t at, int64_t len) { std::memcpy(out + at, p, static_cast<size_t>(len)); });
}

void ByteStore::write(int64_t pos, const uint8_t* in, int64_t n) {
  eachPiece(pos, n, [in](uint8_t* p, int64_t at, int64_t len) { std::memcpy(p, in + at, static_cast<size_t>(len)); });
}

void ByteStore::copy(int64_t from, int64_t to, int64_t n) {
  eachPiece(from, n, [this, to](uint8_t* p, int64_t at, int64_t len) { write(to + at, p, len); });
}

}  // namespace bas
