// The SDL2 window host, in process on SDL's dummy video driver (events are
// pushed as SDL would deliver them), and as a whole program under Xvfb.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "game/run.h"
#include "host/desktop/png_file.h"
#include "host/host.h"
#include "host/machine/backend.h"
#include "host/machine/machine.h"
#include "host/scripted/script.h"
#include "host/sdl/window.h"
#include "host/start/options.h"
#include "host/testing/testing.h"
#include "png_pixels.h"

namespace {

namespace fs = std::filesystem;

// Drives the window host from outside: SDL events go into the queue, host::Yield lets the active
// backend take them in, and the tests look at what comes out as scan bytes, buffered keys, pixels,
// files, clocks and exit statuses. The HostWindow fixture sets up and clears away a backend around
// each test, and the pad fixtures add a virtual controller to it. Scan bytes collect in this
// global, which SetUp empties and RecordScanByte fills once a test has installed it with
// SetKeyInterrupt. The last tests start the built program through the shell under a virtual X
// server and compare the files it leaves.
std::vector<uint8_t> received;
void RecordScanByte(uint8_t byte) { received.push_back(byte); }

// Owns the backend, while the host gets only a raw pointer to it through SetActiveBackend.
// TearDown therefore takes the pointer back before it destroys the backend, and the pausing test
// does the same between its cases.
class HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    host::testing::StopMachine();
    // A variable that was not set leaves savedDriver_ empty, which TearDown takes as the sign to
    // unset it again.
    if (const char* driver = getenv("SDL_VIDEODRIVER")) savedDriver_ = driver;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The last argument 0 keeps an audio driver already chosen in the environment, while the video
    // driver above is replaced whatever it was.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    host::machine::Reset();
    received.clear();
  }
  void TearDown() override {
    host::SetKeyInterrupt(nullptr);
    host::SetActiveBackend(nullptr);
    backend_.reset();
    // Later runs of the whole program in this process need the real driver.
    if (savedDriver_.empty()) {
      unsetenv("SDL_VIDEODRIVER");
    } else {
      setenv("SDL_VIDEODRIVER", savedDriver_.c_str(), 1);
    }
  }

  // Opens the window; with a script, the script drives it.
  void Open(const std::string& scriptText = "", host::Options options = {},
            host::StoredSettings stored = {}) {
    // A script is parsed here and handed over inside the player, so the name put into
    // options.scriptFile stands for no file that this fixture writes.
    host::Script script;
    std::string error;
    if (!scriptText.empty()) {
      ASSERT_TRUE(host::ParseScript(scriptText, script, error)) << error;
      options.scriptFile = "test.script";
    }
    backend_ = host::sdl::MakeWindowBackend(
        options,
        host::ScriptPlayer(std::move(script), !scriptText.empty(), host::desktop::WriteScreenPng),
        error, std::move(stored));
    // A failed ASSERT returns from Open alone, as gtest's fatal checks leave only the function
    // they stand in. The calling test would run on with a null backend_.
    ASSERT_TRUE(backend_) << error;
    host::SetActiveBackend(backend_.get());
  }

  // Fills in the key's place and modifiers but leaves the layout's key code at 0, so what the host
  // makes of the event cannot come from the layout. SDL_PushEvent copies the event, which then
  // waits in the queue until the next Yield.
  static void Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  // Press and release are queued back to back with no text event between them, unlike a letter
  // typed on a real keyboard. Tests of typed letters push Key, Text and Key themselves.
  static void Tap(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    Key(SDL_KEYDOWN, scancode, mod);
    Key(SDL_KEYUP, scancode, mod);
  }
  // The copy is cut to the event's fixed array and always ends in a zero, so only short texts fit.
  static void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }

  static void WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  }

  // Finds the window by trying IDs, as the tests hold no SDL_Window of their own. SDL numbers
  // windows from 1 upward and goes on counting in the same process, so after earlier tests the
  // open one may have a higher number. The first window found is taken; 0 means there was none.
  static int WindowHeight() {
    for (Uint32 id = 1; id < 1000; ++id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return h;
      }
    }
    return 0;
  }

  // The colour of a pixel of the window's last picture.
  static uint32_t WindowPixel(int x, int y) {
    for (Uint32 id = 1; id < 1000; ++id) {
      SDL_Window* window = SDL_GetWindowFromID(id);
      if (!window) continue;
      SDL_Renderer* renderer = SDL_GetRenderer(window);
      if (!renderer) {
        // Drawn by the CPU straight into the window's own surface.
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        // A failed reading gives 1. Its alpha byte is 0 while the colours the tests expect have
        // 0xFF there, so a failure cannot pass for one of them.
        if (!surface || x >= surface->w || y >= surface->h) return 1;
        uint8_t r, g, b;
        // The pitch counts bytes and the pixels are read as 32-bit values, hence the division by
        // 4: a pitch of 1280 bytes makes 320 pixels a row.
        SDL_GetRGB(static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x],
                   surface->format, &r, &g, &b);
        // Puts the colour in the same order as the ARGB8888 reading below, with full alpha, so
        // that one expected value serves both ways of drawing.
        return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
      }
      uint32_t pixel = 0;
      const SDL_Rect one{x, y, 1, 1};
      if (SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return 1;
      return pixel;
    }
    return 1;
  }

  std::unique_ptr<host::Backend> backend_;
  std::string savedDriver_;
};

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::string old_;
  // Tells a variable that was set but empty from one that did not exist: the first is set back to
  // empty, the second removed.
  bool had_ = false;
};

