/*
 * Checks the path of a key event from the window through host::Keyboard to the emulated machine.
 * KeyDown and KeyUp either keep a key for the window or send its scan bytes on, and the fixture's
 * handler records those bytes in a shared vector for comparison. The last test takes the handler
 * away, so that keys end up in the machine's key buffer instead.
 */
#include "host/input/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "host/testing/testing.h"

namespace {

using host::keymap::WindowKey;

// The handler is a plain function with no object of its own, so the bytes it gets have to go into
// a variable at file level.
std::vector<uint8_t> received;
void RecordScanByte(uint8_t byte) { received.push_back(byte); }

// The machine is started before the handler is set, and the handler is taken away afterwards so
// that it does not outlast its test.
class HostKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::testing::StartMachine({}), "");
    received.clear();
    host::SetKeyInterrupt(RecordScanByte);
  }
  void TearDown() override { host::SetKeyInterrupt(nullptr); }
};

// The keypad code wraps round the key's own: it goes down first and comes up last. For minus that
// is 4A 0C, then 8C CA, each release being the code with 0x80 added.
TEST_F(HostKeyboard, MainRowMinusAndEqualsAlsoSendTheKeypadKeys) {
  host::Keyboard keyboard(false);
  keyboard.KeyDown(0x0C, {}, false);
  keyboard.KeyUp(0x0C);
  keyboard.KeyDown(0x0D, {}, false);
  keyboard.KeyUp(0x0D);
  EXPECT_EQ(received, (std::vector<uint8_t>{0x4A, 0x0C, 0x8C, 0xCA, 0x4E, 0x0D, 0x8D, 0xCE}));
}

TEST_F(HostKeyboard, KeepsItsOwnKeysAndTheirReleasesFromTheGame) {
  struct Case {
    uint16_t code;
    bool alt;
    WindowKey expected;
  };
  const Case cases[] = {
      {0x57, false, WindowKey::kToggleFullscreen},   // F11
      {0x1C, true, WindowKey::kToggleFullscreen},    // Alt+Enter
      {0xE01C, true, WindowKey::kToggleFullscreen},  // Alt+keypad Enter
      {0x58, false, WindowKey::kScreenshot},         // F12
      {0x43, false, WindowKey::kVolumeDown},         // F9
      {0x44, false, WindowKey::kVolumeUp},           // F10
  };
  // KeyUp gets no modifiers, so the keyboard has to remember that it kept the press. Otherwise
  // letting go of Alt before Enter would send the game a release, 0x9C, without a press. A repeat
  // gives kNone, so holding F11 toggles only once.
  for (const Case& c : cases) {
    host::Keyboard keyboard(false);
    EXPECT_EQ(keyboard.KeyDown(c.code, {.alt = c.alt}, false), c.expected) << c.code;
    EXPECT_EQ(keyboard.KeyDown(c.code, {.alt = c.alt}, true), WindowKey::kNone)
        << "a repeat " << c.code;
    keyboard.KeyUp(c.code);  // Alt may already be up
  }
  EXPECT_TRUE(received.empty());
  host::Keyboard keyboard(false);
  EXPECT_EQ(keyboard.KeyDown(0x1C, {}, false), WindowKey::kNone) << "Enter alone is the game's";
  EXPECT_EQ(received, (std::vector<uint8_t>{0x1C}));
}

TEST_F(HostKeyboard, DropsTheHostsRepeatWhenTheMachineRepeatsItself) {
  for (bool machineRepeats : {false, true}) {
    received.clear();
    host::Keyboard keyboard(machineRepeats);
    keyboard.KeyDown(0xE048, {}, false);
    keyboard.KeyDown(0xE048, {}, true);
    const std::vector<uint8_t> once = {0xE0, 0x48};
    const std::vector<uint8_t> twice = {0xE0, 0x48, 0xE0, 0x48};
    // No machine time passes here, so the machine's own repeats cannot add to the bytes.
    EXPECT_EQ(received, machineRepeats ? once : twice);
    keyboard.ReleaseAll();
  }
}

TEST_F(HostKeyboard, LettingGoOfTheFocusReleasesEveryHeldKeyOnce) {
  host::Keyboard keyboard(false);
  keyboard.KeyDown(0xE048, {}, false);
  keyboard.KeyDown(0x39, {}, false);
  keyboard.KeyUp(0x39);
  // Only the releases count from here on. Space is already up and must not be released again; Up
  // gives E0 and 0x48 + 0x80 = C8.
  received.clear();
  keyboard.ReleaseAll();
  EXPECT_EQ(received, (std::vector<uint8_t>{0xE0, 0xC8}));
  keyboard.KeyUp(0xE048);
  EXPECT_EQ(received.size(), 2u) << "the late release is not sent again";
}

TEST_F(HostKeyboard, TypedCharactersGoToTheBufferWithTheKeysScanCode) {
  host::SetKeyInterrupt(nullptr);
  host::Keyboard keyboard(false);
  // This press makes no buffer entry by itself. Text brings the character and pairs it with the
  // scan code of the key pressed before, while the two UTF-8 bytes of the accented letter add
  // nothing.
  keyboard.KeyDown(0x2C, {}, false);  // Z, typed as 'Z' with Shift
  keyboard.Text("Z\xC3\xA9");         // and a character the game cannot show
  keyboard.KeyDown(0x1C, {}, false);  // Enter types its own character
  host::BufferedKey key;
  ASSERT_TRUE(host::KeyBufferPop(key));
  EXPECT_EQ(key.character, 'Z');
  EXPECT_EQ(key.scanCode, 0x2C);
  ASSERT_TRUE(host::KeyBufferPop(key));
  EXPECT_EQ(key.character, 13);
  EXPECT_EQ(key.scanCode, 0x1C);
  EXPECT_FALSE(host::KeyBufferPop(key));
}

}  // namespace
