/*
 * Checks how gamepad input becomes keyboard key changes, how sound samples are scaled to a volume,
 * and how large a window fits a desktop. The gamepad tests build a Translator from a mapping and a
 * dead zone in per cent, feed it buttons and stick positions, and compare the key changes it
 * appends to the caller's vector, order included. A Translator remembers what is held, so the
 * table-driven tests make a new one for each case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/desktop/window_fit.h"
#include "host/input/gamepad_map.h"
#include "host/machine/volume.h"

namespace {

using host::pad::Input;
using host::pad::KeyChange;
using host::pad::Translator;

TEST(HostGamepad, EachButtonSendsTheKeyItStandsFor) {
  struct Case {
    Input input;
    uint16_t code;
  };
  const Case cases[] = {
      {Input::kA, 0x1C},
      {Input::kB, 0x01},
      {Input::kX, 0x34},
      {Input::kY, 0x15},
      {Input::kBack, 0x0F},
      {Input::kStart, 0x1C},
      {Input::kLeftShoulder, 0x4A},
      {Input::kRightShoulder, 0x4E},
      {Input::kUp, 0xE048},
      {Input::kDown, 0xE050},
      {Input::kLeft, 0xE04B},
      {Input::kRight, 0xE04D},
      {Input::kRightTrigger, 0x31},  // N
  };
  for (const Case& c : cases) {
    Translator pad(host::pad::DefaultMapping(), 25);
    std::vector<KeyChange> changes;
    pad.Button(c.input, true, changes);
    pad.Button(c.input, true, changes);  // no second press while held
    pad.Button(c.input, false, changes);
    EXPECT_EQ(changes, (std::vector<KeyChange>{{c.code, true}, {c.code, false}}))
        << host::pad::InputName(c.input);
  }
}

// The dead zone applies to each axis by itself. {-8000, 8000} lies about 11300 from the centre,
// yet it presses nothing, because neither axis alone passes 25 per cent of 32768 = 8192; -8200
// does.
TEST(HostGamepad, TheStickSteersOnlyPastItsDeadZone) {
  struct Case {
    int x, y;
    std::vector<uint16_t> held;
  };
  const Case cases[] = {
      {0, 0, {}},
      {-8000, 8000, {}},  // inside 25 per cent
      {-8200, 0, {0xE04B}},
      {32767, 0, {0xE04D}},
      {0, -32768, {0xE048}},  // up is negative
      {0, 20000, {0xE050}},
      {20000, -20000, {0xE048, 0xE04D}},  // accelerate while turning
  };
  for (const Case& c : cases) {
    Translator pad(host::pad::DefaultMapping(), 25);
    std::vector<KeyChange> changes;
    pad.Stick(c.x, c.y, changes);
    std::vector<uint16_t> held;
    // A stick that starts at rest can only press keys. The vertical key comes before the
    // horizontal one, so {20000, -20000} must give Up and then Right.
    for (const KeyChange& k : changes) {
      EXPECT_TRUE(k.down);
      held.push_back(k.code);
    }
    EXPECT_EQ(held, c.held) << c.x << "," << c.y;
  }
}

// Several inputs may hold one key: it goes down with the first and comes up with the last. A and
// Start together therefore press and release Enter once, and ReleaseAll lets go of 0x1C before
// 0xE048 although Up went down first.
TEST(HostGamepad, StickAndDpadHoldTheSameKeyUntilBothLetGo) {
  Translator pad(host::pad::DefaultMapping(), 25);
  std::vector<KeyChange> changes;
  pad.Stick(0, -30000, changes);          // up
  pad.Button(Input::kUp, true, changes);  // and the d-pad's up
  pad.Stick(0, 0, changes);               // the stick goes back
  EXPECT_EQ(changes, (std::vector<KeyChange>{{0xE048, true}})) << "still held by the d-pad";
  pad.Button(Input::kA, true, changes);
  pad.Button(Input::kStart, true, changes);  // Enter too
  pad.ReleaseAll(changes);
  EXPECT_EQ(changes,
            (std::vector<KeyChange>{{0xE048, true}, {0x1C, true}, {0x1C, false}, {0xE048, false}}));
  EXPECT_FALSE(pad.AnyHeld());
}

TEST(HostGamepad, AChangedMappingSendsTheNewKeysAndNoneSendsNothing) {
  // The mapping is indexed by input, and code 0 stands for no key, so kY adds no change. The stick
  // goes through the same table: pushed left, it sends whatever kLeft is mapped to.
  host::pad::Mapping mapping = host::pad::DefaultMapping();
  mapping[static_cast<int>(Input::kX)] = 0x39;  // space
  mapping[static_cast<int>(Input::kY)] = 0;
  mapping[static_cast<int>(Input::kLeft)] = 0x1E;  // A
  Translator pad(mapping, 0);
  std::vector<KeyChange> changes;
  pad.Button(Input::kX, true, changes);
  pad.Button(Input::kY, true, changes);
  pad.Stick(-1, 0, changes);  // no dead zone: any push
  EXPECT_EQ(changes, (std::vector<KeyChange>{{0x39, true}, {0x1E, true}}));
}

TEST(HostGamepad, InputsAreNamedForTheSettingsFile) {
  // Each name must lead back to its own input, so two inputs sharing one name would fail here.
  for (int i = 0; i < host::pad::kInputCount; ++i) {
    const auto input = static_cast<Input>(i);
    EXPECT_EQ(host::pad::InputByName(host::pad::InputName(input)), input);
  }
  EXPECT_FALSE(host::pad::InputByName("A").has_value()) << "names are lower case";
}

TEST(HostVolume, ScalesSamplesAndLeavesThemAloneAtFullVolume) {
  const std::vector<int16_t> original = {0, 1000, -1000, 32767, -32768, 3};
  struct Case {
    int percent;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {100, original},
      {50, {0, 500, -500, 16383, -16384, 1}},
      {0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The scaling is done in place, so each case starts from a fresh copy. Fractions are dropped:
    // half of 32767 is 16383.5 and gives 16383, and 3 gives 1.
    std::vector<int16_t> samples = original;
    host::ApplyVolume(samples.data(), static_cast<int>(samples.size()), c.percent);
    EXPECT_EQ(samples, c.expected) << c.percent;
  }
}

TEST(HostWindowFit, ScaleIsTheLargestWholeMultipleThatFitsWithTheTitleBar) {
  struct Case {
    int w, h, pictureHeight, expected;
  };
  // Beside the picture, 48 rows are set aside. At 3840x2160 a scale of 9 would need 9 * 240 + 48 =
  // 2208 rows, so the answer is 8. At 100x100 not even the plain picture fits, and the answer is
  // still 1.
  const Case cases[] = {
      {1280, 1024, 240, 4},  // 960 + 48 <= 1024
      {1920, 1080, 240, 4},  // 1008 <= 1080; 5 needs 1248
      {3840, 2160, 240, 8},  // 1968 <= 2160
      {1280, 1007, 240, 3},  // one row short of 4
      {1280, 1024, 200, 4},  // square pixels: 1280 wide is the limit
      {640, 400, 240, 1},    // a tiny desktop still gets a window
      {100, 100, 240, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::window_fit::LargestScale(c.w, c.h, 320, c.pictureHeight), c.expected)
        << c.w << "x" << c.h;
}

TEST(HostWindowFit, FillsAScreenWithNoRoomForTwiceThePicture) {
  struct Case {
    int w, h;
    bool fills;
  };
  // 240 rows are the 4:3 picture's; the title bar needs its own room.
  const Case cases[] = {{640, 480, true},  {480, 320, true},    {800, 480, true},
                        {800, 600, false}, {1280, 1024, false}, {640, 528, false}};
  // Twice the picture with its title bar takes 640x528, so a screen of just that size is not
  // filled. 800x480 is wide enough but 48 rows too low, so it is.
  for (const Case& c : cases)
    EXPECT_EQ(host::window_fit::FillsTheScreen(c.w, c.h, 320, 240), c.fills) << c.w << "x" << c.h;
}

}  // namespace
