// The window's PC speaker: the square-wave synthesis played through SDL
// audio. Without a sound device the tones still take their time, so the
// game sees the same queue as with one. A device with nothing to play for a
// second is closed, so that no thread wakes to play silence, and opened again
// at the next tone; the first tone opens it the first time.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/machine/speaker.h"

namespace host::sdl {

class Audio;

// The sound device as the speaker sees it: once open, it asks the audio's
// Fill for samples until it is closed.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens and starts the device; returns its sample rate, or 0 without one.
  // Asked again after a close, it keeps the first rate.
  virtual int Open(Audio& audio) = 0;
  virtual void Close() = 0;
  // Stops asking for samples where it stands, or goes on.
  virtual void Hold(bool held) = 0;
  // Why the last Open found no device.
  virtual std::string Why() const { return {}; }
};
// SDL's default output device.
std::unique_ptr<AudioDevice> SdlAudioDevice();

class Audio {
 public:
  // How long an empty queue keeps the device open.
  static constexpr int64_t kIdleNs = 1'000'000'000;

  explicit Audio(std::unique_ptr<AudioDevice> device = SdlAudioDevice());
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Queues a tone, waking the device first if it sleeps.
  void Tone(uint32_t hz, double milliseconds);
  int QueueLength() { return speaker_->QueueLength(); }
  // Called at every yield. Without a device: plays the queue silently up to
  // this moment. With one: puts it to sleep after kIdleNs of empty queue.
  void CatchUp(int64_t nowNs);
  bool HasDevice() const { return sampleRate_ != 0 && !failed_; }
  bool Sleeping() const { return sleeping_; }
  // The player's volume, in per cent, for the samples sent out from now.
  void SetVolume(int percent) { volume_ = percent; }
  // Stops the sound where it stands (the window is minimised), or goes on.
  void SetHeld(bool held);
  // The device's call for `count` samples.
  void Fill(int16_t* out, int count);

 private:
  std::unique_ptr<AudioDevice> device_;
  bool OpenFirst();
  int sampleRate_ = 0;  // the device's; 0 without one
  bool opened_ = false;   // the first tone came: the device was asked for
  bool sleeping_ = true;  // closed until the next tone
  void SayNoSound();

  bool failed_ = false;  // the device would not open again
  bool toldNoSound_ = false;
  bool held_ = false;          // the window is minimised: the device stands still
  int64_t lastNs_ = 0;         // the last yield's moment
  int64_t emptySinceNs_ = -1;  // since when the queue is empty, -1: not empty
  std::unique_ptr<Speaker> speaker_;
  int64_t samplesPlayed_ = 0;  // without a device: samples taken off the queue so far
  std::atomic<int> volume_{100};
};

}  // namespace host::sdl
