// The window's PC speaker: the square-wave synthesis played through SDL
// audio. Without a sound device the tones still take their time, so the
// game sees the same queue as with one.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/speaker.h"

namespace host::sdl {

class Audio {
 public:
  Audio();
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  void Tone(uint32_t hz, double milliseconds) { speaker_->Enqueue(hz, milliseconds); }
  int QueueLength() { return speaker_->QueueLength(); }
  // Without a device: plays the queue silently up to this moment.
  void CatchUp(int64_t nowNs);
  bool HasDevice() const { return device_ != 0; }
  // The player's volume, in per cent, for the samples sent out from now.
  void SetVolume(int percent) { volume_ = percent; }
  // Stops the sound where it stands (the window is minimised), or goes on.
  void SetHeld(bool held);

 private:
  static void Callback(void* self, Uint8* stream, int bytes);

  std::unique_ptr<Speaker> speaker_;
  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 44100;
  int64_t samplesPlayed_ = 0;  // without a device: samples taken off the queue so far
  std::atomic<int> volume_{100};
};

}  // namespace host::sdl
