// Sound: SOUND, PLAYWAV, PLAYRESOURCE, and the ALSA player behind them.
//
// SOUND keeps its timing whatever the output: with no sound device (or no
// ALSA library) it waits the duration in silence.
#include "interp/sys_sound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/console.h"
#include "interp/system.h"

namespace bas {

// --- Wave files ---

namespace {

// The top byte is widened before the shift so that a value of 0x80 or more lands in bit 31 of an
// unsigned value instead of the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Walks the RIFF chunks after the 12-byte file header, each an 8-byte header (identifier,
// little-endian length) and a body padded to an even length, until both the format and data chunks
// are found; the format chunk needs 16 readable bytes.
bool parseWave(const uint8_t* b, size_t size, WaveInfo& info) {
  if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
  bool haveFormat = false, haveData = false;
  size_t pos = 12;
  while (pos + 8 <= size && !(haveFormat && haveData)) {
    uint32_t len = le32(b + pos + 4);
    size_t body = pos + 8;
    size_t avail = size - body;
    if (std::memcmp(b + pos, "fmt ", 4) == 0 && len >= 16 && avail >= 16) {
      int tag = le16(b + body);
      if (tag == 0xFFFE && len >= 40 && avail >= 40) tag = le16(b + body + 24);  // extensible: the sub-format
      info.format = tag;
      info.channels = le16(b + body + 2);
      info.rate = static_cast<int>(le32(b + body + 4));
      info.bits = le16(b + body + 14);
      haveFormat = true;
    } else if (std::memcmp(b + pos, "data", 4) == 0) {
      info.dataOffset = body;
      // The offset lies inside the buffer and the size is clipped to the bytes after it, so later
      // reads of the samples never pass the end of the file image.
      info.dataSize = std::min<size_t>(len, avail);  // a cut file plays what it holds
      haveData = true;
    }
    // A chunk of length 5 at position 12 puts the next header at 20 + 5 + 1 = 26; a step that
    // would not advance or would pass the end stops the walk, keeping whatever chunks were already
    // found.
    size_t next = body + len + (len & 1);
    if (next <= pos || next > size) break;
    pos = next;
  }
  if (!haveFormat || !haveData) return false;
  // Only integer PCM of 8, 16, 24 or 32 bits or 32-bit float passes, with 1 to 8 channels at 1000
  // to 384000 Hz; alsaFormat relies on this.
  bool pcm = info.format == 1 && (info.bits == 8 || info.bits == 16 || info.bits == 24 || info.bits == 32);
  bool flt = info.format == 3 && info.bits == 32;
  if (!(pcm || flt) || info.channels < 1 || info.channels > 8 || info.rate < 1000 || info.rate > 384000)
    return false;
  // Rounds the data down to whole frames: stereo 16-bit frames are 4 bytes, so 1003 data bytes
  // become 1000. Bits are at least 8 here, so the frame size is never zero.
  size_t frame = static_cast<size_t>(info.channels) * (info.bits / 8);
  info.dataSize -= info.dataSize % frame;
  return true;
}

namespace {

// Samples first..first+n of a square wave with the given period in samples.
void fillTone(int16_t* out, size_t n, uint64_t first, double period) {
  // The sample index counts from the start of the whole tone, so chunks made separately join
  // without a phase jump: at 44100 Hz and 441 Hz the period is 100 samples, 0 to 49 high and 50 to
  // 99 low.
  for (size_t i = 0; i < n; ++i)
    out[i] = std::fmod(static_cast<double>(first + i), period) < period / 2 ? 6000 : -6000;
}

// 250 ms at 44100 Hz gives 250 * 44100 / 1000 = 11025 samples; a duration of zero or less gives
// none.
uint64_t toneLength(int rate, int64_t milliseconds) {
  return milliseconds > 0 ? static_cast<uint64_t>(milliseconds) * static_cast<uint64_t>(rate) / 1000 : 0;
}

}  // namespace

std::vector<int16_t> toneSamples(int frequency, int rate, int64_t milliseconds) {
  std::vector<int16_t> s(toneLength(rate, milliseconds));
  fillTone(s.data(), s.size(), 0, static_cast<double>(rate) / frequency);
  return s;
}

// --- ALSA, loaded on first use ---

struct AlsaLibrary {
  void* handle = nullptr;
  decltype(&snd_pcm_open) open;
  decltype(&snd_pcm_set_params) setParams;
  decltype(&snd_pcm_writei) writei;
  decltype(&snd_pcm_recover) recover;
  decltype(&snd_pcm_drain) drain;
  decltype(&snd_pcm_drop) drop;
  decltype(&snd_pcm_close) close;
  decltype(&snd_pcm_nonblock) nonblock;
  decltype(&snd_config_update_free_global) freeConfig;
};

namespace {

// ALSA reports its failures on standard error unless given a handler.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Loaded at run time so the engine runs without the library. Every symbol, the error-handler
// setter included, must resolve; otherwise the library is closed and null means no sound.
AlsaLibrary* loadAlsa() {
  void* h = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!h) return nullptr;
  auto* a = new AlsaLibrary;
  a->handle = h;
  bool ok = true;
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
    ok = ok && fn;
  };
  get(a->open, "snd_pcm_open");
  get(a->setParams, "snd_pcm_set_params");
  get(a->writei, "snd_pcm_writei");
  get(a->recover, "snd_pcm_recover");
  get(a->drain, "snd_pcm_drain");
  get(a->drop, "snd_pcm_drop");
  get(a->close, "snd_pcm_close");
  get(a->nonblock, "snd_pcm_nonblock");
  get(a->freeConfig, "snd_config_update_free_global");
  decltype(&snd_lib_error_set_handler) setHandler = nullptr;
  get(setHandler, "snd_lib_error_set_handler");
  if (!ok) {
    dlclose(h);
    delete a;
    return nullptr;
  }
  // The silent handler goes in only once the library is kept, so ALSA's failures never reach
  // standard error.
  setHandler(quietAlsa);
  return a;
}

// Opens the default output for the format; null when there is none. The
// open does not wait for a busy device.
snd_pcm_t* openPcm(AlsaLibrary& a, snd_pcm_format_t format, int channels, int rate) {
  snd_pcm_t* pcm = nullptr;
  // Opening non-blocking makes a busy device fail at once; switching back to blocking makes the
  // writes wait for buffer room. The parameters allow resampling and ask for 100 ms latency.
  if (a.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (a.nonblock(pcm, 0) < 0 ||
      a.setParams(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 100000) < 0) {
    a.close(pcm);
    return nullptr;
  }
  return pcm;
}

// Writes frames; false when the device fails for good.
bool writeFrames(AlsaLibrary& a, snd_pcm_t* pcm, const uint8_t* data, size_t frames, size_t frameBytes) {
  while (frames > 0) {
    // A write may take fewer frames than offered; a negative result such as an underrun goes to
    // recover, and only a failed recovery ends the sound.
    snd_pcm_sframes_t n = a.writei(pcm, data, frames);
    if (n < 0) {
      if (a.recover(pcm, static_cast<int>(n), 1) < 0) return false;
      continue;
    }
    data += static_cast<size_t>(n) * frameBytes;
    frames -= static_cast<size_t>(n);
  }
  return true;
}

snd_pcm_format_t alsaFormat(const WaveInfo& w) {
  if (w.format == 3) return SND_PCM_FORMAT_FLOAT_LE;
  switch (w.bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
  }
}

}  // namespace

SoundPlayer::SoundPlayer() = default;

// Stops the player thread before the library is closed, since that thread calls into it.
SoundPlayer::~SoundPlayer() {
  stop();
  if (alsa_) {
    alsa_->freeConfig();  // the configuration ALSA read and keeps
    dlclose(alsa_->handle);
    delete alsa_;
  }
}

// The library is looked for once; after that the answer changes only when tone finds no device.
bool SoundPlayer::ready() {
  if (!tried_) {
    tried_ = true;
    alsa_ = loadAlsa();
  }
  return alsa_ && !noDevice_;
}

bool SoundPlayer::tone(int frequency, int64_t milliseconds) {
  if (!ready()) return false;
  constexpr int kRate = 44100;
  snd_pcm_t* pcm = openPcm(*alsa_, SND_PCM_FORMAT_S16_LE, 1, kRate);
  if (!pcm) {
    noDevice_ = true;  // no device now: no further attempts
    return false;
  }
  // Made and written a tenth of a second at a time: a long tone needs no
  // long buffer.
  uint64_t total = toneLength(kRate, milliseconds);
  double period = static_cast<double>(kRate) / frequency;
  int16_t chunk[kRate / 10];
  bool ok = true;
  // The tone goes out in steps of 4410 samples: 250 ms gives 11025 samples, written as 4410, 4410
  // and 2205.
  for (uint64_t at = 0; at < total && ok; at += kRate / 10) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kRate / 10, total - at));
    fillTone(chunk, n, at, period);
    ok = writeFrames(*alsa_, pcm, reinterpret_cast<const uint8_t*>(chunk), n, 2);
  }
  // Drain lets the queued samples finish; after a failed write the device is only closed.
  if (ok) alsa_->drain(pcm);
  alsa_->close(pcm);
  return ok;
}

