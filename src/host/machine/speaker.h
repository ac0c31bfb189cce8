// The PC speaker: a queue of tones sounded one after another as a square
// wave, rendered as 16-bit mono samples.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace host {

class Speaker {
 public:
  explicit Speaker(int sampleRate);

  // Appends a tone (hz > 0) or a silence (hz == 0). Safe from any thread.
  void Enqueue(uint32_t hz, double milliseconds);
  int QueueLength();

  // Renders `count` samples, taking tones off the queue as they end.
  void Render(int16_t* out, int count);
  // Lets `count` samples of time pass with nobody listening: the queue moves
  // on exactly as Render would move it, without the synthesis.
  void Skip(int64_t count);

 private:
  struct Tone {
    uint32_t hz;
    double samplesLeft;
  };
  double NextSample();

  const int sampleRate_;
  const double lowPassGain_;  // of the gentle low-pass, per sample
  const double dcBlockPole_;  // of the DC-blocking high-pass, per sample
  std::mutex mutex_;
  // A ring of tones, guarded by mutex_: fixed, so that queueing a sound in
  // the middle of a frame never allocates.
  static constexpr int kCapacity = 256;
  std::array<Tone, kCapacity> queue_{};
  int head_ = 0;           // the tone sounding now
  int count_ = 0;          // tones in the ring
  double phase_ = 0.0;     // position in the square wave's period, 0..1
  double lowPass_ = 0.0;   // state of the gentle low-pass filter
  double dcInput_ = 0.0;   // last input of the DC-blocking high-pass
  double dcOutput_ = 0.0;  // last output of the DC-blocking high-pass
};

}  // namespace host
