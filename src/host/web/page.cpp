// The page host: the emulated PC in a browser tab, in real time, with the
// keyboard, the speaker through Web Audio and the browser's clock. A yield
// that has caught up with the browser's clock hands control back to it
// until the next moment the game can notice, or the next input, whichever
// comes first; the page wakes at most once a display frame for those
// moments and runs the game through the ones passed meanwhile.
#include "host/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/input/gamepad_spell.h"
#include "host/input/keyboard.h"
#include "host/machine/game_summary.h"
#include "host/machine/machine.h"
#include "host/machine/timing.h"
#include "host/machine/volume.h"
#include "host/machine/wake_plan.h"
#include "host/scripted/script.h"
#include "host/scripted/trace.h"
#include "host/tape/recorder.h"
#include "host/tape/replayer.h"
#include "host/web/audio.h"
#include "host/web/gamepad.h"
#include "host/web/png_file.h"
#include "host/web/video.h"

namespace host {
namespace {

constexpr int64_t kNsPerMs = WakePlan::kNsPerMs;

// The page's side (web/page.js): its clock, its timers, its storage.
EM_JS(double, PageNowMs, (), { return performance.now(); });
EM_JS(double, PageDayMs, (), {
  const d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});
EM_ASYNC_JS(void, PageWait, (double ms), { await Module.page.wait(ms); });
EM_JS(int, PageVolume, (), { return Module.page.volume(); });
EM_JS(void, PageVolumeChanged, (int percent), { Module.page.volumeChanged(percent); });
EM_JS(void, PageOfferRecording, (), { Module.page.offerRecording(); });
// The message of a fatal stop goes to the end page.
EM_JS(void, PageEnded, (int status, const char* message),
      { Module.page.ended(status, UTF8ToString(message)); });
EM_JS(int, PageHidden, (), { return Module.page.hidden() ? 1 : 0; });
EM_JS(void, PageKeysReleased, (), { Module.page.keysReleased(); });
// The game waits for a typed key (the name entry), or no longer does: the
// page offers the phone's own keyboard meanwhile.
EM_JS(void, PageTyping, (int on), { Module.page.typing(on !== 0); });
// The controllers as the browser's standard layout has them, in the order
// of pad::Input; 5 ints per controller: connected, buttons, x, y, unused.
EM_JS(void, PagePads, (int* out), { Module.page.pollPads(HEAP32, out >> 2); });
// The world table's part of the page (web/world.js) wants to hear of each
// game over, to offer that game; told as the game over screen is left.
EM_JS(int, PageWantsGameOvers, (), { return Module.page.gameOver ? 1 : 0; });
EM_JS(void, PageGameOver, (int game, double score), { Module.page.gameOver(game, score); });
EM_JS(void, PageGameStarted, (int game), {
  if (Module.page.gameStarted) Module.page.gameStarted(game);
});
EM_JS(void, PageSound, (const float* samples, int count),
      { Module.page.audioOut.set(HEAPF32.subarray(samples >> 2, (samples >> 2) + count)); });

// An input the page took while the game slept, applied at the next yield.
struct Input {
  // A touch's release waits until the game has seen the press.
  // kType: one character typed whole (text[0]); kSpell: the touch
  // controls' spelling on (code 1) or off.
  enum class Kind { kDown, kUp, kTouchUp, kText, kType, kSpell, kBlur } kind;
  uint16_t code = 0;
  KeyModifiers modifiers;
  bool repeat = false;
  bool touch = false;  // a press by the page's touch controls
  char text[8] = {};
  int64_t atNs = 0;  // the browser's clock, in run time, when it came
};

// The controller settings the page gave.
pad::Mapping pageMapping = pad::DefaultMapping();
int pageDeadZone = pad::kDefaultDeadZonePercent;

class PageBackend final : public Backend {
 public:
  PageBackend(const Options& options, ScriptPlayer player)
      : player_(std::move(player)), hasScript_(!options.scriptFile.empty()), keyboard_(hasScript_) {
    machine::SetTypematic(hasScript_);
    audio_.SetVolume(std::clamp(PageVolume(), 0, 100));
    pads_.Configure(pageMapping, pageDeadZone);
    screen_ = ScreenPage();
    startMs_ = PageNowMs();
    dayAtStartNs_ = static_cast<int64_t>(PageDayMs() * kNsPerMs);
    Sample(0);
  }
  ~PageBackend() override;

