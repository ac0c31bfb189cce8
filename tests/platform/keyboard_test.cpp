/*
 * Drives the keyboard handler that KeyboardOn installs and KeyboardOff removes, on a simulated
 * machine. The tests feed key codes through PressKey and ReleaseKey or a script, then read the
 * handler's table with KeyDown. Handler and machine outlive a single test, so the fixture starts a
 * machine and removes any handler before each test, and undoes both afterwards.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "host/host.h"
#include "host/testing/testing.h"

namespace {

using host::testing::PressKey;
using host::testing::ReleaseKey;
namespace key = platform::key;

// The high byte is the E0h prefix and the low byte the key's own code. 48h is 72, so cursor Up and
// keypad 8 differ only in the prefix.
constexpr uint16_t kCursorUp = 0xE048;
constexpr uint16_t kCursorRight = 0xE04D;
constexpr uint16_t kKeypad8 = 72;

class PlatformKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::testing::StartMachine({}), "");
    platform::KeyboardOff();  // a fresh table whatever a test before left
  }
  void TearDown() override {
    platform::KeyboardOff();
    host::testing::StopMachine();
  }
};

TEST_F(PlatformKeyboard, HoldsSeveralKeysAndSeesEachRelease) {
  platform::KeyboardOn();
  PressKey(kCursorRight);
  PressKey(kCursorUp);
  EXPECT_EQ(platform::KeyDown(key::kRight), 1);
  EXPECT_EQ(platform::KeyDown(key::kUp), 1);
  ReleaseKey(kCursorRight);
  EXPECT_EQ(platform::KeyDown(key::kRight), 0);
  EXPECT_EQ(platform::KeyDown(key::kUp), 1);
}

TEST_F(PlatformKeyboard, CursorBlockSharesEntriesWithTheKeypadAndItsPrefixClearsEntry96) {
  platform::KeyboardOn();
  PressKey(96);  // the key whose entry the E0h prefix byte clears
  PressKey(kKeypad8);
  EXPECT_EQ(platform::KeyDown(96), 1);
  // C8h is 48h with the release bit 80h, so it clears entry 72. E0h read the same way is 60h, or
  // 96, with the release bit, so the prefix clears entry 96.
  ReleaseKey(kCursorUp);  // E0h, C8h
  EXPECT_EQ(platform::KeyDown(key::kUp), 0) << "cursor Up releases what keypad 8 pressed";
  EXPECT_EQ(platform::KeyDown(96), 0);
}

TEST_F(PlatformKeyboard, KeyHeldAcrossRemovalReadsReleasedUntilItRepeats) {
  platform::KeyboardOn();
  PressKey(key::kEnter);
  host::testing::AdvanceMs(100);
  platform::KeyboardOff();
  platform::KeyboardOn();
  EXPECT_EQ(platform::KeyDown(key::kEnter), 0);
  // 100 + 450 = 550 ms after the press, so at least one repeat has reached the new table.
  host::testing::AdvanceMs(450);  // the keyboard's repeat starts 500 ms after the press
  EXPECT_EQ(platform::KeyDown(key::kEnter), 1);
}

TEST_F(PlatformKeyboard, InstallingTwiceNeedsOnlyOneRemoval) {
  platform::KeyboardOn();
  platform::KeyboardOn();
  platform::KeyboardOff();
  PressKey(30);  // A
  EXPECT_EQ(platform::KeyDown(key::kA), 0);
  host::BufferedKey typed{};
  ASSERT_TRUE(host::KeyBufferPop(typed)) << "the system keyboard has the key again";
  EXPECT_EQ(typed.character, 'a');
}

TEST_F(PlatformKeyboard, RemovalRestoresTheLockStatesOfInstallationAndDropsShifts) {
  struct Case {
    uint8_t atInstall, meanwhile, afterRemoval;
  };
  const Case cases[] = {
      {0x00, 0x40 | 0x03, 0x00},         // Caps Lock on meanwhile: off again; shifts dropped
      {0x20 | 0x08, 0x00, 0x20},         // Num Lock kept; Alt held at installation dropped
      {0x70 | 0x80, 0x70 | 0x80, 0x70},  // Insert dropped
  };
  // In each row the expected value is atInstall & 70h: 28h at installation gives 20h, and what was
  // set meanwhile plays no part.
  for (const Case& c : cases) {
    host::BiosKeyFlags() = c.atInstall;
    platform::KeyboardOn();
    host::BiosKeyFlags() = c.meanwhile;
    platform::KeyboardOff();
    EXPECT_EQ(host::BiosKeyFlags(), c.afterRemoval) << int(c.atInstall);
  }
}

TEST_F(PlatformKeyboard, CodesOutsideTheTableReadReleased) {
  platform::KeyboardOn();
  PressKey(1);
  for (int16_t code : {-1, 128, 300}) EXPECT_EQ(platform::KeyDown(code), 0) << code;
}

TEST_F(PlatformKeyboard, PollingWaitsLetTimePassUntilTheKeyChanges) {
  ASSERT_EQ(host::testing::StartMachine({.script = "200 down ENTER\n500 up ENTER\n"}), "");
  // SetUp prepared the machine that this one replaces, so the handler is removed and installed
  // again on the new one.
  platform::KeyboardOff();
  platform::KeyboardOn();
  // RunGame gives -1 when the function returns by itself, and the exit status when the program was
  // ended inside it.
  EXPECT_EQ(host::testing::RunGame([] { platform::WaitKeyPressed(key::kEnter); }), -1);
  EXPECT_NEAR(host::testing::NowMs(), 200.0, 0.001);
  EXPECT_EQ(host::testing::RunGame([] { platform::WaitKeyReleased(key::kEnter); }), -1);
  EXPECT_NEAR(host::testing::NowMs(), 500.0, 0.001);
}

}  // namespace