// A release is the press byte with its top bit set, 0x48 becoming 0xC8, and a cursor key puts 0xE0
// before either byte. Minus and equals send two keys nested in each other: the keypad's code goes
// down first and comes up last, around the key's own pair.
TEST_F(HostWindow, SendsTheGameSetOneBytesWithPrefixesReleasesAndKeypadStandIns) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  Tap(SDL_SCANCODE_UP);
  Tap(SDL_SCANCODE_KP_8);
  Tap(SDL_SCANCODE_MINUS);
  Tap(SDL_SCANCODE_EQUALS);
  Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
  // A repeat sends the press bytes again without a release, so Right gives two presses and then
  // one release.
  Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, KMOD_NONE, true);  // the keyboard's repeat
  Key(SDL_KEYUP, SDL_SCANCODE_RIGHT);
  host::Yield();
  EXPECT_EQ(received, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8,  // cursor Up
                                            0x48, 0xC8,              // keypad 8
                                            0x4A, 0x0C, 0x8C, 0xCA,  // minus, also keypad minus
                                            0x4E, 0x0D, 0x8D, 0xCE,  // equals, also keypad plus
                                            0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD}));
}

// Alt's own press and release pass through, but the Enter between them yields neither 0x1C nor
// 0x9C, so the game is not left with a release it saw no press for. The plain Enter at the end
// shows that the key still works afterwards.
TEST_F(HostWindow, KeepsAltEnterAndF11FromTheGame) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  Tap(SDL_SCANCODE_RETURN, KMOD_LALT);
  Key(SDL_KEYUP, SDL_SCANCODE_LALT);
  Tap(SDL_SCANCODE_F11);
  Tap(SDL_SCANCODE_RETURN);
  host::Yield();
  EXPECT_EQ(received, (std::vector<uint8_t>{0x38, 0xB8, 0x1C, 0x9C}))
      << "only Alt itself and the plain Enter reach the game";
}

TEST_F(HostWindow, SavesTheScreenPageAsPngOnF12IntoThePicturesFolder) {
  const fs::path dir = game_test::TempFolder("window_f12_" + std::to_string(getpid()));
  // Set before Open, so the folder is in place whether the host looks it up at the start or when
  // F12 is pressed.
  ScopedEnv pictures("XDG_PICTURES_DIR", dir.string());
  Open();
  host::ScreenPage()[5] = 9;
  ::testing::internal::CaptureStdout();
  Tap(SDL_SCANCODE_F12);
  host::Yield();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  std::vector<fs::path> shots;
  for (const auto& entry : fs::directory_iterator(dir / "grimblewheel"))
    shots.push_back(entry.path());
  // One tap is a press and a release, and must leave exactly one picture.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].extension(), ".png");
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char year[8];
  std::strftime(year, sizeof year, "%Y", &local);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the name begins with this text. Only the year is compared, as the seconds may have moved
  // on since the key was handled.
  EXPECT_EQ(shots[0].filename().string().rfind(std::string("grimblewheel-") + year, 0), 0u)
      << "named by the date and time: " << shots[0];
  EXPECT_NE(printed.find(shots[0].string()), std::string::npos) << printed;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reading the header is enough to learn the size. The pixels are never fetched, so
  // png_image_free has to release what the reader holds.
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shots[0].c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  png_image_free(&image);
}