// Runs on the caller's thread for synchronous play or on the player thread; play has already
// checked ready. Each step is a twentieth of a second of frames, so a stop request waits at most
// that long.
void SoundPlayer::playWave(const std::vector<uint8_t>& wave, const WaveInfo& info, bool loop) {
  snd_pcm_t* pcm = openPcm(*alsa_, alsaFormat(info), info.channels, info.rate);
  if (!pcm) {
    playing_ = false;
    return;
  }
  size_t frameBytes = static_cast<size_t>(info.channels) * (info.bits / 8);
  size_t total = info.dataSize / frameBytes;
  size_t chunk = std::max<size_t>(1, static_cast<size_t>(info.rate) / 20);  // 50 ms between stop checks
  bool ok = true;
  // A looped wave repeats until stopped or a write fails; an empty data chunk ends the loop
  // instead of spinning.
  do {
    for (size_t at = 0; at < total && ok && !stopping_; at += chunk)
      ok = writeFrames(*alsa_, pcm, wave.data() + info.dataOffset + at * frameBytes,
                       std::min(chunk, total - at), frameBytes);
  } while (loop && ok && !stopping_ && total > 0);
  // On a stop request queued audio is dropped, not played out.
  if (stopping_) alsa_->drop(pcm);
  else if (ok) alsa_->drain(pcm);
  alsa_->close(pcm);
  playing_ = false;
}

