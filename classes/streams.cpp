// The two stream kinds: memory streams in the arena, file streams on a
// descriptor.
#include "classes/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/engine.h"
#include "interp/paths.h"

namespace bas {

// ---- Memory streams ----

namespace {
constexpr int64_t kMaxStreamBytes = INT32_MAX;  // positions are 32-bit numbers
constexpr int64_t kGrain = 8192;                // capacity steps, as the platform's
}  // namespace

MemoryStream::~MemoryStream() {
  if (arena_) arena_->give(data_, static_cast<size_t>(cap_));
}

void MemoryStream::attach(Engine& e) {
  if (!arena_) arena_ = &e.stores.arena;
}

// Room for n bytes. Capacity grows by half again (in 8 KiB steps), so a
// stream written byte by byte is copied a few times, not once per write;
// the arena charges the engine's budget, and any failure to get the memory
// is the stream's own out-of-memory error.
void MemoryStream::reserve(int64_t n) {
  if (n <= cap_) return;
  if (n > kMaxStreamBytes || !arena_) fail(kStreamOutOfMemory);
  int64_t want = std::min(kMaxStreamBytes, std::max(n, cap_ + cap_ / 2));
  want = std::min(kMaxStreamBytes, (want + kGrain - 1) / kGrain * kGrain);
  for (int64_t cap : {want, n}) {
    try {
      if (data_ && arena_->growLast(data_, static_cast<size_t>(cap))) {
        cap_ = cap;
        return;
      }
      uint8_t* mem = arena_->take(static_cast<size_t>(cap));
      if (size_) std::memcpy(mem, data_, static_cast<size_t>(size_));
      arena_->give(data_, static_cast<size_t>(cap_));
      data_ = mem;
      cap_ = cap;
      return;
    } catch (const BasError&) {
      // Try again with exactly what is needed.
    }
  }
  fail(kStreamOutOfMemory);
}

size_t MemoryStream::read(void* out, size_t n) {
  if (pos_ >= size_ || n == 0) return 0;
  size_t k = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - pos_));
  std::memcpy(out, data_ + pos_, k);
  pos_ += static_cast<int64_t>(k);
  return k;
}

void MemoryStream::write(const void* in, size_t n) {
  if (n == 0) return;
  if (static_cast<int64_t>(n) > kMaxStreamBytes - pos_) fail(kStreamOutOfMemory);
  int64_t end = pos_ + static_cast<int64_t>(n);
  reserve(end);
  // Bytes between the old end and a position beyond it become zeros
  // (memory past the size may hold what a shorter SetSize left behind).
  if (pos_ > size_) std::memset(data_ + size_, 0, static_cast<size_t>(pos_ - size_));
  std::memcpy(data_ + pos_, in, n);
  pos_ = end;
  size_ = std::max(size_, end);
}

void MemoryStream::setSize(int64_t n) {
  if (n < 0) n = 0;
  reserve(n);
  if (n > size_) std::memset(data_ + size_, 0, static_cast<size_t>(n - size_));
  size_ = n;
  if (pos_ > size_) pos_ = size_;
}

void MemoryStream::clear() {
  if (arena_) arena_->give(data_, static_cast<size_t>(cap_));
  data_ = nullptr;
  size_ = cap_ = pos_ = 0;
}

// ---- File streams ----

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t FileStream::size() {
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

int64_t FileStream::position() {
  off_t p = lseek(fd_, 0, SEEK_CUR);
  return p < 0 ? 0 : p;
}

void FileStream::seekTo(int64_t pos) { lseek(fd_, std::max<int64_t>(pos, 0), SEEK_SET); }

size_t FileStream::read(void* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t k = ::read(fd_, static_cast<uint8_t*>(out) + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    done += static_cast<size_t>(k);
  }
  return done;
}

void FileStream::write(const void* in, size_t n) {
  if (limit && position() + static_cast<int64_t>(n) > limit) fail(kStreamWriteError);
  size_t done = 0;
  while (done < n) {
    ssize_t k = ::write(fd_, static_cast<const uint8_t*>(in) + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) fail(kStreamWriteError);
    done += static_cast<size_t>(k);
  }
}

void FileStream::setSize(int64_t n) {
  if (limit && n > limit) fail(kStreamWriteError);
  if (ftruncate(fd_, std::max<int64_t>(n, 0)) != 0) fail(kStreamWriteError);
}

int openStreamFile(const std::string& name, uint16_t mode) {
  bool create = mode == 0xFFFF;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 3) {
      case 0: flags |= O_RDONLY; break;
      case 1: flags |= O_WRONLY; break;
      default: flags |= O_RDWR; break;
    }
  }
  std::string path = hostPath(name, create ? NameUse::Create : NameUse::Existing);
  const std::string failure = std::string(create ? "Cannot create file " : "Cannot open file ") + name;
  struct stat st;
  // A directory is no stream (and O_TRUNC must not reach one).
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail(failure);
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(failure);
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(failure);
  }
  return fd;
}

}  // namespace bas