  int64_t NowNs() override {
    wake_.RunTimeRead();
    return nowNs_;
  }
  int64_t RunNs() override { return nowNs_; }
  int64_t DayNs() override {
    wake_.TimeOfDayRead();
    return dayNs_;
  }
  void Yield() override;
  void SpeakerTone(uint32_t hz, double milliseconds) override { audio_.Tone(hz, milliseconds); }
  int SpeakerQueueLength() override {
    wake_.QueueRead();
    return audio_.QueueLength();
  }
  // A program that has slept ends without the runtime's exit: the page
  // hears of it here.
  void Shutdown(int status) override {
    PageEnded(status, status != 0 ? machine::FatalMessage().c_str() : "");
  }

  void Take(const Input& input) {
    inputs_.push_back(input);
    inputs_.back().atNs = ClockNs();
  }
  // How much later in the game's time than when it came a key reached the
  // game: the longest and the mean, in ms, and how many keys.
  double KeyLagMs(int which) const {
    if (which == 0) return static_cast<double>(keyLagMostNs_) / kNsPerMs;
    if (which == 1) return keysTimed_ ? static_cast<double>(keyLagSumNs_) / keysTimed_ / kNsPerMs : 0;
    return static_cast<double>(keysTimed_);
  }
  web::Audio& audio() { return audio_; }
  web::Gamepads& gamepads() { return pads_; }

 private:
  int64_t ClockNs() const { return static_cast<int64_t>((PageNowMs() - startMs_) * kNsPerMs); }
  // The game's clocks at `seenNs` of run time. The time of day moves with
  // the run time from the browser's time of day at the start: behind the
  // browser's by the time spent paused and by how far the game is behind
  // (or ahead of) it, and as smooth as the run time, so that a wait for a
  // tick of the day ends when the tick comes, not a millisecond after.
  void Sample(int64_t seenNs) {
    nowNs_ = seenNs;
    dayNs_ = (dayAtStartNs_ + seenNs) % timing::kDayNs;
  }
  void ReplayYield();
  void SitOutPause();
  void PollPads();
  void ApplyTouchReleases();
  int64_t NextMomentNs() const;
  void PresentIfDue();
  void ApplyInputs();
  void Type(uint8_t character);
  bool SpellByTouch(uint16_t code);
  void ChangeVolume(int step) {
    audio_.SetVolume(std::clamp(audio_.Volume() + step, 0, 100));
    PageVolumeChanged(audio_.Volume());  // the page shows the notice and keeps it
  }