// A key and its text arrive as two SDL events. The buffer joins them into one entry, the character
// from the text and the scan code from the key's place: the text "a" goes with 0x10, the code of
// Q. Enter, Escape, Backspace and Tab have no text event here and still get their control
// characters.
TEST_F(HostWindow, TypesTheLayoutsCharactersIntoTheSystemBuffer) {
  Open();
  // A French layout: the key in the place of Q types "a".
  Key(SDL_KEYDOWN, SDL_SCANCODE_Q);
  Text("a");
  Key(SDL_KEYUP, SDL_SCANCODE_Q);
  Tap(SDL_SCANCODE_RETURN);
  Tap(SDL_SCANCODE_ESCAPE);
  Tap(SDL_SCANCODE_BACKSPACE);
  Key(SDL_KEYDOWN, SDL_SCANCODE_2);
  Text("\xC3\xA9");  // e acute: not a character of the game
  Key(SDL_KEYUP, SDL_SCANCODE_2);
  Tap(SDL_SCANCODE_LEFT);  // the grey cursor block: E0h
  Tap(SDL_SCANCODE_TAB);
  Tap(SDL_SCANCODE_F1);      // types nothing: character 0
  Tap(SDL_SCANCODE_LSHIFT);  // only a flag
  Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8, KMOD_NUM);
  Text("8");
  Key(SDL_KEYUP, SDL_SCANCODE_KP_8, KMOD_NUM);
  Tap(SDL_SCANCODE_KP_8);  // Num Lock off: an arrow
  host::Yield();
  struct Expect {
    uint8_t character, scanCode;
  };
  // Eleven keys are pressed but nine entries are expected: the accented letter and Shift leave
  // none. The same keypad key gives '8' or character 0, depending on Num Lock.
  const Expect expected[] = {{'a', 0x10}, {13, 0x1C}, {27, 0x01},  {8, 0x0E}, {0xE0, 0x4B},
                             {9, 0x0F},   {0, 0x3B},  {'8', 0x48}, {0, 0x48}};
  for (const Expect& e : expected) {
    host::BufferedKey key{};
    ASSERT_TRUE(host::KeyBufferPop(key));
    EXPECT_EQ(key.character, e.character);
    EXPECT_EQ(key.scanCode, e.scanCode);
  }
  // One more pop must fail, or a key meant to leave nothing has left an entry.
  host::BufferedKey key{};
  EXPECT_FALSE(host::KeyBufferPop(key));
}

// A key let go of while another window has the keyboard sends no release here, so without these
// releases the game would go on seeing it held. The comparison also fixes their order, A before
// Left although Left was pressed first.
TEST_F(HostWindow, LetsGoOfHeldKeysWhenTheWindowLosesTheKeyboard) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_A);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  Key(SDL_KEYUP, SDL_SCANCODE_LEFT);  // already let go of: not sent twice
  host::Yield();
  EXPECT_EQ(received, (std::vector<uint8_t>{0xE0, 0x4B, 0x1E, 0x9E, 0xE0, 0xCB}));
}

TEST_F(HostWindow, EndsTheProgramWithStatusZeroWhenTheWindowCloses) {
  Open();
  // Both ways of closing go through the same open backend one after the other. The window field
  // set below means nothing to SDL_QUIT.
  for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
    SDL_Event e{};
    e.type = type;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    // The game's loop never returns by itself, so RunGame can come back only because the host
    // ended the program.
    EXPECT_EQ(host::testing::RunGame([] {
                for (;;) host::Yield();
              }),
              0);
  }
}

// A fatal stop is shown in a box over the window, naming the file; a
// script-driven window only prints it.
TEST_F(HostWindow, ShowsAFatalStopInAMessageBoxNamingTheFile) {
  for (const std::string script : {"", "100 tap A\n"}) {
    SCOPED_TRACE(script.empty() ? "a player" : "a script");
    std::vector<std::string> shown;
    // Stands in for the real box, which would hold up the test until somebody answered it. The
    // hook is a global and is cleared below, before the captured vector goes out of scope.
    host::sdl::showFatalStop = [&](const std::string& text) { shown.push_back(text); };
    Open(script);
    ::testing::internal::CaptureStderr();
    const int status =
        host::testing::RunGame([] { host::Fatal("HIGHSCOR.dat", "Input past end of file"); });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Runs while the hook is still in place, so a box raised during shutdown is caught as well.
    backend_->Shutdown(status);
    host::sdl::showFatalStop = nullptr;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "grimblewheel: HIGHSCOR.dat: Input past end of file\n")
        << "the stop as ever";
    if (!script.empty()) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("Grimblewheel stopped:\n\n")) << shown[0];
    // The box gives the file with its folder, hence the slash before the name, while the line on
    // stderr has the bare name.
    EXPECT_TRUE(shown[0].ends_with("/HIGHSCOR.dat: Input past end of file")) << shown[0];
  }
}

TEST_F(HostWindow, SeesEveryRetraceWhilePollingAndSleepsBetween) {
  Open();
  // std::clock counts the processor time used, not the time passed, so sleeping adds next to
  // nothing to it.
  const double cpuBefore = static_cast<double>(std::clock());
  int retraces = 0;
  bool was = host::RetraceActive();
  const int64_t start = backend_->NowNs();
  while (backend_->NowNs() - start < 1'000'000'000) {
    host::Yield();
    const bool now = host::RetraceActive();
    // Counts only the change from inactive to active, so a retrace seen by several polls in a row
    // counts once.
    retraces += now && !was;
    was = now;
  }
  const double cpuSeconds = (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  EXPECT_NEAR(retraces, 70, 2) << "70.086 retraces a second";
  EXPECT_LT(cpuSeconds, 0.25) << "a waiting loop must sleep, not spin";
}

TEST_F(HostWindow, SleepsUntilInputWhenTheGameWaitsOnlyForKeys) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  host::Yield();  // the first picture
  // The time comes from steady_clock and not from the host, so the loop asks the host for neither
  // a retrace nor a clock.
  const auto begin = std::chrono::steady_clock::now();
  int yields = 0;
  while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(500)) {
    host::Yield();
    ++yields;
  }
  // Waking for every retrace would make about 35 yields in these 500 ms, at some 70 a second.
  EXPECT_LE(yields, 8) << "no wake-ups for a retrace or clock nobody reads";
  Tap(SDL_SCANCODE_A);
  const auto pressed = std::chrono::steady_clock::now();
  host::Yield();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(20));
  EXPECT_EQ(received, (std::vector<uint8_t>{0x1E, 0x9E}));
}

