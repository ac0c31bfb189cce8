/*
 * Plays a synthesised speaker queue through SDL, or runs it down silently when no device opens.
 * With a device, SDL calls Callback on its own thread to render samples and apply the volume.
 * Without one, repeated CatchUp calls discard the samples the clock says are due.
 */
#include "host/sdl_audio.h"

#include <algorithm>

#include "host/timing.h"
#include "host/volume.h"

namespace host::sdl {
namespace {

constexpr int kSampleRate = 44100;
// 256 samples are 5.8 ms: even with two more buffers queued in the sound
// system, a tone starts well within 30 ms of its request.
constexpr int kBufferSamples = 256;

}  // namespace

Audio::Audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &Audio::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ != 0) sampleRate_ = have.freq;
  }
  // SDL opens a device paused, so no callback can reach speaker_ before it is built here with the
  // rate actually granted.
  speaker_ = std::make_unique<Speaker>(sampleRate_);
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

Audio::~Audio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::Callback(void* self, Uint8* stream, int bytes) {
  auto* audio = static_cast<Audio*>(self);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  audio->speaker_->Render(samples, bytes / 2);
  ApplyVolume(samples, bytes / 2, audio->volume_);
}

void Audio::SetHeld(bool held) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, held ? 1 : 0);
}

void Audio::CatchUp(int64_t nowNs) {
  if (device_ != 0) return;
  const int64_t target = timing::MulDivFloor(nowNs, sampleRate_, timing::kNsPerSecond);
  if (speaker_->QueueLength() == 0) {
    // An empty queue skips to the present; otherwise the next tone would be rendered as if it had
    // begun during the silence.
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
