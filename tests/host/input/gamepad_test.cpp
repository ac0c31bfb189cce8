/*
 * Feeds button and stick input to a Translator and compares the key changes it appends to the
 * caller's vector. No test clears that vector, so an expectation covers the whole sequence since
 * it was made, order included. A Translator is built from a mapping of inputs to key codes and a
 * dead zone in per cent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/input/gamepad_map.h"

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

TEST(HostGamepad, TheStickSteersOnlyPastItsDeadZone) {
  struct Case {
    int x, y;
    std::vector<uint16_t> held;
  };
  // Full deflection is 32768, so 25 per cent is about 8192: 8000 sends nothing and 8200 sends a
  // key. The diagonal row also fixes the order, the vertical key before the horizontal one.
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
    for (const KeyChange& k : changes) {
      EXPECT_TRUE(k.down);
      held.push_back(k.code);
    }
    EXPECT_EQ(held, c.held) << c.x << "," << c.y;
  }
}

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
  // A and Start both stand for Enter, yet it goes down once and comes up once. The comparison also
  // fixes the order of the releases, Enter before Up.
  EXPECT_EQ(changes,
            (std::vector<KeyChange>{{0xE048, true}, {0x1C, true}, {0x1C, false}, {0xE048, false}}));
  EXPECT_FALSE(pad.AnyHeld());
}

TEST(HostGamepad, AChangedMappingSendsTheNewKeysAndNoneSendsNothing) {
  host::pad::Mapping mapping = host::pad::DefaultMapping();
  mapping[static_cast<int>(Input::kX)] = 0x39;  // space
  mapping[static_cast<int>(Input::kY)] = 0;
  mapping[static_cast<int>(Input::kLeft)] = 0x1E;  // A
  // The stick's directions go through the same mapping as the d-pad, so a push to the left sends
  // the code set for kLeft.
  Translator pad(mapping, 0);
  std::vector<KeyChange> changes;
  pad.Button(Input::kX, true, changes);
  pad.Button(Input::kY, true, changes);
  pad.Stick(-1, 0, changes);  // no dead zone: any push
  EXPECT_EQ(changes, (std::vector<KeyChange>{{0x39, true}, {0x1E, true}}));
}

TEST(HostGamepad, InputsAreNamedForTheSettingsFile) {
  // Names must read back to the same input, so no two inputs can share one.
  for (int i = 0; i < host::pad::kInputCount; ++i) {
    const auto input = static_cast<Input>(i);
    EXPECT_EQ(host::pad::InputByName(host::pad::InputName(input)), input);
  }
  EXPECT_FALSE(host::pad::InputByName("A").has_value()) << "names are lower case";
}

}  // namespace