  ScriptPlayer player_;
  bool hasScript_;  // a script drives the keys, with the keyboard's own repeat
  double startMs_ = 0;
  int64_t dayAtStartNs_ = 0;  // the browser's time of day at the start
  int64_t nowNs_ = 0;    // the run time the game sees until its next yield
  int64_t dayNs_ = 0;    // the time of day the game sees until its next yield
  WakePlan wake_;        // what the game read since the last yield
  FrameWakes frameWakes_;
  const uint8_t* screen_ = nullptr;
  bool pageMayDiffer_ = true;
  int64_t lastPresentPeriod_ = -1;
  web::Video video_;
  web::Audio audio_;
  Keyboard keyboard_;
  std::vector<Input> inputs_;  // in the order the page saw them
  web::Gamepads pads_;
  // Keys pressed by touch whose press the game may not have seen yet: the
  // frame count and run time when the press reached the game.
  struct TouchPress {
    uint16_t code;
    int64_t frames;
    int64_t atNs;
    bool released;
  };
  std::vector<TouchPress> touches_;
  int64_t keyLagMostNs_ = 0, keyLagSumNs_ = 0, keysTimed_ = 0;
  bool typing_ = false;  // the page was told that the game waits for a typed key
  // The touch controls' spelling: while it is on, the arrows spell.
  bool touchSpelling_ = false;
  pad::Speller touchSpeller_;
};

PageBackend* page = nullptr;
// The player asked for the recording as it stands (F8).
bool recordingAsked = false;

PageBackend::~PageBackend() { page = nullptr; }

int64_t PageBackend::NextMomentNs() const {
  return wake_.NextNs(
      nowNs_, dayNs_,
      {pageMayDiffer_ ? timing::RefreshStartNs(lastPresentPeriod_ + 1) : -1, player_.NextEventNs(),
       machine::NextTypematicNs(), hasScript_ ? player_.StopNs() : -1});
}

void PageBackend::Yield() {
  if (tape::replayer) return ReplayYield();
  if (const bool wanted = machine::TakeTypedKeyWanted(); wanted != typing_) {
    typing_ = wanted;
    PageTyping(wanted);
  }
  int64_t wakeNs = NextMomentNs();
  int64_t realNs = ClockNs();
  int64_t seenNs = -1;
  if (wakeNs > realNs) {
    // Caught up with the browser's clock: the picture as it stands is shown
    // (which may take back the wake-up for it), then the page sleeps.
    PresentIfDue();
    wakeNs = NextMomentNs();
    const bool retraceEdge = wake_.ForRetraceEdge(nowNs_, wakeNs);
    wake_.Begin(wakeNs);
    // A frame worked out at a timer tick waits for the retrace to be copied
    // to the screen: the game runs on to it at once, ahead of the browser's
    // clock by less than a display frame, and the page wakes once a picture
    // instead of twice. A key pressed meanwhile reaches the game at most
    // that display frame later than in the window. So does a moment due
    // within a millisecond: the browser's timers come up to that early, and
    // another sleep would wait a whole display frame more.
    if ((retraceEdge && wakeNs - realNs < FrameWakes::kFrameNs) || wakeNs - realNs < kNsPerMs) {
      seenNs = wakeNs;
    } else {
      // Input wakes it early.
      PageWait(static_cast<double>(frameWakes_.SleepUntilNs(wakeNs) - realNs) / kNsPerMs);
      if (PageHidden()) SitOutPause();
      realNs = ClockNs();
      frameWakes_.Woke(realNs);
      PollPads();
    }
  } else {
    wake_.Begin(wakeNs);
  }
  // Woken early while ahead of the browser's clock, the game's clocks stand.
  if (seenNs < 0) seenNs = std::max(nowNs_, FrameWakes::SeenNs(wakeNs, realNs));
  Sample(seenNs);
  ApplyInputs();
  ApplyTouchReleases();
  audio_.CatchUp(nowNs_);
  machine::RunTypematic(nowNs_);
  player_.Dispatch(nowNs_);
  if (hasScript_ && nowNs_ >= player_.StopNs()) throw ProgramEnd{0};
}

// A replay shows each yield at the moment it came in the recorded run; the
// keys come from the recording.
void PageBackend::ReplayYield() {
  const int64_t targetNs = tape::replayer->NextYieldNs();
  if (ClockNs() < targetNs) {
    PresentIfDue();
    const int64_t untilNs = frameWakes_.SleepUntilNs(targetNs);
    do {
      PageWait(static_cast<double>(untilNs - ClockNs()) / kNsPerMs);
      if (PageHidden()) SitOutPause();
      ApplyInputs();  // only the host's own keys: the game's come from the recording
    } while (ClockNs() < targetNs);
    frameWakes_.Woke(ClockNs());
  }
  nowNs_ = targetNs;
  audio_.CatchUp(nowNs_);
  player_.Dispatch(nowNs_);
}

// A hidden tab: nothing runs and nothing is drawn; the page holds the sound.
// When the tab shows again the game goes on from the same moment, its
// clocks behind the browser's by the time spent hidden.
void PageBackend::SitOutPause() {
  const double began = PageNowMs();
  keyboard_.ReleaseAll();  // the touch controls' keys too
  pads_.ReleaseAll();
  touches_.clear();
  PageKeysReleased();
  while (PageHidden()) PageWait(1000);  // the tab's return wakes it at once
  // Keys pressed while hidden were not meant for a game standing still.
  std::erase_if(inputs_, [](const Input& i) {
    return i.kind == Input::Kind::kDown || i.kind == Input::Kind::kText;
  });
  const double paused = PageNowMs() - began;
  startMs_ += paused;  // the game's clocks stood still
  pageMayDiffer_ = true;
}

void PageBackend::PollPads() {
  int raw[web::kMaxPads * 5] = {};
  PagePads(raw);
  web::PadStates pads;
  for (int i = 0; i < web::kMaxPads; ++i) {
    pads[i] = {.connected = raw[i * 5] != 0,
               .buttons = static_cast<uint32_t>(raw[i * 5 + 1]),
               .x = raw[i * 5 + 2],
               .y = raw[i * 5 + 3]};
  }
  pads_.Poll(pads);
}

// A tap as short as a person's still reaches the game: its release waits
// until the game has drawn two frames since the press (a press that came
// just before a frame's end is read only in the pass after it), or, on
// screens that draw no frames, until 100 ms of run time have passed.
void PageBackend::ApplyTouchReleases() {
  constexpr int64_t kLongEnoughNs = 100 * WakePlan::kNsPerMs;
  std::erase_if(touches_, [&](const TouchPress& t) {
    if (!t.released) return false;
    const int64_t frames = FramesDone() - t.frames;
    if (frames == 1 || (frames == 0 && nowNs_ - t.atNs < kLongEnoughNs)) return false;
    keyboard_.KeyUp(t.code);
    return true;
  });
}

// A character typed whole, as a keyboard types it: its key goes down, the
// layout brings the character, the key goes up.
void PageBackend::Type(uint8_t character) {
  const auto code = keymap::CodeOfCharacter(character);
  if (!code) return;
  keyboard_.KeyDown(*code, {}, false);
  const char text[2] = {static_cast<char>(character), 0};
  keyboard_.Text(text);
  keyboard_.KeyUp(*code);
}

// An arrow of the touch controls while they spell: the speller types.
bool PageBackend::SpellByTouch(uint16_t code) {
  using Move = pad::Speller::Move;
  const Move moves[] = {Move::kUp, Move::kDown, Move::kLeft, Move::kRight};
  const uint16_t arrows[] = {0xE048, 0xE050, 0xE04B, 0xE04D};
  for (int i = 0; i < 4; ++i) {
    if (arrows[i] != code) continue;
    std::vector<pad::Tap> taps;
    touchSpeller_.Press(moves[i], taps);
    for (const pad::Tap& tap : taps) Type(tap.character);
    return true;
  }
  return false;
}

void PageBackend::ApplyInputs() {
  for (const Input& input : inputs_) {
    switch (input.kind) {
      case Input::Kind::kDown:
        if (!input.repeat) {
          keyLagMostNs_ = std::max(keyLagMostNs_, nowNs_ - input.atNs);
          keyLagSumNs_ += nowNs_ - input.atNs;
          ++keysTimed_;
        }
        if (input.touch && touchSpelling_ && SpellByTouch(input.code)) break;
        // The page works fullscreen and screenshots itself (the browser
        // allows fullscreen only in the key's own event).
        switch (keyboard_.KeyDown(input.code, input.modifiers, input.repeat)) {
          case keymap::WindowKey::kVolumeDown:
            ChangeVolume(-kVolumeStep);
            break;
          case keymap::WindowKey::kVolumeUp:
            ChangeVolume(kVolumeStep);
            break;
          default:
            break;
        }
        if (input.touch) {
          std::erase_if(touches_, [&](const TouchPress& t) { return t.code == input.code; });
          touches_.push_back({input.code, FramesDone(), nowNs_, false});
        }
        break;
      case Input::Kind::kUp:
        keyboard_.KeyUp(input.code);
        break;
      case Input::Kind::kTouchUp: {
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const TouchPress& t) {
          return t.code == input.code && !t.released;
        });
        if (it != touches_.end()) {
          it->released = true;
        } else {
          keyboard_.KeyUp(input.code);
        }
        break;
      }
      case Input::Kind::kText:
        keyboard_.Text(input.text);
        break;
      case Input::Kind::kType:
        Type(static_cast<uint8_t>(input.text[0]));
        break;
      case Input::Kind::kSpell:
        touchSpelling_ = input.code != 0;
        if (!touchSpelling_) touchSpeller_.Release();
        break;
      case Input::Kind::kBlur:
        keyboard_.ReleaseAll();
        break;
    }
  }
  inputs_.clear();
}

