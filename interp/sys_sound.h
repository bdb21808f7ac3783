// Sound output: tones for SOUND and wave playback for PLAYWAV and
// PLAYRESOURCE, through ALSA. The ALSA library is loaded on first use, and a
// system without it, or without a sound device, plays nothing and reports
// nothing: sound is never an error.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace bas {

class Engine;

// SOUND's tone: plays `frequency` Hz (silence at 18 Hz and below) and takes
// `ms` milliseconds whether or not there is sound output.
void playTone(Engine& e, int frequency, int64_t ms);
// PLAYWAV's wave file (flags: 1 asynchronous, 8 loop, 16 no stop); an empty
// name stops the sound playing. False when the file is no wave file.
bool playWaveFile(Engine& e, const std::string& name, int flags);
// The same for a wave file's bytes (PLAYRESOURCE).
void playWaveBytes(Engine& e, std::vector<uint8_t> wave, int flags);

// The playable part of a wave file (RIFF WAVE, PCM or 32-bit float).
struct WaveInfo {
  int format = 0;  // 1 integer PCM, 3 float
  int channels = 0;
  int rate = 0;
  int bits = 0;
  size_t dataOffset = 0;  // sample bytes within the file
  size_t dataSize = 0;    // whole frames only
};

// Reads the format and data chunks; false for anything that is no wave file
// this player can play. Never reads outside [bytes, bytes + size).
bool parseWave(const uint8_t* bytes, size_t size, WaveInfo& info);

// Square-wave samples (signed 16-bit, mono) of a tone.
std::vector<int16_t> toneSamples(int frequency, int rate, int64_t milliseconds);

struct AlsaLibrary;

class SoundPlayer {
 public:
  SoundPlayer();
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Plays a tone to its end; false when there is no sound output (the
  // caller keeps the timing itself).
  bool tone(int frequency, int64_t milliseconds);
  // Plays a wave file's bytes: waits for the end unless `async`; `loop`
  // repeats an asynchronous sound until the next play or stop; `noStop`
  // leaves a sound that is playing alone and plays nothing.
  void play(std::vector<uint8_t> wave, bool async, bool loop, bool noStop);
  // Stops an asynchronous sound.
  void stop();

 private:
  bool ready();
  void playWave(const std::vector<uint8_t>& wave, const WaveInfo& info, bool loop);

  AlsaLibrary* alsa_ = nullptr;  // null until loaded; stays null when unavailable
  bool tried_ = false;
  bool noDevice_ = false;
  std::thread player_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> playing_{false};
};

}  // namespace bas
