// The window host: the emulated PC shown in an SDL2 window, in real time,
// with the keyboard, the speaker through SDL audio and the system clock.
#include "host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "host/desktop/notice.h"
#include "host/desktop/png_file.h"
#include "host/desktop/screenshot.h"
#include "host/desktop/window_fit.h"
#include "host/host.h"
#include "host/machine/machine.h"
#include "host/machine/timing.h"
#include "host/machine/volume.h"
#include "host/machine/wake_plan.h"
#include "host/sdl/audio.h"
#include "host/sdl/gamepad.h"
#include "host/sdl/icon.h"
#include "host/sdl/keyboard.h"
#include "host/sdl/present.h"
#include "host/sdl/window_gone.h"
#include "host/system/system.h"
#include "host/tape/file_names.h"
#include "host/tape/replayer.h"

namespace host {
namespace {

constexpr int64_t kNsPerMs = WakePlan::kNsPerMs;
constexpr int kAspectHeight4x3 = 240;  // 200 rows shown 1.2 times as tall

// True for OpenGL drawn by the CPU (Mesa's llvmpipe, as under Xvfb or in
// a virtual machine without a graphics card).
bool OpenGlInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, soft)) return true;
  return false;
}

class WindowBackend : public Backend {
 public:
  WindowBackend(const Options& options, ScriptPlayer player, StoredSettings stored)
      : player_(std::move(player)),
        hasScript_(!options.scriptFile.empty()),
        stored_(std::move(stored)),
        settings_(stored_.settings),
        keyboard_(!options.scriptFile.empty()),
        fullscreenGiven_(options.fullscreen.has_value()) {
    if (options.fullscreen) settings_.fullscreen = *options.fullscreen;
    if (options.squarePixels) settings_.squarePixels = *options.squarePixels;
    if (options.scale) settings_.scale = *options.scale;
    if (options.volume) settings_.volume = *options.volume;
    if (!options.presentLog.empty()) presentLog_ = std::fopen(options.presentLog.c_str(), "w");
  }
  ~WindowBackend() override;

  bool Open(std::string& error);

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
  void Shutdown(int status) override;
  void SpeakerTone(uint32_t hz, double milliseconds) override { audio_->Tone(hz, milliseconds); }
  int SpeakerQueueLength() override {
    wake_.QueueRead();
    return audio_->QueueLength();
  }

 private:
  int64_t ClockNs() const;
  int64_t SystemDayNs();
  void Sample();
  int64_t NextMomentNs() const;
  void WaitUntil(int64_t targetNs);
  void ReplayYield();
  void Handle(const SDL_Event& event);
  void PresentIfDue();
  void ToggleFullscreen();
  void ChangeVolume(int step);
  void SaveScreenshot();
  int ChooseScale() const;
  bool PauseWanted() const;
  void SitOutPause();
  // Keeps a setting changed in the window for the next start.
  void Keep(void (*change)(Settings&, const Settings&));

  ScriptPlayer player_;
  bool hasScript_;         // a script drives the keys, with the keyboard's own repeat
  StoredSettings stored_;  // the settings file
  Settings settings_;      // in force for this run: the file's, with the command line's
  std::chrono::steady_clock::time_point start_;  // run time 0: the window is ready
  std::FILE* presentLog_ = nullptr;              // one line per presented frame

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<sdl::Presenter> presenter_;
  std::unique_ptr<sdl::Audio> audio_;
  bool videoStarted_ = false;

  int64_t nowNs_ = 0;  // the run time the game sees until its next yield
  int64_t dayNs_ = 0;  // the time of day the game sees until its next yield
  int64_t utcOffsetS_ = 0;
  int64_t utcOffsetUntilS_ = -1;  // when the cached offset must be asked again
  WakePlan wake_;                 // what the game read since the last yield

  int64_t pausedNs_ = 0;    // time spent paused: the game's clocks stood still
  bool minimised_ = false;  // the window is minimised or hidden
  bool focused_ = true;     // the window has the keyboard

  Notice notice_;
  bool noticeShown_ = false;  // the picture on screen carries the notice

  const uint8_t* screen_ = nullptr;
  bool pageMayDiffer_ = true;  // the game touched the screen or colours since the last present
  bool redraw_ = true;         // the window needs its picture again (exposed, resized)
  int64_t lastPresentPeriod_ = -1;

  sdl::Keyboard keyboard_;
  bool fullscreenGiven_;  // --fullscreen or --windowed: not chosen by the screen's size
  std::unique_ptr<sdl::Gamepads> gamepads_;
};

