// Streams: memory streams (class 47) and file streams (class 46).
//
// Both are byte streams with a size and a position, and share every
// operation the members use (classes/stream_members.cpp). A memory stream's
// bytes live in the arena below 2 GiB, so MemoryAddress can hand them to an
// external call; its growth is charged to the engine's memory budget. A
// file stream has no buffer of its own: every read and write goes to the
// file at once (another program started meanwhile sees the bytes), and its
// size and position are the file's.
//
// Positions are 64-bit inside; the members report them as the program's
// 32-bit numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "objects/objects.h"

namespace bas {

class Arena;
class Engine;

inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kStreamOutOfMemory = "Out of memory while expanding memory stream";

class Stream : public ObjectBody {
 public:
  virtual int64_t size() = 0;
  virtual int64_t position() = 0;
  // Moves the position (never below 0; past the end is allowed).
  virtual void seekTo(int64_t pos) = 0;
  // Reads up to n bytes at the position; returns how many were read.
  virtual size_t read(void* out, size_t n) = 0;
  // Writes all n bytes at the position, or fails with "Stream write error"
  // (memory streams: the out-of-memory text). A gap between the end and a
  // position beyond it reads as zero bytes.
  virtual void write(const void* in, size_t n) = 0;
  virtual void setSize(int64_t n) = 0;
};

class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(Engine& e) { attach(e); }
  ~MemoryStream() override;
  // Binds the stream to the engine's arena (done by the members on first use).
  void attach(Engine& e);

  int64_t size() override { return size_; }
  int64_t position() override { return pos_; }
  void seekTo(int64_t pos) override { pos_ = pos < 0 ? 0 : pos; }
  size_t read(void* out, size_t n) override;
  void write(const void* in, size_t n) override;
  void setSize(int64_t n) override;
  // Size 0, position 0, memory given back.
  void clear();

  uint8_t* data() { return data_; }

 private:
  void reserve(int64_t n);
  Arena* arena_ = nullptr;
  uint8_t* data_ = nullptr;
  int64_t size_ = 0, cap_ = 0, pos_ = 0;
};

class FileStream final : public Stream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override;
  int fd() const { return fd_; }
  uint32_t handle = 0;  // the FileHandle entry, 0 until asked for
  // Sandboxed runs: the file never grows beyond this many bytes (0: no limit).
  int64_t limit = 0;

  int64_t size() override;
  int64_t position() override;
  void seekTo(int64_t pos) override;
  size_t read(void* out, size_t n) override;
  void write(const void* in, size_t n) override;
  void setSize(int64_t n) override;

 private:
  int fd_;
};

// Opens a file for a file stream: `mode` is the program's 16-bit mode with
// the share bit 0x40 set; 0xFFFF creates (or empties) the file for reading
// and writing, otherwise the low two bits give the access (0 read, 1 write,
// 2 read and write). Fails with "Cannot open file NAME" or "Cannot create
// file NAME"; a directory is never opened. The descriptor is closed on exec.
int openStreamFile(const std::string& name, uint16_t mode);

// The open file stream a FileHandle names, or null: the system-library
// layer's ReadFile and WriteFile go through the stream, so they share its
// position and its write limit.
FileStream* fileStreamOfHandle(Engine& e, uint32_t handle);

}  // namespace bas
