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
#include <vector>

#include "game_run.h"
#include "host/host.h"
#include "host/machine.h"
#include "host/options.h"
#include "host/run.h"
#include "host/script.h"
#include "host/testing.h"
#include "png_pixels.h"

namespace {

namespace fs = std::filesystem;

// The bytes passed to the key interrupt, in order. The handler gets nothing but the byte, so it
// collects them in this global, which SetUp empties.
std::vector<uint8_t> received;
void RecordScanByte(uint8_t byte) { received.push_back(byte); }

// Gives each test a window backend of its own. The tests put events into SDL's queue, and the next
// host::Yield lets the backend fetch them and pass them on, as scan bytes to the key interrupt if
// one is set, or as characters to the key buffer.
class HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes away a machine that an earlier test may have left running before the window host takes
    // its place.
    host::testing::StopMachine();
    if (const char* driver = getenv("SDL_VIDEODRIVER")) savedDriver_ = driver;
    // SDL reads the driver names from the environment when it starts its video and audio, so they
    // must be set before Open. The final 1 replaces an existing value; the 0 for audio keeps one.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    host::machine::Reset();
    received.clear();
  }
  void TearDown() override {
    // The order matters: the active backend is a bare pointer to the object backend_ owns, so it
    // is cleared before that object is destroyed.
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
  void Open(const std::string& scriptText = "") {
    host::Options options;
    host::Script script;
    std::string error;
    // An empty text means no script: the player is then made inactive and the pushed events alone
    // drive the window.
    if (!scriptText.empty()) {
      ASSERT_TRUE(host::ParseScript(scriptText, script, error)) << error;
      options.scriptFile = "test.script";
    }
    backend_ = host::MakeWindowBackend(
        options, host::ScriptPlayer(std::move(script), !scriptText.empty()), error);
    ASSERT_TRUE(backend_) << error;
    // Only the pointer is handed over; backend_ stays the owner until TearDown.
    host::SetActiveBackend(backend_.get());
  }

  // Fills in the fields of a real keyboard event. The modifiers travel in the event itself, so a
  // test can give Alt or Num Lock for a single key without pressing it. SDL copies the event into
  // its queue, so the local variable may go away.
  static void Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  // Both events are queued before the next Yield, so the backend sees press and release in one go.
  static void Tap(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    Key(SDL_KEYDOWN, scancode, mod);
    Key(SDL_KEYUP, scancode, mod);
  }
  // SDL reports typed characters apart from the keys, in an event that follows the key press.
  // Tests that need a character therefore push this between the press and the release.
  static void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }

  std::unique_ptr<host::Backend> backend_;
  // Empty when the variable was not set, in which case TearDown removes it instead of restoring
  // it.
  std::string savedDriver_;
};

TEST_F(HostWindow, SendsTheGameSetOneBytesWithPrefixesReleasesAndKeypadStandIns) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  Tap(SDL_SCANCODE_UP);
  Tap(SDL_SCANCODE_KP_8);
  Tap(SDL_SCANCODE_MINUS);
  Tap(SDL_SCANCODE_EQUALS);
  Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, KMOD_NONE, true);  // the keyboard's repeat
  Key(SDL_KEYUP, SDL_SCANCODE_RIGHT);
  host::Yield();
  // A release is the press code with 80h added: 48h becomes C8h, and the prefix is sent again
  // before it. For minus and equals the keypad's code encloses the key's own: it goes down first
  // and comes up last. The repeat of cursor Right sends the press again without a release between.
  EXPECT_EQ(received, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8,  // cursor Up
                                            0x48, 0xC8,              // keypad 8
                                            0x4A, 0x0C, 0x8C, 0xCA,  // minus, also keypad minus
                                            0x4E, 0x0D, 0x8D, 0xCE,  // equals, also keypad plus
                                            0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD}));
}

TEST_F(HostWindow, KeepsAltEnterAndF11FromTheGame) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  // Press and release of Enter both vanish while Alt is held, so the game is not left with a
  // release for a key it never saw go down.
  Tap(SDL_SCANCODE_RETURN, KMOD_LALT);
  Key(SDL_KEYUP, SDL_SCANCODE_LALT);
  Tap(SDL_SCANCODE_F11);
  Tap(SDL_SCANCODE_RETURN);
  host::Yield();
  EXPECT_EQ(received, (std::vector<uint8_t>{0x38, 0xB8, 0x1C, 0x9C}))
      << "only Alt itself and the plain Enter reach the game";
}