void PageBackend::PresentIfDue() {
  if (machine::TakeScreenChanged()) pageMayDiffer_ = true;
  if (!pageMayDiffer_) return;
  // At most one picture per refresh, as the monitor would show it.
  const int64_t period = timing::RefreshIndex(nowNs_);
  if (period == lastPresentPeriod_) return;  // stays pending
  const uint8_t* dac = DacTable();
  if (video_.Differs(screen_, dac)) {
    video_.Present(screen_, dac);
    lastPresentPeriod_ = period;
  }
  pageMayDiffer_ = false;
}

// Between two yields the recording is whole: a block ends at a yield.
void OfferRecordingIfAsked() {
  if (recordingAsked && tape::recorder) {
    recordingAsked = false;
    tape::recorder->FlushNow();
    PageOfferRecording();
  }
}

}  // namespace

namespace web {

// The page keeps its own settings (the volume) in the browser's storage.
std::unique_ptr<Backend> MakePage(const Options& options, ScriptPlayer player, std::string&) {
  auto backend = std::make_unique<PageBackend>(options, std::move(player));
  page = backend.get();
  return backend;
}

int RunPage(int argc, char** argv, Program program) {
  machine::AfterYield(OfferRecordingIfAsked);
  machine::KeepDataFiles(true);  // web/page.js fills /data before the start and locks it
  if (PageWantsGameOvers()) {
    gameSummary.OnGameOver(
        [](int game, int64_t score) { PageGameOver(game, static_cast<double>(score)); });
    gameSummary.OnGameStart([](int game) { PageGameStarted(game); });
  }
  return Run(argc, argv, program, {.makeRealTime = MakePage, .writePng = WriteScreenPng});
}

}  // namespace web

}  // namespace host

