/*
 * Plays a time-ordered event list through one index that only moves forward: Dispatch applies what
 * is due and leaves by a thrown ProgramEnd, status 0 for a scripted end and 1 for a failed shot.
 */
#include "host/scripted/script_player.h"

#include "host/host.h"
#include "host/machine/machine.h"
#include "host/scripted/image_files.h"
#include "host/scripted/outputs.h"

namespace host {

ScriptPlayer::ScriptPlayer(Script script, bool hasScript, ScreenPngWriter writePng)
    : script_(std::move(script)), writePng_(writePng) {
  // With a last line at 250 ms the stop falls at 1250 ms; without lines it falls at 1000 ms.
  stopNs_ = (hasScript && script_.hasLines ? script_.lastLineNs : 0) + 1'000'000'000;
}

void ScriptPlayer::Dispatch(int64_t nowNs) {
  while (next_ < script_.events.size() && script_.events[next_].atNs <= nowNs) {
    // The index moves on before the event acts, so an event whose handling throws is not played
    // again.
    const ScriptEvent& e = script_.events[next_++];
    switch (e.kind) {
      case ScriptEvent::Kind::kDown:
        machine::KeyPressed(e.code, e.character);
        break;
      case ScriptEvent::Kind::kUp:
        machine::KeyReleased(e.code);
        break;
      case ScriptEvent::Kind::kShot:
        if (std::string err = writePng_ ? writePng_(e.file, ScreenPage(), DacTable())
                                        : "this host writes no pictures";
            !err.empty()) {
          OutputFailed(e.file, "shot", err);
          throw ProgramEnd{1};
        }
        break;
      case ScriptEvent::Kind::kClose:
      case ScriptEvent::Kind::kEnd:
        throw ProgramEnd{0};
    }
  }
}

int64_t ScriptPlayer::NextEventNs() const {
  return next_ < script_.events.size() ? script_.events[next_].atNs : -1;
}

}  // namespace host
