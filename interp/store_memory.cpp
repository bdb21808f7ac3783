// The memory under the numeric stores and record buffers: the arena below
// 2 GiB and the chunked byte stores of numeric arrays.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "engine/errors.h"
#include "engine/memory.h"
#include "interp/stores.h"

namespace bas {
namespace {

constexpr size_t kRegionSize = size_t{64} << 20;  // the usual reservation
constexpr size_t kPage = 4096;
constexpr size_t kClearByPages = size_t{64} << 10;  // freed blocks from this size return their pages

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Maps exactly [at, at + n) unless something is there already.
uint8_t* mapAt(uintptr_t at, size_t n) {
  void* want = reinterpret_cast<void*>(at);
  void* p = mmap(want, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (p != want) {  // a kernel that takes the address only as a hint
    munmap(p, n);
    return nullptr;
  }
  return static_cast<uint8_t*>(p);
}

// Zeroes a block: small ones by hand, large ones by giving their whole pages
// back to the kernel (they come back as zero pages when touched again).
void clear(uint8_t* p, size_t n) {
  if (n < kClearByPages) {
    std::memset(p, 0, n);
    return;
  }
  uintptr_t from = roundUp(reinterpret_cast<uintptr_t>(p), kPage);
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) / kPage * kPage;
  std::memset(p, 0, from - reinterpret_cast<uintptr_t>(p));
  std::memset(reinterpret_cast<uint8_t*>(to), 0, reinterpret_cast<uintptr_t>(p) + n - to);
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0)
    std::memset(reinterpret_cast<void*>(from), 0, to - from);
}

[[noreturn]] void outOfMemory() { fail("Out of memory"); }

}  // namespace

Arena::~Arena() {
  for (const Region& r : regions_) munmap(r.base, r.size);
}

bool Arena::holds(const void* p) const {
  auto* b = static_cast<const uint8_t*>(p);
  for (const Region& r : regions_)
    if (b >= r.base && b < r.base + r.size) return true;
  return false;
}

// Regions placed right behind each other hold one block across their border
// (a store that grew in place), so the range may run on into the next.
bool Arena::holds(const void* p, size_t n) const {
  auto* b = static_cast<const uint8_t*>(p);
  for (;;) {
    const Region* in = nullptr;
    for (const Region& r : regions_)
      if (b >= r.base && b < r.base + r.size) in = &r;
    if (!in) return false;
    size_t left = static_cast<size_t>(in->base + in->size - b);
    if (n <= left) return true;
    b += left;
    n -= left;
  }
}

// Reserves room for at least `atLeast` more bytes: right behind the bump
// area when that place is free (so the area, and the last block, simply
// grow), else at the first free place from the start of the window.
bool Arena::newRegion(size_t atLeast) {
  size_t size = roundUp(std::max(atLeast, kRegionSize), kRegionSize);
  if (size > kArenaLimit - kArenaStart) return false;
  uintptr_t behind = reinterpret_cast<uintptr_t>(end_);
  if (end_ && behind + size <= kArenaLimit) {
    if (uint8_t* p = mapAt(behind, size)) {
      regions_.push_back({p, size});
      reserved_ += size;
      end_ = p + size;
      return true;
    }
  }
  for (uintptr_t at = kArenaStart; at + size <= kArenaLimit; at += kRegionSize) {
    uint8_t* p = mapAt(at, size);
    if (!p) continue;
    regions_.push_back({p, size});
    reserved_ += size;
    if (next_ && end_ > next_) release(next_, static_cast<size_t>(end_ - next_));  // keep the old tail
    next_ = p;
    end_ = p + size;
    return true;
  }
  return false;
}

uint8_t* Arena::takeFree(size_t n) {
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < n) continue;
    uint8_t* p = it->first;
    size_t left = it->second - n;
    free_.erase(it);
    if (left) free_.emplace(p + n, left);
    return p;
  }
  return nullptr;
}

uint8_t* Arena::take(size_t n) {
  if (n > kArenaLimit) outOfMemory();
  n = roundUp(n ? n : 1, 16);
  if (budget_) budget_->charge(n);
  uint8_t* p = takeFree(n);
  if (!p) {
    if (static_cast<size_t>(end_ - next_) < n && !newRegion(n)) {
      if (budget_) budget_->release(n);
      outOfMemory();
    }
    p = next_;
    next_ += n;
    last_ = p;
    lastSize_ = n;
  }
  inUse_ += n;
  return p;
}

void Arena::give(uint8_t* block, size_t n) {
  if (!block) return;
  n = roundUp(n ? n : 1, 16);
  if (block == last_) last_ = nullptr;
  inUse_ -= std::min(inUse_, n);
  if (budget_) budget_->release(n);
  clear(block, n);
  release(block, n);
}

// Puts zeroed memory back: into the bump area when it ends there, else into
// the free list, merged with its neighbours.
void Arena::release(uint8_t* block, size_t n) {
  if (block + n == next_) {  // the end of the bump area: it takes the block back
    next_ = block;
  } else {
    auto after = free_.lower_bound(block);
    if (after != free_.end() && block + n == after->first) {  // merge with the next free block
      n += after->second;
      after = free_.erase(after);
    }
    if (after != free_.begin()) {
      auto before = std::prev(after);
      if (before->first + before->second == block) {
        before->second += n;
        block = before->first;
        n = before->second;
        free_.erase(before);
      }
    }
    if (block + n == next_) {
      next_ = block;
      return;
    }
    free_.emplace(block, n);
    return;
  }
  // The bump area grew down: a free block right below it joins it too.
  if (!free_.empty()) {
    auto lastFree = std::prev(free_.end());
    if (lastFree->first + lastFree->second == next_) {
      next_ = lastFree->first;
      free_.erase(lastFree);
    }
  }
}

bool Arena::growLast(uint8_t* block, size_t newSize) {
  if (!block || block != last_ || block + lastSize_ != next_) return false;
  newSize = roundUp(newSize, 16);
  if (newSize <= lastSize_) return true;
  size_t more = newSize - lastSize_;
  if (static_cast<size_t>(end_ - next_) < more) {
    if (!newRegion(more) || next_ != block + lastSize_ || static_cast<size_t>(end_ - next_) < more) return false;
  }
  if (budget_) budget_->charge(more);
  next_ += more;
  inUse_ += more;
  lastSize_ = newSize;
  return true;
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
