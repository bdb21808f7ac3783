// kernel32's general functions: memory blocks, strings, time and sleeping,
// the standard handles and the console, the program's own names.
//
// Memory blocks (GlobalAlloc, LocalAlloc) come from the arena, so their
// addresses fit the program's 32-bit numbers and the checked copies of the
// other functions reach them; they are always zeroed. A block is its own
// handle (GlobalLock gives the address back unchanged).
#include <time.h>

#include <algorithm>
#include <cstring>

#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "engine/engine.h"
#include "interp/console.h"
#include "interp/paths.h"
#include "interp/sys_sound.h"
#include "interp/system.h"
#include "objects/objects.h"

namespace bas {
namespace {

constexpr uint32_t kMaxBlock = 0x40000000;  // larger asks fail as the platform's would

uint32_t addressOf(const uint8_t* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A new block of n bytes, or 0 (with the error) when the arena or the
// memory budget has no room.
uint32_t allocate(Engine& e, uint32_t n) {
  if (n > kMaxBlock) return setError(e, winerr::NotEnoughMemory);
  uint8_t* p;
  try {
    p = e.stores.arena.take(n ? n : 1);
  } catch (const BasError&) {
    return setError(e, winerr::NotEnoughMemory);
  }
  e.compat.blocks[addressOf(p)] = n;
  return addressOf(p);
}

bool release(Engine& e, uint32_t block) {
  auto it = e.compat.blocks.find(block);
  if (it == e.compat.blocks.end()) return false;
  e.stores.arena.give(reinterpret_cast<uint8_t*>(uintptr_t{block}), it->second ? it->second : 1);
  e.compat.blocks.erase(it);
  return true;
}

int64_t monotonicMs(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void put16(uint8_t* b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Byte offsets of the date-and-time block (16 bytes of 16-bit fields).
namespace systime {
constexpr size_t Year = 0, Month = 2, DayOfWeek = 4, Day = 6, Hour = 8, Minute = 10, Second = 12, Millis = 14,
                 Size = 16;
}

uint32_t writeTime(CompatCall& c, bool local) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm t{};
  if (local)
    localtime_r(&now.tv_sec, &t);
  else
    gmtime_r(&now.tv_sec, &t);
  uint8_t b[systime::Size];
  put16(b, systime::Year, static_cast<uint16_t>(t.tm_year + 1900));
  put16(b, systime::Month, static_cast<uint16_t>(t.tm_mon + 1));
  put16(b, systime::DayOfWeek, static_cast<uint16_t>(t.tm_wday));
  put16(b, systime::Day, static_cast<uint16_t>(t.tm_mday));
  put16(b, systime::Hour, static_cast<uint16_t>(t.tm_hour));
  put16(b, systime::Minute, static_cast<uint16_t>(t.tm_min));
  put16(b, systime::Second, static_cast<uint16_t>(std::min(t.tm_sec, 59)));
  put16(b, systime::Millis, static_cast<uint16_t>(now.tv_nsec / 1000000));
  c.write(c.u32(0), b, sizeof b);
  return 0;
}

// The performance counter counts 100-nanosecond units of the monotonic clock.
constexpr uint64_t kCounterFrequency = 10000000;

void writeU64(CompatCall& c, uint32_t addr, uint64_t v) { c.write(addr, &v, 8); }

// The standard handles by GetStdHandle's numbers: -10 input, -11 output,
// -12 error.
constexpr uint32_t kStdInputNumber = 0xFFFFFFF6;

// The console handle's unit: output and error are the console.
bool consoleHandle(Engine& e, uint32_t handle) {
  const HandleEntry* h = findHandle(e, handle);
  return h && h->kind == HandleEntry::StdHandle && h->record != 0;
}

// Byte offsets of the screen-buffer information block (22 bytes).
namespace screeninfo {
constexpr size_t SizeX = 0, SizeY = 2, CursorX = 4, CursorY = 6, Attributes = 8, Left = 10, Top = 12, Right = 14,
                 Bottom = 16, MaxX = 18, MaxY = 20, Size = 22;
}

// A text's room: `size` bytes including the terminator. Returns the length
// written, or with too little room the length needed with the terminator.
uint32_t textResult(Engine& e, CompatCall& c, uint32_t buffer, uint32_t size, const std::string& text) {
  if (text.size() + 1 > size) return setError(e, winerr::InsufficientBuffer, static_cast<uint32_t>(text.size() + 1));
  return c.writeText(buffer, size, text);
}

}  // namespace

// Milliseconds since the system started, wrapping at 2^32: the clock TIMER
// reads.
uint32_t compat_GetTickCount(Engine&, CompatCall&) { return static_cast<uint32_t>(monotonicMs(CLOCK_BOOTTIME)); }

uint32_t compat_Sleep(Engine& e, CompatCall& c) {
  consoleFlush(e);
  uint32_t ms = c.u32(0);
  sleepMilliseconds(ms == 0xFFFFFFFF ? int64_t{1} << 40 : int64_t{ms});
  return 0;
}

// GlobalAlloc(flags, bytes) and LocalAlloc: every block is fixed and zeroed.
uint32_t compat_GlobalAlloc(Engine& e, CompatCall& c) { return allocate(e, c.u32(1)); }
uint32_t compat_LocalAlloc(Engine& e, CompatCall& c) { return allocate(e, c.u32(1)); }

// GlobalFree(block) and LocalFree: 0 when freed, else the block back.
uint32_t compat_GlobalFree(Engine& e, CompatCall& c) {
  uint32_t block = c.u32(0);
  return block == 0 || release(e, block) ? 0 : setError(e, winerr::InvalidHandle, block);
}
uint32_t compat_LocalFree(Engine& e, CompatCall& c) { return compat_GlobalFree(e, c); }

uint32_t compat_GlobalLock(Engine& e, CompatCall& c) {
  uint32_t block = c.u32(0);
  return e.compat.blocks.count(block) ? block : setError(e, winerr::InvalidHandle);
}

// Blocks are never locked, so unlocking leaves none locked: 0, no error.
uint32_t compat_GlobalUnlock(Engine& e, CompatCall& c) {
  return e.compat.blocks.count(c.u32(0)) ? setError(e, winerr::Success) : setError(e, winerr::InvalidHandle);
}

uint32_t compat_GlobalSize(Engine& e, CompatCall& c) {
  auto it = e.compat.blocks.find(c.u32(0));
  return it == e.compat.blocks.end() ? setError(e, winerr::InvalidHandle) : it->second;
}

// GlobalReAlloc(block, bytes, flags): a new block with the old contents.
uint32_t compat_GlobalReAlloc(Engine& e, CompatCall& c) {
  uint32_t block = c.u32(0), n = c.u32(1);
  auto it = e.compat.blocks.find(block);
  if (it == e.compat.blocks.end()) return setError(e, winerr::InvalidHandle);
  uint32_t old = it->second;
  uint32_t fresh = allocate(e, n);
  if (!fresh) return 0;
  std::memcpy(reinterpret_cast<void*>(uintptr_t{fresh}), reinterpret_cast<const void*>(uintptr_t{block}),
              std::min(old, n));
  release(e, block);
  return fresh;
}

// RtlMoveMemory(destination, source, bytes): overlapping ranges allowed.
uint32_t compat_RtlMoveMemory(Engine&, CompatCall& c) {
  uint32_t n = c.u32(2);
  c.check(c.u32(0), n, true);  // before any memory is taken for a count
  std::vector<uint8_t> bytes(n);
  c.read(c.u32(1), bytes.data(), n);
  c.write(c.u32(0), bytes.data(), n);
  return 0;
}

uint32_t compat_RtlZeroMemory(Engine&, CompatCall& c) {
  c.check(c.u32(0), c.u32(1), true);
  std::vector<uint8_t> zeros(c.u32(1));
  c.write(c.u32(0), zeros.data(), zeros.size());
  return 0;
}

// lstrlenA(text): 0 for a null pointer.
uint32_t compat_lstrlenA(Engine&, CompatCall& c) { return static_cast<uint32_t>(c.readText(c.u32(0)).size()); }

// lstrcpyA(destination, source): returns the destination.
uint32_t compat_lstrcpyA(Engine&, CompatCall& c) {
  std::string s = c.readText(c.u32(1));
  c.write(c.u32(0), s.c_str(), s.size() + 1);
  return c.u32(0);
}

// lstrcpynA(destination, source, room): at most room - 1 bytes and a terminator.
uint32_t compat_lstrcpynA(Engine&, CompatCall& c) {
  uint32_t room = c.u32(2);
  if (room == 0) return c.u32(0);
  c.writeText(c.u32(0), room, c.readText(c.u32(1), room - 1));
  return c.u32(0);
}

uint32_t compat_lstrcatA(Engine&, CompatCall& c) {
  std::string head = c.readText(c.u32(0)), tail = c.readText(c.u32(1));
  c.write(c.u32(0) + static_cast<uint32_t>(head.size()), tail.c_str(), tail.size() + 1);
  return c.u32(0);
}

uint32_t compat_GetLocalTime(Engine&, CompatCall& c) { return writeTime(c, true); }
uint32_t compat_GetSystemTime(Engine&, CompatCall& c) { return writeTime(c, false); }

uint32_t compat_QueryPerformanceFrequency(Engine&, CompatCall& c) {
  writeU64(c, c.u32(0), kCounterFrequency);
  return 1;
}

uint32_t compat_QueryPerformanceCounter(Engine&, CompatCall& c) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  writeU64(c, c.u32(0), static_cast<uint64_t>(t.tv_sec) * kCounterFrequency + static_cast<uint64_t>(t.tv_nsec) / 100);
  return 1;
}

// Beep(frequency, milliseconds): a tone of the sound layer (37 to 32767 Hz);
// it takes its time even without a sound device.
uint32_t compat_Beep(Engine& e, CompatCall& c) {
  uint32_t f = c.u32(0);
  if (f < 37 || f > 32767) return setError(e, winerr::InvalidParameter);
  playTone(e, static_cast<int>(f), c.u32(1));
  return 1;
}

uint32_t compat_GetStdHandle(Engine& e, CompatCall& c) {
  uint32_t which = kStdInputNumber - c.u32(0);  // 0 input, 1 output, 2 error
  if (which > 2) return setError(e, winerr::InvalidHandle, 0xFFFFFFFF);
  uint32_t& h = e.compat.stdHandles[which];
  if (!h) h = newHandle(e, HandleEntry::StdHandle, which);
  return h;
}

// SetConsoleCursorPosition(handle, position): the position is a 16-bit x
// and y (from 0) in one slot, x in the low half.
uint32_t compat_SetConsoleCursorPosition(Engine& e, CompatCall& c) {
  if (!consoleHandle(e, c.u32(0))) return setError(e, winerr::InvalidHandle);
  int x = static_cast<int16_t>(c.u32(1) & 0xFFFF), y = static_cast<int16_t>(c.u32(1) >> 16);
  if (x < 0 || x >= kConsoleCols || y < 0 || y >= kConsoleRows) return setError(e, winerr::InvalidParameter);
  consoleGotoXY(e, x + 1, y + 1);
  return 1;
}

uint32_t compat_SetConsoleTextAttribute(Engine& e, CompatCall& c) {
  if (!consoleHandle(e, c.u32(0))) return setError(e, winerr::InvalidHandle);
  consoleSetAttribute(e, static_cast<uint16_t>(c.u32(1)));
  return 1;
}

uint32_t compat_GetConsoleScreenBufferInfo(Engine& e, CompatCall& c) {
  if (!consoleHandle(e, c.u32(0))) return setError(e, winerr::InvalidHandle);
  const ConsoleState& u = console::unit(e);
  uint8_t b[screeninfo::Size] = {};
  put16(b, screeninfo::SizeX, kConsoleCols);
  put16(b, screeninfo::SizeY, kConsoleRows);
  put16(b, screeninfo::CursorX, static_cast<uint16_t>(u.col));
  put16(b, screeninfo::CursorY, static_cast<uint16_t>(u.row));
  put16(b, screeninfo::Attributes, u.attr);
  put16(b, screeninfo::Right, kConsoleCols - 1);
  put16(b, screeninfo::Bottom, kConsoleRows - 1);
  put16(b, screeninfo::MaxX, kConsoleCols);
  put16(b, screeninfo::MaxY, kConsoleRows);
  c.write(c.u32(1), b, sizeof b);
  return 1;
}

// GetModuleFileNameA(module, buffer, size): the program's own path (module
// 0; no other module has a file here). A path cut to the room is
// terminated and reported with the insufficient-buffer error.
uint32_t compat_GetModuleFileNameA(Engine& e, CompatCall& c) {
  if (c.u32(0) != 0) return setError(e, 126);  // the module is not found
  std::string path = programText(e.programPath);
  uint32_t size = c.u32(2);
  if (size == 0) return setError(e, winerr::InsufficientBuffer);
  uint32_t n = c.writeText(c.u32(1), size, path);
  return n < path.size() ? setError(e, winerr::InsufficientBuffer, size) : n;
}

// GetTempPathA(size, buffer): $TMPDIR or /tmp, with a closing slash.
uint32_t compat_GetTempPathA(Engine& e, CompatCall& c) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = programText(dir && *dir ? dir : "/tmp");
  if (path.back() != '/') path += '/';
  return textResult(e, c, c.u32(1), c.u32(0), path);
}

}  // namespace bas
