#include "actors/sound.h"

#include "actors/music_macro.h"
#include "host/host.h"
#include "shared/settings.h"

namespace actors {
namespace {

// Entries the speaker may hold before PlaySound waits for room: far more
// than the deaths of one frame can ask for, so a frame never waits here.
constexpr int kQueueCapacity = 256;

void QueueEntry(void*, uint32_t hz, double milliseconds) {
  while (host::SpeakerQueueLength() >= kQueueCapacity) host::Yield();
  host::SpeakerQueueTone(hz, milliseconds);
}

}  // namespace

void PlaySound(std::string_view text) {
  if (shell::soundOn != -1) return;
  // The game's strings are fixed, so a malformed one is a fault of the
  // program, not of the player's input.
  if (std::string_view error = music::ParseMusic(text, soundPlayer, QueueEntry, nullptr);
      !error.empty())
    host::Fatal(text, error);
  host::TraceSound(text);
  // In the foreground the caller waits until the notes have sounded.
  if (!soundPlayer.background)
    while (host::SpeakerQueueLength() > 0) host::Yield();
}

}  // namespace actors