void WindowBackend::Shutdown(int status) {
  const std::string& message = machine::FatalMessage();
  if (status == 0 || message.empty() || hasScript_ || !window_) return;
  const std::string text = "Grimblewheel stopped:\n\n" + message;
  if (sdl::showFatalStop) {
    sdl::showFatalStop(text);
  } else {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Grimblewheel", text.c_str(), window_);
  }
}

WindowBackend::~WindowBackend() {
  presenter_.reset();
  audio_.reset();
  gamepads_.reset();
  // A window destroyed from outside is left as it is: SDL would wait for
  // the server to unmap it, and closing the display would report the
  // requests that named it as errors. The program is ending anyway.
  if (!sdl::WindowGone()) {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
  if (presentLog_) std::fclose(presentLog_);
}

int WindowBackend::ChooseScale() const {
  const int pictureHeight = settings_.squarePixels ? kScreenHeight : kAspectHeight4x3;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return settings_.scale > 0 ? settings_.scale : 2;
  const int fits = window_fit::LargestScale(usable.w, usable.h, kScreenWidth, pictureHeight);
  if (settings_.scale <= 0) return std::min(fits, window_fit::kDefaultMaxScale);
  if (settings_.scale > fits) {
    std::cerr << "grimblewheel: scale " << settings_.scale << " does not fit the desktop ("
              << usable.w << " x " << usable.h << "); using " << fits << std::endl;
    return fits;
  }
  return settings_.scale;
}

// Without a session bus (a bare X server, a remote display) D-Bus would
// start a helper to look for one, which costs the start a few milliseconds
// and finds no service SDL uses; an address that fails at once skips it.
void SkipMissingSessionBus() {
#ifdef __linux__
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
#endif
}

bool WindowBackend::Open(std::string& error) {
  SDL_SetHint(SDL_HINT_APP_NAME, "Grimblewheel");
  SkipMissingSessionBus();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  videoStarted_ = true;
  const int scale = ChooseScale();
  const int pictureHeight = settings_.squarePixels ? kScreenHeight : kAspectHeight4x3;
  SDL_Rect usable;
  if (!fullscreenGiven_ && settings_.scale <= 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
      window_fit::FillsTheScreen(usable.w, usable.h, kScreenWidth, pictureHeight))
    settings_.fullscreen = true;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Grimblewheel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kScreenWidth * scale, pictureHeight * scale, flags);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SetWindowIcon(window_);
  sdl::WatchForGoneWindow(window_);
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  if (settings_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  // Where the CPU draws anyway, SDL's plain framebuffer (not one drawn
  // through a software OpenGL) and our own scaling are by far the cheapest.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  const bool driverChosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  // On a desktop of up to 1920 x 1200 even the fullscreen picture is cheap
  // to scale on the CPU (a few per cent of a core at play), and going
  // straight to SDL's framebuffer saves the 100 ms or more that setting up
  // OpenGL can take before the first picture. Larger desktops are worth a
  // graphics card's scaling.
  SDL_DisplayMode desktop{};
  const bool smallDesktop =
      SDL_GetDesktopDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &desktop) == 0 &&
      static_cast<int64_t>(desktop.w) * desktop.h <= 1920 * 1200;
  if (driverChosen || !smallDesktop)
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ && !driverChosen && OpenGlInSoftware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  SDL_RendererInfo info{};
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
      (info.flags & SDL_RENDERER_SOFTWARE)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  // Drawn by the CPU, the picture is cheapest scaled straight into the
  // window's own pixels: no texture, no conversion, no clear.
  if (!renderer_ && sdl::CanvasSuits(window_)) {
    presenter_ =
        std::make_unique<sdl::Presenter>(sdl::WindowCanvas(window_), settings_.squarePixels);
  } else {
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    presenter_ = std::make_unique<sdl::Presenter>(renderer_, settings_.squarePixels);
  }
  audio_ = std::make_unique<sdl::Audio>();
  audio_->SetVolume(settings_.volume);
  gamepads_ = std::make_unique<sdl::Gamepads>(settings_.padMapping, settings_.deadZone);
  SDL_StartTextInput();
  // The script's keys repeat like a held PC key; real keys repeat by SDL.
  machine::SetTypematic(hasScript_);
  screen_ = ScreenPage();
  // Opening the window takes a while; a script's times count from here.
  start_ = std::chrono::steady_clock::now();
  Sample();
  return true;
}

int64_t WindowBackend::ClockNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start_)
      .count();
}