TEST_F(HostWindow, SavesTheScreenPageAsPngOnF12) {
  // The process id in the name keeps test runs at the same time out of each other's folders.
  const fs::path dir = game_test::TempFolder("window_f12_" + std::to_string(getpid()));
  const fs::path before = fs::current_path();
  // The shot is written to the current folder, so the test moves into an empty one, where the shot
  // is the only file.
  fs::current_path(dir);
  Open();
  host::ScreenPage()[5] = 9;
  ::testing::internal::CaptureStdout();
  Tap(SDL_SCANCODE_F12);
  host::Yield();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Moves back before the first ASSERT, since a failing one leaves the test at once and later
  // tests would run in the wrong folder.
  fs::current_path(before);
  std::vector<fs::path> shots;
  for (const auto& entry : fs::directory_iterator(dir)) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].extension(), ".png");
  EXPECT_NE(printed.find(shots[0].string()), std::string::npos) << printed;
  // Reading the header is enough to learn the size, so the pixels are never decoded;
  // png_image_free releases what the opened reader holds.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shots[0].c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  png_image_free(&image);
}

TEST_F(HostWindow, TypesTheLayoutsCharactersIntoTheSystemBuffer) {
  Open();
  // A French layout: the key in the place of Q types "a".
  Key(SDL_KEYDOWN, SDL_SCANCODE_Q);
  Text("a");
  Key(SDL_KEYUP, SDL_SCANCODE_Q);
  Tap(SDL_SCANCODE_RETURN);
  Tap(SDL_SCANCODE_ESCAPE);
  Tap(SDL_SCANCODE_BACKSPACE);
  // This key leaves no entry at all, not even one with character 0: in the expected list Backspace
  // is followed directly by cursor Left.
  Key(SDL_KEYDOWN, SDL_SCANCODE_2);
  Text("\xC3\xA9");  // e acute: not a character of the game
  Key(SDL_KEYUP, SDL_SCANCODE_2);
  Tap(SDL_SCANCODE_LEFT);  // the grey cursor block: E0h
  Tap(SDL_SCANCODE_TAB);
  Tap(SDL_SCANCODE_F1);      // types nothing: character 0
  Tap(SDL_SCANCODE_LSHIFT);  // only a flag
  // With Num Lock on, keypad 8 enters the character '8' with scan code 48h. Without it, the same
  // key enters character 0 with the same scan code.
  Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8, KMOD_NUM);
  Text("8");
  Key(SDL_KEYUP, SDL_SCANCODE_KP_8, KMOD_NUM);
  Tap(SDL_SCANCODE_KP_8);  // Num Lock off: an arrow
  host::Yield();
  struct Expect {
    uint8_t character, scanCode;
  };
  const Expect expected[] = {{'a', 0x10}, {13, 0x1C}, {27, 0x01},  {8, 0x0E}, {0xE0, 0x4B},
                             {9, 0x0F},   {0, 0x3B},  {'8', 0x48}, {0, 0x48}};
  for (const Expect& e : expected) {
    host::BufferedKey key{};
    ASSERT_TRUE(host::KeyBufferPop(key));
    EXPECT_EQ(key.character, e.character);
    EXPECT_EQ(key.scanCode, e.scanCode);
  }
  host::BufferedKey key{};
  // Nothing may be left over, which shows that Shift and the accented letter added no entry.
  EXPECT_FALSE(host::KeyBufferPop(key));
}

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
  // Both releases come from the loss of focus: A first with 9Eh, then Left with E0h CBh, although
  // Left was pressed first. The real release of Left that follows adds no bytes.
  EXPECT_EQ(received, (std::vector<uint8_t>{0xE0, 0x4B, 0x1E, 0x9E, 0xE0, 0xCB}));
}