// With noStop, a sound still playing keeps going and the new wave is ignored. Otherwise the
// previous player is stopped first, and an unreadable wave only stops it. The async thread owns
// the moved wave buffer.
void SoundPlayer::play(std::vector<uint8_t> wave, bool async, bool loop, bool noStop) {
  if (noStop && playing_) return;
  stop();
  WaveInfo info;
  if (!parseWave(wave.data(), wave.size(), info) || !ready()) return;
  playing_ = true;
  if (!async) return playWave(wave, info, false);
  player_ = std::thread([this, w = std::move(wave), info, loop] { playWave(w, info, loop); });
}

// The stop flag is seen by playWave between steps; it is cleared after the join so the next play
// starts clean.
void SoundPlayer::stop() {
  if (player_.joinable()) {
    stopping_ = true;
    player_.join();
    stopping_ = false;
  }
  playing_ = false;
}

// --- Statements ---

namespace {

// Flags of the wave statements, as programs pass them.
constexpr int kSndAsync = 0x1, kSndLoop = 0x8, kSndNoStop = 0x10;

SoundPlayer& player(Engine& e) {
  if (!e.system.sound) e.system.sound = std::make_unique<SoundPlayer>();
  return *e.system.sound;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out);
void playFlags(Engine& e, std::vector<uint8_t> wave, int flags);

}  // namespace

// The time the tone took is subtracted from the wanted duration, so the statement lasts about ms
// milliseconds whether the tone played, failed or was silent.
void playTone(Engine& e, int frequency, int64_t ms) {
  if (e.options.sandbox || ms <= 0) return;
  consoleFlush(e);
  auto start = std::chrono::steady_clock::now();
  if (frequency > 18) player(e).tone(frequency, ms);
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  sleepMilliseconds(ms - spent.count());
}

void playWaveBytes(Engine& e, std::vector<uint8_t> wave, int flags) {
  if (!e.options.sandbox) playFlags(e, std::move(wave), flags);
}

// An empty name stops the current sound. An unreadable file also stops it unless noStop is set,
// and the result is false.
bool playWaveFile(Engine& e, const std::string& name, int flags) {
  if (e.options.sandbox) return false;
  if (name.empty()) {
    if (e.system.sound) e.system.sound->stop();
    return true;
  }
  std::vector<uint8_t> wave;
  if (!readFile(hostPath(name), wave)) {
    if (!(flags & kSndNoStop) && e.system.sound) e.system.sound->stop();
    return false;
  }
  playFlags(e, std::move(wave), flags);
  return true;
}

namespace {

// The duration counts clock ticks of 1/18 second. Frequencies of 18 Hz and
// below are silent but keep the time.
void stmtSound(Engine& e) {
  int32_t f = truncInt(evalNum(e));
  double duration = evalNum(e);
  // Ticks become milliseconds: 18 ticks give 1000 ms, 9 ticks give 500 ms.
  playTone(e, f, truncInt64(duration * (1.0 / 18) * 1000));
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Only regular files under 2 GiB are read. A short read leaves the bytes read so far, and
  // parseWave judges them.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1LL << 31);
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(done);
  }
  close(fd);
  return ok;
}

void playFlags(Engine& e, std::vector<uint8_t> wave, int flags) {
  player(e).play(std::move(wave), flags & kSndAsync, flags & kSndLoop, flags & kSndNoStop);
}

void stmtPlayWav(Engine& e) {
  std::string name = evalStr(e);
  int flags = truncInt(evalNum(e));
  playWaveFile(e, name, flags);
}

// A resource block of the image played from memory.
void stmtPlayResource(Engine& e) {
  // The resource number is read from the code before the flags and even in a sandboxed run, so the
  // code position stays right.
  uint16_t n = e.code.u16();
  int flags = truncInt(evalNum(e)) & 0xFFFF;
  if (e.options.sandbox) return;
  std::vector<uint8_t> wave;
  if (n < e.layout.resourceCount) {
    size_t pos = e.layout.resourceTable[n];
    if (pos + 4 <= e.image.size()) {
      // A resource block is a 32-bit little-endian length followed by the bytes, clipped to the
      // end of the image. A bad index or position leaves the wave empty, which play rejects after
      // stopping the current sound.
      size_t len = le32(e.image.data() + pos);
      len = std::min(len, e.image.size() - pos - 4);
      wave.assign(e.image.begin() + pos + 4, e.image.begin() + pos + 4 + len);
    }
  }
  playFlags(e, std::move(wave), flags);
}

}  // namespace

void registerSysSound(Dispatch& d) {
  d.bind(sub::PlayWav, stmtPlayWav);
  d.bind(sub::Sound, stmtSound);
  d.bind(sub::PlayResource, stmtPlayResource);
}

}  // namespace bas
