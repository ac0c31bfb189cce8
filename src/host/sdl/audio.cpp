#include "host/sdl/audio.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "host/machine/timing.h"
#include "host/machine/volume.h"
#include "host/system/system.h"

namespace host::sdl {
namespace {

constexpr int kSampleRate = 44100;
// 256 samples are 5.8 ms: even with two more buffers queued in the sound
// system, a tone starts well within 30 ms of its request.
constexpr int kBufferSamples = 256;

// Keeps what the sound libraries print while they look for a device off
// the terminal (ALSA prints a page of its own without one): the game says
// in one line what came of it.
using QuietStderr = system::QuietStandardError;

class SdlDevice : public AudioDevice {
 public:
  ~SdlDevice() override {
    Close();
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  int Open(Audio& audio) override {
    const QuietStderr quiet;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why_ = SDL_GetError();
      return 0;
    }
    SDL_AudioSpec want{};
    want.freq = rate_ ? rate_ : kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SdlDevice::Callback;
    want.userdata = &audio;
    SDL_AudioSpec have{};
    // Opened again, the device must play at the rate the speaker was made for.
    id_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, rate_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id_ == 0) {
      why_ = SDL_GetError();
      return 0;
    }
    rate_ = have.freq;
    SDL_PauseAudioDevice(id_, 0);
    return rate_;
  }

  void Close() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = 0;
  }

  void Hold(bool held) override {
    if (id_ != 0) SDL_PauseAudioDevice(id_, held ? 1 : 0);
  }

 private:
  static void Callback(void* audio, Uint8* stream, int bytes) {
    static_cast<Audio*>(audio)->Fill(reinterpret_cast<int16_t*>(stream), bytes / 2);
  }

  std::string Why() const override { return why_; }

  SDL_AudioDeviceID id_ = 0;
  int rate_ = 0;
  std::string why_;
};

}  // namespace

std::unique_ptr<AudioDevice> SdlAudioDevice() { return std::make_unique<SdlDevice>(); }

Audio::Audio(std::unique_ptr<AudioDevice> device)
    : device_(std::move(device)), speaker_(std::make_unique<Speaker>(kSampleRate)) {}

// The game starts silent: the device, which takes a while to open, is
// opened for the first tone.
bool Audio::OpenFirst() {
  sampleRate_ = device_->Open(*this);
  if (sampleRate_ != 0 && sampleRate_ != kSampleRate) {
    // Nothing is queued yet: the speaker is made again for the device's rate.
    device_->Close();
    speaker_ = std::make_unique<Speaker>(sampleRate_);
    if (device_->Open(*this) == 0) failed_ = true;
  }
  if (sampleRate_ == 0) failed_ = true;
  return !failed_;
}

void Audio::SayNoSound() {
  if (toldNoSound_) return;
  toldNoSound_ = true;
  const std::string why = device_->Why();
  std::cerr << "grimblewheel: no sound device" << (why.empty() ? "" : " (" + why + ")")
            << "; the game runs without sound\n";
}

Audio::~Audio() {
  device_->Close();
  device_.reset();
}

void Audio::Fill(int16_t* out, int count) {
  speaker_->Render(out, count);
  ApplyVolume(out, count, volume_);
}

void Audio::SetHeld(bool held) {
  held_ = held;
  device_->Hold(held);
}

void Audio::Tone(uint32_t hz, double milliseconds) {
  if (sleeping_) {
    sleeping_ = false;
    emptySinceNs_ = -1;
    const bool first = !opened_;
    opened_ = true;
    if (first ? !OpenFirst() : device_->Open(*this) == 0) {
      // No device after all: from here the tones take their time silently.
      failed_ = true;
      SayNoSound();
      samplesPlayed_ = timing::MulDivFloor(lastNs_, sampleRate_ ? sampleRate_ : kSampleRate,
                                           timing::kNsPerSecond);
    } else if (held_) {
      device_->Hold(true);
    }
  }
  speaker_->Enqueue(hz, milliseconds);
}

void Audio::CatchUp(int64_t nowNs) {
  lastNs_ = nowNs;
  if (!opened_) return;  // nothing was ever queued
  if (HasDevice()) {
    if (sleeping_) return;
    if (speaker_->QueueLength() != 0) {
      emptySinceNs_ = -1;
    } else if (emptySinceNs_ < 0) {
      emptySinceNs_ = nowNs;
    } else if (nowNs - emptySinceNs_ >= kIdleNs) {
      // A second after the last tone ended the filters have settled at
      // zero: closing now cannot click, and the speaker resumes from zero.
      device_->Close();
      sleeping_ = true;
    }
    return;
  }
  const int rate = sampleRate_ ? sampleRate_ : kSampleRate;
  const int64_t target = timing::MulDivFloor(nowNs, rate, timing::kNsPerSecond);
  if (speaker_->QueueLength() == 0) {
    samplesPlayed_ = std::max(samplesPlayed_, target);
    return;
  }
  int16_t chunk[512];
  while (samplesPlayed_ < target) {
    const int n = static_cast<int>(std::min<int64_t>(512, target - samplesPlayed_));
    speaker_->Render(chunk, n);
    samplesPlayed_ += n;
  }
}

}  // namespace host::sdl