TEST_F(HostWindow, EndsTheProgramWithStatusZeroWhenTheWindowCloses) {
  Open();
  // Two ways to close: SDL's general quit request and the close event of the window. For SDL_QUIT
  // the window field set below has no meaning.
  for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
    SDL_Event e{};
    e.type = type;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    EXPECT_EQ(host::testing::RunGame([] {
                // The loop never ends by itself, so a status of 0 can only come from Yield ending
                // the program.
                for (;;) host::Yield();
              }),
              0);
  }
}

TEST_F(HostWindow, SeesEveryRetraceWhilePollingAndSleepsBetween) {
  Open();
  // std::clock counts the processor time of this process, not the time that passes, so sleeping
  // adds next to nothing to it.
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
  // A loop that spins would use close to the full second that the test lasts.
  EXPECT_LT(cpuSeconds, 0.25) << "a waiting loop must sleep, not spin";
}

TEST_F(HostWindow, SleepsUntilInputWhenTheGameWaitsOnlyForKeys) {
  Open();
  host::SetKeyInterrupt(RecordScanByte);
  host::Yield();  // the first picture
  const auto begin = std::chrono::steady_clock::now();
  int yields = 0;
  // The loop measures time with the standard clock and asks for neither the retrace nor the time
  // of day, because a game that polls those has to be woken for them.
  while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(500)) {
    host::Yield();
    ++yields;
  }
  // Half a second holds about 35 retraces and 9 clock ticks, so waking for either would go beyond
  // 8.
  EXPECT_LE(yields, 8) << "no wake-ups for a retrace or clock nobody reads";
  Tap(SDL_SCANCODE_A);
  const auto pressed = std::chrono::steady_clock::now();
  // The key events are already queued, so this Yield has to return promptly instead of sleeping
  // on.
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
  // The two clocks are read one after the other and may differ by a second. If midnight falls
  // between them, 23:59:59 against 00:00:00 differs by 86399, which the remainder turns into 0.
  EXPECT_LE(std::abs(shown - system) % 86'399, 1);
  // Readings change only at tick edges: 5 or 6 hundredths at a time.
  int changes = 0;
  host::TimeOfDay last = t;
  const int64_t start = backend_->NowNs();
  while (backend_->NowNs() - start < 300'000'000) {
    host::Yield();
    const host::TimeOfDay now = host::GetTimeOfDay();
    // Works in hundredths within the minute, and the added 6000 covers the change of minute: from
    // 59.97 to 0.02 is 2 - 5997 + 6000 = 5.
    const int step =
        ((now.seconds * 100 + now.hundredths) - (last.seconds * 100 + last.hundredths) + 6000) %
        6000;
    if (step != 0) {
      EXPECT_TRUE(step == 5 || step == 6) << step;
      ++changes;
    }
    last = now;
  }
  // 0.3 seconds hold 0.3 * 18.2 = 5.5 ticks, so 4 to 6 changes are accepted, depending on where in
  // a tick the loop begins.
  EXPECT_NEAR(changes, 5, 1) << "18.2 ticks a second";
}

TEST_F(HostWindow, PlaysQueuedTonesInRealTime) {
  Open();
  const auto begin = std::chrono::steady_clock::now();
  host::SpeakerQueueTone(440, 1.0);
  host::SpeakerQueueTone(880, 40.0);
  EXPECT_EQ(host::SpeakerQueueLength(), 2);
  // Stays negative until the queue is first seen shorter than 2; from then on it holds the time at
  // which the first tone left the queue.
  double started = -1;
  while (host::SpeakerQueueLength() > 0) {
    host::Yield();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (started < 0 && host::SpeakerQueueLength() < 2) started = ms;
    // Puts a limit on the loop, so a queue that stands still fails the test instead of hanging it.
    ASSERT_LT(ms, 1000) << "the queue does not drain";
  }
  EXPECT_LT(started, 60) << "the first tone ends soon after it was queued";
}