int64_t WindowBackend::SystemDayNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec >= utcOffsetUntilS_) {
    // Asked once a minute, so a change to or from summer time shows soon.
    long offset = 0;
    system::LocalTime(ts.tv_sec, offset);
    utcOffsetS_ = offset;
    utcOffsetUntilS_ = ts.tv_sec + 60 - ts.tv_sec % 60;
  }
  int64_t seconds = (static_cast<int64_t>(ts.tv_sec) + utcOffsetS_) % 86'400;
  if (seconds < 0) seconds += 86'400;
  // Behind the system's clock by the time spent paused.
  int64_t dayNs = (seconds * timing::kNsPerSecond + ts.tv_nsec - pausedNs_) % timing::kDayNs;
  return dayNs < 0 ? dayNs + timing::kDayNs : dayNs;
}

void WindowBackend::Sample() {
  nowNs_ = ClockNs();
  dayNs_ = SystemDayNs();
}

int64_t WindowBackend::NextMomentNs() const {
  const bool picture = pageMayDiffer_ || redraw_;
  return wake_.NextNs(nowNs_, dayNs_,
                      {picture ? timing::RefreshStartNs(lastPresentPeriod_ + 1) : -1,
                       noticeShown_ ? notice_.UntilNs() : -1, player_.NextEventNs(),
                       machine::NextTypematicNs(), hasScript_ ? player_.StopNs() : -1});
}

void WindowBackend::Yield() {
  PresentIfDue();
  if (tape::replayer) return ReplayYield();
  const int64_t wakeNs = NextMomentNs();
  const bool forRetrace = wake_.Begin(wakeNs);
  WaitUntil(wakeNs);
  Sample();
  nowNs_ = WakePlan::SeenNs(forRetrace, wakeNs, nowNs_);
  audio_->CatchUp(nowNs_);
  machine::RunTypematic(nowNs_);
  player_.Dispatch(nowNs_);
  if (hasScript_ && nowNs_ >= player_.StopNs()) throw ProgramEnd{0};
}

// A replay shows each yield at the moment it came in the recorded run.
void WindowBackend::ReplayYield() {
  const int64_t targetNs = tape::replayer->NextYieldNs();
  do WaitUntil(targetNs);
  while (ClockNs() < targetNs);
  nowNs_ = targetNs;
  audio_->CatchUp(nowNs_);
  player_.Dispatch(nowNs_);
}

void WindowBackend::WaitUntil(int64_t targetNs) {
  SDL_Event event;
  for (;;) {
    const int64_t left = targetNs - ClockNs();
    if (left <= 0) break;
    if (left < kNsPerMs) {
      // SDL waits in whole milliseconds; the retrace flag needs finer.
      std::this_thread::sleep_for(std::chrono::nanoseconds(left));
      break;
    }
    const int64_t before = ClockNs();
    const int ms = static_cast<int>(left / kNsPerMs);
    if (SDL_WaitEventTimeout(&event, ms)) {
      Handle(event);
      break;  // input came: let the game see it now
    }
    // Should SDL ever return at once without an event, still do not spin.
    if (ClockNs() - before < ms * kNsPerMs / 2)
      std::this_thread::sleep_for(std::chrono::nanoseconds(ms * kNsPerMs / 2));
  }
  while (SDL_PollEvent(&event)) Handle(event);
  if (sdl::WindowGone()) throw ProgramEnd{0};  // closed from outside
  if (PauseWanted()) SitOutPause();
}

bool WindowBackend::PauseWanted() const {
  return (minimised_ && settings_.pauseWhenMinimised) || (!focused_ && settings_.pauseOnFocusLoss);
}

void WindowBackend::SitOutPause() {
  const auto began = std::chrono::steady_clock::now();
  keyboard_.ReleaseAll();
  gamepads_->ReleaseAll();
  audio_->SetHeld(true);
  // Nothing is drawn and nothing runs: only the window's own events wake us.
  SDL_Event event;
  while (PauseWanted()) {
    if (!SDL_WaitEvent(&event)) {
      SDL_Delay(100);
      continue;
    }
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_TEXTINPUT:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERAXISMOTION:
        break;  // not meant for a game that stands still
      default:
        Handle(event);
    }
  }
  audio_->SetHeld(false);
  const auto paused = std::chrono::steady_clock::now() - began;
  start_ += paused;
  pausedNs_ = (pausedNs_ + std::chrono::duration_cast<std::chrono::nanoseconds>(paused).count()) %
              timing::kDayNs;
  redraw_ = true;
}

