// user32 and winmm: message boxes, beeps, window messages, the multimedia
// clock and wave sounds.
//
// MessageBoxA is the window system's message box (the same as MSGBOXRESULT);
// SendMessageA and PostMessageA reach our own windows through the engine's
// message router; the sounds go through the sound layer that SOUND and
// PLAYWAV use, so a machine without a sound device plays nothing and the
// program goes on.
#include <time.h>

#include <cstring>
#include <vector>

#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "engine/engine.h"
#include "interp/console.h"
#include "interp/sys_sound.h"
#include "objects/messages.h"
#include "platform/window.h"

namespace bas {
namespace {

constexpr uint32_t kInvalidWindow = 1400;  // the platform's "invalid window handle"

// Flags of PlaySoundA and sndPlaySoundA.
namespace snd {
constexpr uint32_t Async = 0x1, NoDefault = 0x2, Memory = 0x4, Loop = 0x8, NoStop = 0x10, Alias = 0x10000,
                   Filename = 0x20000, Resource = 0x40004;
constexpr uint32_t PlayFlags = Async | Loop | NoStop;  // what the sound layer takes
}  // namespace snd

// A wave file in the program's memory: its RIFF header gives its length.
std::vector<uint8_t> waveInMemory(CompatCall& c, uint32_t addr) {
  uint8_t head[8];
  c.read(addr, head, 8);
  uint32_t length = uint32_t{head[4]} | uint32_t{head[5]} << 8 | uint32_t{head[6]} << 16 | uint32_t{head[7]} << 24;
  length = std::min<uint32_t>(length, 0x7FFFFFF0);
  c.check(addr, length + 8u, false);  // the whole wave lies in the program's memory
  std::vector<uint8_t> wave(length + 8u);
  c.read(addr, wave.data(), wave.size());
  return wave;
}

// The sound of a name or of memory by the flags; false when there is none.
bool playSound(Engine& e, CompatCall& c, uint32_t name, uint32_t flags) {
  int play = static_cast<int>(flags & snd::PlayFlags);
  if (name == 0) return playWaveFile(e, "", 0);  // stops the sound playing
  if (flags & snd::Memory && (flags & snd::Resource) != snd::Resource) {
    playWaveBytes(e, waveInMemory(c, name), play);
    return true;
  }
  // The platform's named system sounds and resources of modules do not
  // exist here.
  if ((flags & snd::Alias) || (flags & snd::Resource) == snd::Resource) return false;
  return playWaveFile(e, c.readText(name, 4096), play);
}

}  // namespace

// MessageBoxA(window, text, caption, style): the button's number.
uint32_t compat_MessageBoxA(Engine& e, CompatCall& c) {
  std::string text = c.readText(c.u32(1));
  std::string caption = c.u32(2) ? c.readText(c.u32(2)) : "Error";
  WindowSystem& ws = windowSystem(e);
  consoleFlush(e);
  return static_cast<uint32_t>(ws.messageBox(text, caption, c.u32(3)));
}

// MessageBeep(type): a short tone.
uint32_t compat_MessageBeep(Engine& e, CompatCall&) {
  playTone(e, 750, 120);
  return 1;
}

// SendMessageA(window, message, wParam, lParam): delivered now to one of
// our windows; the result is 0.
uint32_t compat_SendMessageA(Engine& e, CompatCall& c) {
  if (!sendMessage(e, c.u32(0), c.u32(1), c.u32(2), c.i32(3))) return setError(e, kInvalidWindow);
  return 0;
}

// PostMessageA: queued for one of our windows until messages are processed.
uint32_t compat_PostMessageA(Engine& e, CompatCall& c) {
  if (!postMessage(e, c.u32(0), c.u32(1), c.u32(2), c.i32(3))) return setError(e, kInvalidWindow);
  return 1;
}

// timeGetTime(): milliseconds since the system started (GetTickCount's clock).
uint32_t compat_timeGetTime(Engine&, CompatCall&) {
  timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000);
}

// PlaySoundA(name, module, flags).
uint32_t compat_PlaySoundA(Engine& e, CompatCall& c) { return playSound(e, c, c.u32(0), c.u32(2)) ? 1 : 0; }

// sndPlaySoundA(name, flags).
uint32_t compat_sndPlaySoundA(Engine& e, CompatCall& c) { return playSound(e, c, c.u32(0), c.u32(1)) ? 1 : 0; }

}  // namespace bas