// Called by the page's event handlers while the game sleeps.
extern "C" {

// A key went down; returns the page's own key it is (keymap::WindowKey),
// or -1 for a key a PC keyboard does not have.
EMSCRIPTEN_KEEPALIVE int grimble_key_down(const char* domCode, int alt, int numLock, int repeat) {
  const auto code = host::keymap::CodeOfDomCode(domCode);
  if (!code) return -1;
  const host::KeyModifiers modifiers{.alt = alt != 0, .numLock = numLock != 0};
  if (host::page)
    host::page->Take({.kind = host::Input::Kind::kDown,
                      .code = *code,
                      .modifiers = modifiers,
                      .repeat = repeat != 0});
  return repeat ? 0 : static_cast<int>(host::keymap::WindowKeyOf(*code, modifiers.alt));
}

EMSCRIPTEN_KEEPALIVE int grimble_key_up(const char* domCode) {
  const auto code = host::keymap::CodeOfDomCode(domCode);
  if (!code) return -1;
  if (host::page) host::page->Take({.kind = host::Input::Kind::kUp, .code = *code});
  return 0;
}

// A key of the page's touch controls went down or up: the same key as the
// keyboard's, its release held until the game has seen the press.
EMSCRIPTEN_KEEPALIVE void grimble_touch_key(const char* domCode, int down) {
  const auto code = host::keymap::CodeOfDomCode(domCode);
  if (!code || !host::page) return;
  host::page->Take({.kind = down ? host::Input::Kind::kDown : host::Input::Kind::kTouchUp,
                    .code = *code,
                    .touch = down != 0});
}

// The player's controller settings, named as in the window's settings file
// ("a", "left-shoulder", ...; a key as ENTER, KPMINUS, ... or "none").
// Returns 0 for an unknown input or key.
EMSCRIPTEN_KEEPALIVE int grimble_pad_setting(const char* input, const char* key) {
  host::pad::Mapping mapping = host::pageMapping;
  if (std::string_view(input) == "dead-zone") {
    const int percent = std::atoi(key);
    if (percent < 0 || percent > 90) return 0;
    host::pageDeadZone = percent;
  } else {
    const auto which = host::pad::InputByName(input);
    if (!which) return 0;
    std::optional<uint16_t> code = 0;
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "none") code = host::KeyCodeByName(key);
    if (!code) return 0;
    mapping[static_cast<int>(*which)] = *code;
    host::pageMapping = mapping;
  }
  if (host::page) host::page->gamepads().Configure(host::pageMapping, host::pageDeadZone);
  return 1;
}