TEST_F(HostWindow, ReadsTheTimeOfDayFromTheSystemClockInWholeTicks) {
  Open();
  const time_t wall = std::time(nullptr);
  tm local{};
  localtime_r(&wall, &local);
  const host::TimeOfDay t = host::GetTimeOfDay();
  const int shown = (t.hours * 60 + t.minutes) * 60 + t.seconds;
  const int system = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  // The two clocks are read one after the other and may fall in neighbouring seconds. Across
  // midnight that second looks like 86399, which the remainder turns into 0.
  EXPECT_LE(std::abs(shown - system) % 86'399, 1);
  // Readings change only at tick edges: 5 or 6 hundredths at a time.
  int changes = 0;
  host::TimeOfDay last = t;
  const int64_t start = backend_->NowNs();
  while (backend_->NowNs() - start < 300'000'000) {
    host::Yield();
    const host::TimeOfDay now = host::GetTimeOfDay();
    // Measured in hundredths within the minute, with 6000 added so that passing a full minute
    // stays positive: from 59.98 to 0.03 seconds is 3 - 5998 + 6000 = 5.
    const int step =
        ((now.seconds * 100 + now.hundredths) - (last.seconds * 100 + last.hundredths) + 6000) %
        6000;
    if (step != 0) {
      EXPECT_TRUE(step == 5 || step == 6) << step;
      ++changes;
    }
    last = now;
  }
  // 0.3 seconds at 18.2 ticks a second make about 5.5 changes, so 5 or 6 is usual and 4 still
  // passes.
  EXPECT_NEAR(changes, 5, 1) << "18.2 ticks a second";
}

TEST_F(HostWindow, PlaysQueuedTonesInRealTime) {
  Open();
  const auto begin = std::chrono::steady_clock::now();
  host::SpeakerQueueTone(440, 1.0);
  host::SpeakerQueueTone(880, 40.0);
  EXPECT_EQ(host::SpeakerQueueLength(), 2);
  double started = -1;
  while (host::SpeakerQueueLength() > 0) {
    host::Yield();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    // Keeps the first moment at which fewer than two tones are left. A tone still sounding counts
    // as queued, so this is the end of the first tone and not its beginning.
    if (started < 0 && host::SpeakerQueueLength() < 2) started = ms;
    ASSERT_LT(ms, 1000) << "the queue does not drain";
  }
  EXPECT_LT(started, 60) << "the first tone ends soon after it was queued";
}

TEST_F(HostWindow, FollowsAScriptInRealTimeAndStopsASecondAfterItsLastLine) {
  Open("50 tap A 20\n");
  host::SetKeyInterrupt(RecordScanByte);
  const int status = host::testing::RunGame([] {
    for (;;) host::Yield();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(received, (std::vector<uint8_t>{0x1E, 0x9E}));
  // The tap stands at 50 ms and the run goes on for a second after it, which gives 1050 ms as the
  // least; the upper bound allows 150 ms more.
  EXPECT_GE(backend_->NowNs(), 1'050'000'000);
  EXPECT_LT(backend_->NowNs(), 1'200'000'000);
}

TEST_F(HostWindow, ShowsTheVolumeOverThePictureForTwoSecondsAndKeepsItForTheNextStart) {
  const fs::path dir = game_test::TempFolder("window_volume_" + std::to_string(getpid()));
  const fs::path file = dir / "grimblewheel.ini";
  Open("", {}, {host::Settings{}, file});
  host::Yield();  // the first picture: the page is black
  ASSERT_EQ(WindowPixel(20, 20), 0xFF000000u);
  // Three taps one way and one back leave two steps of change, and the file must hold the result,
  // 80. It is read back while the window is still open, so the keys themselves must have saved it.
  for (int i = 0; i < 3; ++i) Tap(SDL_SCANCODE_F9);
  Tap(SDL_SCANCODE_F10);
  const auto pressed = std::chrono::steady_clock::now();
  host::Yield();  // the keys
  host::Yield();  // the picture with the notice
  const host::SettingsFile read = host::ReadSettingsFile(file);
  const host::Settings& kept = read.settings;
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(kept.volume, 80);
  // The notice's frame and paper, over the picture's bottom left corner,
  // clear of the score lines at its top.
  const int k = WindowHeight() / 240, top = WindowHeight() - 17 * k;
  int frame = 0, paper = 0;
  // Counts matching pixels along 40 columns instead of testing one point, so other colours in the
  // same row, such as lettering, do not matter.
  for (int i = 0; i < 40; ++i) {
    frame += WindowPixel(i, top) == 0xFF909090u;
    paper += WindowPixel(i, top + 6) == 0xFF202020u;
  }
  EXPECT_GT(frame, 20);
  EXPECT_GT(paper, 3);
  EXPECT_EQ(host::ScreenPage()[0], 0) << "never drawn into the game's page";
  while (std::chrono::steady_clock::now() - pressed < std::chrono::milliseconds(2200))
    host::Yield();
  EXPECT_EQ(WindowPixel(20, top + 6), 0xFF000000u) << "gone after two seconds";
}

TEST_F(HostWindow, KeepsOnlyWhatAKeyChangedNotTheCommandLinesChoices) {
  const fs::path dir = game_test::TempFolder("window_keep_" + std::to_string(getpid()));
  const fs::path file = dir / "grimblewheel.ini";
  host::Settings stored;
  stored.volume = 60;
  // SaveSettings returns its error as text, so an empty string means success.
  ASSERT_EQ(host::SaveSettings(file, stored), "");
  host::Options options;
  options.volume = 10;  // for this run only
  Open("", options, {stored, file});
  // Edited by hand while the game runs: kept as well.
  game_test::WriteText(file, "[window]\npause-on-focus-loss = yes\n[sound]\nvolume = 60\n");
  Tap(SDL_SCANCODE_F11);
  host::Yield();
  const host::SettingsFile read = host::ReadSettingsFile(file);
  const host::Settings& kept = read.settings;
  EXPECT_TRUE(read.problems.empty());
  EXPECT_TRUE(kept.fullscreen);
  // This value exists only in the hand-edited file. Saving the copy given to Open would have lost
  // it.
  EXPECT_TRUE(kept.pauseOnFocusLoss);
  EXPECT_EQ(kept.volume, 60);
}

TEST_F(HostWindow, StopsTheGamesClocksAndSoundWhileMinimisedOrOptionallyUnfocused) {
  struct Case {
    const char* what;
    bool onFocusLoss;
    Uint8 pause, resume;
    bool pauses;
  };
  const Case cases[] = {
      {"minimised", false, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, true},
      {"hidden", false, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN, true},
      {"unfocused, as asked", true, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, true},
      {"unfocused, by default", false, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
       false},
  };
  for (const Case& c : cases) {
    host::Settings settings;
    settings.pauseOnFocusLoss = c.onFocusLoss;
    // Settings are given without a file path, as these cases change nothing that has to be kept.
    Open("", {}, {settings, {}});
    host::Yield();
    host::SpeakerQueueTone(440, 150.0);
    const int64_t runBefore = backend_->NowNs();
    const int64_t dayBefore = backend_->DayNs();
    const auto wallBefore = std::chrono::steady_clock::now();
    const double cpuBefore = static_cast<double>(std::clock());
    WindowEvent(c.pause);
    // Yield does not return while the window is paused, so the event that wakes it must come from
    // a second thread; SDL_PushEvent may be called from there. The lambda refers to this round's
    // case, which the join below keeps alive long enough.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      WindowEvent(c.resume);
    });
    host::Yield();
    // These readings come before the join. In the case that does not pause, Yield returns early,
    // and waiting for the thread first would add the rest of its 400 ms to them.
    const int64_t ranNs = backend_->NowNs() - runBefore;
    const int64_t dayMovedNs = backend_->DayNs() - dayBefore;
    const double cpuSeconds = (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const int queued = host::SpeakerQueueLength();
    later.join();
    if (c.pauses) {
      EXPECT_GE(std::chrono::steady_clock::now() - wallBefore, std::chrono::milliseconds(400))
          << c.what;
      EXPECT_LT(ranNs, 100'000'000) << c.what << ": the game's time stood still";
      EXPECT_LT(dayMovedNs, 100'000'000) << c.what << ": so did its time of day";
      // The tone lasts 150 ms and the pause at least 400, so it would be gone by now if sound had
      // run on.
      EXPECT_EQ(queued, 1) << c.what << ": the tone waits to be played out";
      EXPECT_LT(cpuSeconds, 0.1) << c.what << ": paused, the program sleeps";
    } else {
      // Less than 300 ms means that Yield came back before the resume event, which is sent only
      // after 400.
      EXPECT_LT(ranNs, 300'000'000) << c.what << ": the game runs on";
    }
    // Played out after the pause.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (host::SpeakerQueueLength() > 0 && std::chrono::steady_clock::now() < end) host::Yield();
    EXPECT_EQ(host::SpeakerQueueLength(), 0) << c.what;
    host::SetActiveBackend(nullptr);
    backend_.reset();
    // Empties the queue so that nothing pushed for this case reaches the next one's window.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

// A controller made by SDL itself, plugged into an open window.
class HostWindowPad : public HostWindow {
 protected:
  void SetUp() override {
    HostWindow::SetUp();
    // The dummy video driver's window never has the keyboard, and SDL
    // leaves out controller events for a window without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Asked here and not in a constructor, where a virtual call would not yet reach the derived
    // fixture's answer.
    if (PluggedBeforeStart()) Plug();
    Open("", {}, {Stored(), {}});
    host::Yield();  // the first picture: the window looks for controllers
    if (!PluggedBeforeStart()) Plug();
    host::Yield();  // plugged in
  }
  // Attaches a virtual controller and opens it, since button and axis values can be set only on an
  // opened joystick. SDL counts the starts of a subsystem, so one begun here is ended once in
  // TearDown without regard to the window's own use.
  void Plug() {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
      joystickInit_ = true;
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    // One bit for each button or axis present: 15 buttons, up to the d-pad's right, make the mask
    // 0x7FFF, and six axes make 0x3F.
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.name = "test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index_)) << "SDL maps a virtual controller itself";
    pad_ = SDL_JoystickOpen(index_);
    ASSERT_TRUE(pad_) << SDL_GetError();
  }
  // Unplugging comes first because it yields, and the host needs its backend to notice the loss.
  // The base TearDown, which destroys the backend, comes last.
  void TearDown() override {
    Unplug();
    if (pad_) SDL_JoystickClose(pad_);
    if (joystickInit_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
    HostWindow::TearDown();
  }
  // Setting a button changes only the virtual device's state; SDL makes an event of it when the
  // host next polls. Hence a Yield after each change: a press and release set before a single
  // Yield would leave nothing to notice.
  void Button(int button, bool down) {
    SDL_JoystickSetVirtualButton(pad_, button, down ? 1 : 0);
    host::Yield();
  }
  void Press(int button) {
    Button(button, true);
    Button(button, false);
  }
  void Axis(int axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(pad_, axis, value);
    host::Yield();
  }
  void Unplug() {
    // A test may already have unplugged the controller itself, and TearDown's call then does
    // nothing.
    if (index_ < 0) return;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;
    host::Yield();
  }

  // The settings file the window starts with.
  virtual host::Settings Stored() const { return {}; }
  // Plugged in before the window opens (the test's own joystick subsystem
  // holds it until then).
  virtual bool PluggedBeforeStart() const { return false; }

  // True only if Plug started the joystick subsystem, so that TearDown ends no start but its own.
  bool joystickInit_ = false;
  int index_ = -1;
  SDL_Joystick* pad_ = nullptr;
};

// The same, plugged in before the start.
class HostWindowPadPluggedEarly : public HostWindowPad {
 protected:
  bool PluggedBeforeStart() const override { return true; }
};

TEST_F(HostWindowPadPluggedEarly, IsFoundOnceTheFirstPictureIsUp) {
  host::SetKeyInterrupt(RecordScanByte);
  Press(SDL_CONTROLLER_BUTTON_A);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  // The stick is still held down here, so 0xE0 0x50 has no release after it.
  EXPECT_EQ(received, (std::vector<uint8_t>{0x1C, 0x9C, 0xE0, 0x50}));
}

// The same, with the mapping and dead zone changed in the settings file.
class HostWindowRemappedPad : public HostWindowPad {
 protected:
  host::Settings Stored() const override {
    host::Settings s;
    std::vector<std::string> problems;
    // Changes two buttons and the dead zone. The check on problems below catches a misspelt line,
    // which would otherwise show only as wrong keys in the test.
    host::ParseSettings("[controller]\nx = SPACE\nb = none\ndead-zone = 5\n", s, problems);
    EXPECT_TRUE(problems.empty());
    return s;
  }
};

TEST_F(HostWindowRemappedPad, SendsTheKeysTheSettingsFileGivesIt) {
  host::SetKeyInterrupt(RecordScanByte);
  Press(SDL_CONTROLLER_BUTTON_X);
  Press(SDL_CONTROLLER_BUTTON_B);
  // 5 per cent of 32767 is about 1638, so 3000 counts as a push. With the default settings the
  // same distance, about 9 per cent, is ignored.
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 3000);  // past a dead zone of 5 per cent
  EXPECT_EQ(received, (std::vector<uint8_t>{0x39, 0xB9, 0xE0, 0x50}));
}

TEST_F(HostWindowPad, SendsTheKeysItsButtonsAndStickStandFor) {
  host::SetKeyInterrupt(RecordScanByte);
  Press(SDL_CONTROLLER_BUTTON_X);
  Press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -3000);  // in the dead zone
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  Button(SDL_CONTROLLER_BUTTON_A, true);
  // Left and Enter are both down at this point, and their releases must come although no button or
  // stick has moved back.
  Unplug();                                              // with keys held: they go up
  EXPECT_EQ(received, (std::vector<uint8_t>{0x34, 0xB4,  // X: the mine's "."
                                            0x4A, 0xCA,  // keypad minus
                                            0xE0, 0x4B,  // the stick: left
                                            0x1C,        // A: Enter
                                            0xE0, 0xCB, 0x9C}));
}

TEST_F(HostWindowPad, TheFirstControllerUsedDrivesUntilItIsUnplugged) {
  host::SetKeyInterrupt(RecordScanByte);
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.button_mask = (1u << desc.nbuttons) - 1;
  const int secondIndex = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(secondIndex, 0) << SDL_GetError();
  SDL_Joystick* second = SDL_JoystickOpen(secondIndex);
  // Lets the host see the second controller arrive before either of them is used.
  host::Yield();
  auto pressSecond = [&](int button) {
    SDL_JoystickSetVirtualButton(second, button, 1);
    host::Yield();
    SDL_JoystickSetVirtualButton(second, button, 0);
    host::Yield();
  };
  Press(SDL_CONTROLLER_BUTTON_B);        // the first one used: it drives
  pressSecond(SDL_CONTROLLER_BUTTON_A);  // ignored
  Unplug();
  pressSecond(SDL_CONTROLLER_BUTTON_A);  // now the second one drives
  SDL_JoystickDetachVirtual(secondIndex);
  host::Yield();
  SDL_JoystickClose(second);
  // B gives 0x01 and 0x81. The second controller pressed A twice, yet 0x1C 0x9C stands here once:
  // the press made while the first one was still plugged in was dropped.
  EXPECT_EQ(received, (std::vector<uint8_t>{0x01, 0x81, 0x1C, 0x9C}));
}

// A controller brings no SDL text event, so the host itself has to supply the character that goes
// with each key. No key interrupt is installed here, as in the other tests that read the system
// buffer.
TEST_F(HostWindowPad, TypesIntoTheSystemBufferLikeItsKeys) {
  for (int button : {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START,
                     SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_DPAD_UP})
    Press(button);
  struct Expect {
    uint8_t character, scanCode;
  };
  const Expect expected[] = {{'y', 0x15}, {13, 0x1C}, {9, 0x0F}};
  for (const Expect& e : expected) {
    host::BufferedKey key{};
    ASSERT_TRUE(host::KeyBufferPop(key));
    EXPECT_EQ(key.character, e.character);
    EXPECT_EQ(key.scanCode, e.scanCode);
  }
}

// With no keyboard: the left trigger held makes the d-pad and the stick
// spell, typing into the system buffer and sending no arrows; the right
// trigger answers N.
TEST_F(HostWindowPad, SpellsWithTheLeftTriggerHeldAndAnswersNWithTheRight) {
  Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  Press(SDL_CONTROLLER_BUTTON_DPAD_UP);     // A
  Press(SDL_CONTROLLER_BUTTON_DPAD_UP);     // turned to B
  Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // kept
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);  // the stick: B again
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);  // taken back
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  // A trigger is let go of with the lowest value, -32768, where a stick returns to 0.
  Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  Press(SDL_CONTROLLER_BUTTON_DPAD_UP);  // the trigger let go: an arrow again
  struct Expect {
    uint8_t character, scanCode;
  };
  // Turning a letter takes the old one back first, so going from A to B gives 'A', a backspace and
  // 'B'. Keeping it adds no entry; the next push up starts a new letter at B, and the push left
  // sends the backspace that removes it. Letting go of the left trigger adds nothing either.
  const Expect expected[] = {{'A', 0x1E}, {8, 0x0E},   {'B', 0x30}, {'B', 0x30},
                             {8, 0x0E},   {'n', 0x31}, {0xE0, 0x48}};
  for (const Expect& e : expected) {
    host::BufferedKey key{};
    ASSERT_TRUE(host::KeyBufferPop(key)) << "missing: " << int(e.scanCode);
    EXPECT_EQ(key.character, e.character);
    EXPECT_EQ(key.scanCode, e.scanCode);
  }
  host::BufferedKey extra{};
  EXPECT_FALSE(host::KeyBufferPop(extra)) << "more: " << int(extra.scanCode);
}

// ---- The whole program in a real X11 window --------------------------------

bool HaveXvfb() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// The X and D-Bus libraries keep a few allocations to the end on purpose; a
// leak report about them would turn the exit status into a failure.
std::string Xvfb(const std::string& command) {
  // The variables in front apply to this one command, so they override what the tests have set in
  // their own process. With -a xvfb-run looks for a free display number, which keeps it clear of
  // other X servers.
  return "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
         "xvfb-run -a -s '-screen 0 1280x1024x24' " +
         command;
}

using test_png::Pixels;

Pixels ReadPng(const fs::path& path) { return test_png::ReadRgb(path); }

// A program ended by a signal gives -1, which no normal exit status can equal.
int Status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

TEST(HostWindowXvfb, ShowsTheSameStillScreensAsTheHeadlessHost) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path dir = game_test::TempFolder("window_smoke_" + std::to_string(getpid()));
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  // The title, then three times up and Enter: the help screen, reached by
  // keys arriving in real time.
  for (const std::string host : {"window", "headless"}) {
    // Both scripts are alike except for the names of the pictures. Enter comes at 1000 + 3 * 150 =
    // 1450 ms, which leaves the help screen about two and a half seconds before its shot at 4000.
    game_test::WriteText(dir / (host + ".script"),
                         "800 shot " + (dir / (host + "-menu.png")).string() +
                             "\n1000 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap ENTER\n"
                             "4000 shot " +
                             (dir / (host + "-help.png")).string() + "\n+100 end\n");
  }
  const std::string window =
      Xvfb("'" + exe + "' --data '" + data + "' --script '" + (dir / "window.script").string() +
           "' --present-log '" + (dir / "presents.txt").string() + "' 2> '" +
           (dir / "stderr.txt").string() + "'");
  const std::string headless = "'" + exe + "' --headless --data '" + data + "' --script '" +
                               (dir / "headless.script").string() + "'";
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Status(std::system(window.c_str())), 0) << game_test::ReadText(dir / "stderr.txt");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The script ends 100 ms after the shot at 4000 ms, so a shorter run would mean that it did not
  // keep to real time.
  EXPECT_GE(seconds, 4.1) << "the script runs in real time";
  ASSERT_EQ(Status(std::system(headless.c_str())), 0);
  for (const std::string screen : {"menu", "help"}) {
    const Pixels a = ReadPng(dir / ("window-" + screen + ".png"));
    const Pixels b = ReadPng(dir / ("headless-" + screen + ".png"));
    ASSERT_TRUE(a.ok && b.ok) << screen;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Compared inside EXPECT_TRUE, so a difference does not print every byte of both pictures.
    EXPECT_TRUE(a.rgb == b.rgb) << "the window run's " << screen
                                << " differs from the headless one";
  }
  EXPECT_NE(game_test::ReadText(dir / "presents.txt").find(" 1\n"), std::string::npos)
      << "the window showed a picture";
}

TEST(HostWindowXvfb, EndsQuietlyWithStatusZeroWhenAskedToClose) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path dir = game_test::TempFolder("window_close_" + std::to_string(getpid()));
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  // The window manager's close and a terminal's TERM both reach SDL as a
  // quit request.
  ASSERT_EQ(Status(std::system(Xvfb("sh '" GRIMBLE_REALTIME_DIR "/close_window.sh' '" + exe +
                                    "' '" + data + "' '" + (dir / "stderr.txt").string() + "' '" +
                                    (dir / "status.txt").string() + "'")
                                   .c_str())),
            0);
  EXPECT_EQ(game_test::ReadText(dir / "status.txt"), "0\n");
  // With the game's stderr sent to this file, a single warning while closing would fail the test.
  EXPECT_EQ(game_test::ReadText(dir / "stderr.txt"), "");
}