TEST_F(HostWindow, FollowsAScriptInRealTimeAndStopsASecondAfterItsLastLine) {
  Open("50 tap A 20\n");
  host::SetKeyInterrupt(RecordScanByte);
  // The game function would run for ever; it is the script that ends the run, with status 0.
  const int status = host::testing::RunGame([] {
    for (;;) host::Yield();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(received, (std::vector<uint8_t>{0x1E, 0x9E}));
  // The last line is at 50 ms and the run goes on for a second after it, so it cannot end before
  // 1050 ms. The upper bound leaves 150 ms for delays of the system.
  EXPECT_GE(backend_->NowNs(), 1'050'000'000);
  EXPECT_LT(backend_->NowNs(), 1'200'000'000);
}

// ---- The whole program in a real X11 window --------------------------------

bool HaveXvfb() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// The X and D-Bus libraries keep a few allocations to the end on purpose; a
// leak report about them would turn the exit status into a failure.
std::string Xvfb(const std::string& command) {
  // The variables in front of the command hold for xvfb-run and for the program it starts. The
  // real X11 driver is chosen here in place of the fixture's dummy one, and -a lets xvfb-run look
  // for a free display number.
  return "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
         "xvfb-run -a -s '-screen 0 1280x1024x24' " +
         command;
}

using test_png::Pixels;

Pixels ReadPng(const fs::path& path) { return test_png::ReadRgb(path); }

// std::system returns a wait status, not an exit code. A command ended by a signal gives -1 here,
// so it cannot be taken for the 0 of success.
int Status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

TEST(HostWindowXvfb, ShowsTheSameStillScreensAsTheHeadlessHost) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path dir = game_test::TempFolder("window_smoke_" + std::to_string(getpid()));
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  // The title, then three times up and Enter: the help screen, reached by
  // keys arriving in real time.
  for (const std::string host : {"window", "headless"}) {
    // Each host gets the same script apart from the names of its shots. A time with a plus counts
    // from the line before, so the keys follow at 1150, 1300 and 1450 ms, and the end comes at
    // 4000 + 100 = 4100 ms.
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
  // The headless run needs no display, so it is started without Xvfb.
  const std::string headless = "'" + exe + "' --headless --data '" + data + "' --script '" +
                               (dir / "headless.script").string() + "'";
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Status(std::system(window.c_str())), 0) << game_test::ReadText(dir / "stderr.txt");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // 4100 ms is the time of the script's last line; starting the X server and the program only adds
  // to it.
  EXPECT_GE(seconds, 4.1) << "the script runs in real time";
  ASSERT_EQ(Status(std::system(headless.c_str())), 0);
  for (const std::string screen : {"menu", "help"}) {
    const Pixels a = ReadPng(dir / ("window-" + screen + ".png"));
    const Pixels b = ReadPng(dir / ("headless-" + screen + ".png"));
    // Checked before the comparison, because two files that could not be opened would both give
    // empty pixels and count as equal.
    ASSERT_TRUE(a.ok && b.ok) << screen;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb) << "the window run's " << screen
                                << " differs from the headless one";
  }
  EXPECT_NE(game_test::ReadText(dir / "presents.txt").find(" 1\n"), std::string::npos)
      << "the window showed a picture";
}

TEST(HostWindowXvfb, EndsQuietlyWithStatusZeroWhenAskedToClose) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  // The script, the program's error output and its exit status all go into this folder.
  const fs::path dir = game_test::TempFolder("window_close_" + std::to_string(getpid()));
  const std::string exe = GRIMBLE_EXE, data = GRIMBLE_DATA_DIR;
  // The window manager's close and a terminal's TERM both reach SDL as a
  // quit request.
  game_test::WriteText(dir / "close.sh",
                       "'" + exe + "' --data '" + data + "' 2> '" + (dir / "stderr.txt").string() +
                           "' &\np=$!\nsleep 2\nkill -TERM $p\nwait $p\necho $? > '" +
                           (dir / "status.txt").string() + "'\n");
  // The shell script starts the program in the background, gives it two seconds, sends TERM and
  // waits for it. The status checked here is that of the script's last command, echo; the
  // program's own status is in the file that echo writes.
  ASSERT_EQ(Status(std::system(Xvfb("sh '" + (dir / "close.sh").string() + "'").c_str())), 0);
  // A program killed by TERM without handling it would leave 143, that is 128 + 15. The line end
  // comes from echo.
  EXPECT_EQ(game_test::ReadText(dir / "status.txt"), "0\n");
  EXPECT_EQ(game_test::ReadText(dir / "stderr.txt"), "");
}

}  // namespace
