// The page's PC speaker: the square-wave synthesis played through Web
// Audio. Until the first key or click lets the page sound, the tones still
// take their time, so the game sees the same queue as with sound.
#pragma once

#include <cstdint>

#include "host/machine/speaker.h"

namespace host::web {

class Audio {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxSamples = 4096;  // asked for at once

  Audio() : speaker_(kSampleRate) {}
  void Tone(uint32_t hz, double milliseconds) { speaker_.Enqueue(hz, milliseconds); }
  int QueueLength() { return speaker_.QueueLength(); }
  // Before the page sounds: plays the queue silently up to this moment.
  void CatchUp(int64_t nowNs);
  // The next `count` (at most kMaxSamples) samples for the page's audio
  // node, as floats.
  const float* Render(int count);
  // The player's volume, 0..100 per cent.
  void SetVolume(int percent) { volume_ = percent; }
  int Volume() const { return volume_; }

 private:
  Speaker speaker_;
  bool sounding_ = false;       // the page's audio node takes samples
  int64_t samplesSkipped_ = 0;  // before that: samples let pass so far
  int volume_ = 100;            // per cent
  float out_[kMaxSamples];
};

}  // namespace host::web