TEST(HostWindowXvfb, ReportsADamagedSettingsLineAndATooLargeScaleInOneLineEachAndPlays) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path dir = game_test::TempFolder("window_settings_" + std::to_string(getpid()));
  const fs::path ini = dir / "config" / "grimblewheel" / "grimblewheel.ini";
  fs::create_directories(ini.parent_path());
  game_test::WriteText(ini, "[window]\nsquare-pixels = no\nscale = two\n");
  game_test::WriteText(dir / "end.script", "300 end\n");
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  // The program is started through env because the shell takes assignments only in front of a
  // command; here the text is already among the arguments of xvfb-run.
  const std::string run =
      Xvfb("env XDG_CONFIG_HOME='" + (dir / "config").string() + "' '" + exe + "' --data '" + data +
           "' --scale 9 --script '" + (dir / "end.script").string() + "' 2> '" +
           (dir / "stderr.txt").string() + "'");
  EXPECT_EQ(Status(std::system(run.c_str())), 0);
  // The damaged line is the file's third, hence ":3:", and does not stop the program. The 9 comes
  // from the command line: at 320 pixels across, 4 times is exactly 1280, while 5 times would need
  // 1600.
  EXPECT_EQ(game_test::ReadText(dir / "stderr.txt"),
            "grimblewheel: " + ini.string() +
                ":3: scale needs a whole number from 0 to 16\n"
                "grimblewheel: scale 9 does not fit the desktop (1280 x 1024); using 4\n");
  EXPECT_EQ(game_test::ReadText(ini), "[window]\nsquare-pixels = no\nscale = two\n")
      << "reading the settings never rewrites them";
}

}  // namespace