void WindowBackend::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw ProgramEnd{0};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focused_ = false;
          keyboard_.ReleaseAll();
          gamepads_->ReleaseAll();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Not every window manager says "restored" before it gives the
          // keyboard back to a window it had minimised.
          focused_ = true;
          minimised_ = false;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          minimised_ = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          minimised_ = false;
          presenter_->Forget();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          presenter_->Forget();
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      presenter_->DropTextures();
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      switch (keyboard_.KeyDown(event.key)) {
        case sdl::WindowKey::kToggleFullscreen:
          ToggleFullscreen();
          break;
        case sdl::WindowKey::kScreenshot:
          SaveScreenshot();
          break;
        case sdl::WindowKey::kVolumeDown:
          ChangeVolume(-kVolumeStep);
          break;
        case sdl::WindowKey::kVolumeUp:
          ChangeVolume(kVolumeStep);
          break;
        case sdl::WindowKey::kNone:
          break;
      }
      break;
    case SDL_KEYUP:
      keyboard_.KeyUp(event.key);
      break;
    case SDL_TEXTINPUT:
      keyboard_.Text(event.text.text);
      break;
    default:
      gamepads_->Handle(event);
      break;
  }
}

void WindowBackend::PresentIfDue() {
  if (machine::TakeScreenChanged()) pageMayDiffer_ = true;
  if (noticeShown_ != notice_.Visible(ClockNs())) redraw_ = true;
  if (!pageMayDiffer_ && !redraw_) return;
  // At most one picture per refresh, as the monitor would show it.
  const int64_t period = timing::RefreshIndex(ClockNs());
  if (period == lastPresentPeriod_ && !redraw_) return;  // stays pending
  const uint8_t* dac = DacTable();
  if (redraw_ || presenter_->Differs(screen_, dac)) {
    noticeShown_ = notice_.Visible(ClockNs());
    presenter_->SetNotice(noticeShown_ ? &notice_ : nullptr);
    if (!presenter_->Present(screen_, dac)) presenter_->DropTextures();
    lastPresentPeriod_ = period;
    if (presentLog_) {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      std::fprintf(presentLog_, "%lld.%06ld %d\n", static_cast<long long>(ts.tv_sec),
                   ts.tv_nsec / 1000, presenter_->ShownAnything() ? 1 : 0);
      std::fflush(presentLog_);
    }
    gamepads_->Start();  // once, now that the first picture is up
  }
  pageMayDiffer_ = false;
  redraw_ = false;
}

void WindowBackend::ToggleFullscreen() {
  settings_.fullscreen = !settings_.fullscreen;
  // Leaving desktop fullscreen gives the window back its size from before.
  SDL_SetWindowFullscreen(window_, settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(settings_.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
  Keep([](Settings& kept, const Settings& now) { kept.fullscreen = now.fullscreen; });
}

void WindowBackend::ChangeVolume(int step) {
  settings_.volume = std::clamp(settings_.volume + step, 0, 100);
  audio_->SetVolume(settings_.volume);
  notice_.Show("VOLUME " + std::to_string(settings_.volume) + "%", ClockNs());
  redraw_ = true;
  Keep([](Settings& kept, const Settings& now) { kept.volume = now.volume; });
}

void WindowBackend::Keep(void (*change)(Settings&, const Settings&)) {
  if (stored_.file.empty()) return;
  // Read the file again: an edit made while the game ran is kept too. Its
  // damaged lines were reported at the start.
  bool unreadable = false;
  const std::string err = UpdateSettings(
      stored_.file, [&](Settings& kept) { change(kept, settings_); }, stored_.settings, unreadable);
  if (!err.empty())
    std::cerr << "grimblewheel: " << tape::ShownPath(stored_.file) << ": " << err << std::endl;
  if (unreadable) stored_.file.clear();  // said once; never written in this run
}

void WindowBackend::SaveScreenshot() {
  long utcOffset = 0;
  const tm local = system::LocalTime(std::time(nullptr), utcOffset);
  const std::filesystem::path path = NewScreenshotPath(ScreenshotFolder(), local);
  if (std::string err = desktop::WriteScreenPng(system::TextOf(path), screen_, DacTable());
      !err.empty()) {
    std::cerr << "grimblewheel: " << tape::ShownPath(path) << ": " << err << std::endl;
    notice_.Show("SCREENSHOT FAILED", ClockNs());
  } else {
    std::cout << system::TextOf(path) << std::endl;
    notice_.Show("SAVED " + path.filename().string(), ClockNs());
  }
  redraw_ = true;
}

}  // namespace

namespace sdl {

std::unique_ptr<Backend> MakeWindowBackend(const Options& options, ScriptPlayer player,
                                           std::string& error, StoredSettings stored) {
  auto backend = std::make_unique<WindowBackend>(options, std::move(player), std::move(stored));
  if (!backend->Open(error)) return nullptr;
  return backend;
}

std::unique_ptr<Backend> MakeDesktopWindow(const Options& options, ScriptPlayer player,
                                           std::string& error) {
  const std::filesystem::path file = SettingsPath();
  return MakeWindowBackend(options, std::move(player), error, LoadStoredSettings(file));
}

}  // namespace sdl

}  // namespace host