// A character typed whole: the page's name field (a phone's own keyboard)
// types it with the key of a US keyboard; 8 is Backspace, 13 Enter.
EMSCRIPTEN_KEEPALIVE void grimble_type(int character) {
  if (!host::page || character <= 0 || character > 127) return;
  host::Input input{.kind = host::Input::Kind::kType};
  input.text[0] = static_cast<char>(character);
  host::page->Take(input);
}

// The touch controls' spelling went on or off.
EMSCRIPTEN_KEEPALIVE void grimble_touch_spell(int on) {
  if (host::page) host::page->Take({.kind = host::Input::Kind::kSpell, .code = static_cast<uint16_t>(on ? 1 : 0)});
}

// A character typed by the user's layout, as UTF-8.
EMSCRIPTEN_KEEPALIVE void grimble_text(const char* utf8) {
  if (!host::page) return;
  host::Input input{.kind = host::Input::Kind::kText};
  std::strncpy(input.text, utf8, sizeof input.text - 1);
  host::page->Take(input);
}

// The page lost the keyboard focus.
EMSCRIPTEN_KEEPALIVE void grimble_blur() {
  if (host::page) host::page->Take({.kind = host::Input::Kind::kBlur});
}

// A board's session token for the game under way, noted in the recording
// for the board's check; the game never sees it.
EMSCRIPTEN_KEEPALIVE void grimble_note(const char* text) {
  if (host::tape::recorder) host::tape::recorder->Note(text);
}

// The player wants the recording so far; the game's next yield offers it.
EMSCRIPTEN_KEEPALIVE void grimble_ask_recording() { host::recordingAsked = true; }

// For measurements: 0 the longest, 1 the mean lag of a key in ms, 2 the keys.
EMSCRIPTEN_KEEPALIVE double grimble_key_lag(int which) {
  return host::page ? host::page->KeyLagMs(which) : 0;
}

// The page's audio node wants the next samples.
EMSCRIPTEN_KEEPALIVE void grimble_audio(int samples) {
  if (!host::page) return;
  samples = std::clamp(samples, 0, host::web::Audio::kMaxSamples);
  host::PageSound(host::page->audio().Render(samples), samples);
}

}  // extern "C"
