// The page's PC speaker: the square-wave synthesis played through Web
// Audio. Until the first key or click lets the page sound, the tones still
// take their time, so the game sees the same queue as with sound. A second
// after the last tone has ended the page's sound sleeps (the browser's
// audio threads stop) until the next tone, as the window closes its device.
#pragma once

#include <cstdint>

#include "host/machine/speaker.h"

namespace host::web {

class Audio {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxSamples = 4096;  // asked for at once

  // The speaker sleeps after this long with its queue empty: the filters
  // have settled at zero, so stopping cannot click.
  static constexpr int64_t kIdleNs = 1'000'000'000;

  Audio() : speaker_(kSampleRate) {}
  void Tone(uint32_t hz, double milliseconds);
  int QueueLength() { return speaker_.QueueLength(); }
  // Before the page sounds: plays the queue silently up to this moment.
  // After that: puts the sound to sleep once the queue has been empty long.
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
  bool asleep_ = false;         // the page's sound stopped for the silence
  int64_t emptySinceNs_ = -1;   // since when the queue has been empty
  int64_t samplesSkipped_ = 0;  // before that: samples let pass so far
  int volume_ = 100;            // per cent
  float out_[kMaxSamples];
};

}  // namespace host::web
