/*
 * Checks the music strings the game plays, first as parsed text and then through the player on the
 * test machine. ParseMusic turns a string into pairs of frequency and duration that it hands to a
 * callback, and carries tempo, length and the background flag in a PlayerState from one string to
 * the next. PlaySound queues such entries for the speaker while shell::soundOn is set. The player
 * tests therefore watch the queue length and the machine's clock, which moves when a test advances
 * it or a call waits.
 */
#include "actors/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actors/music_macro.h"
#include "host/host.h"
#include "host/testing/testing.h"
#include "shared/settings.h"

namespace {

using actors::music::ParseMusic;
using actors::music::PlayerState;

// One call of the parser's callback; hz 0 is silence, either a rest or the pause that ends a note.
struct Entry {
  uint32_t hz;
  double ms;
};

void Collect(void* context, uint32_t hz, double ms) {
  static_cast<std::vector<Entry>*>(context)->push_back({hz, ms});
}

std::vector<Entry> Parse(std::string_view text, PlayerState& state) {
  std::vector<Entry> entries;
  const std::string_view error = ParseMusic(text, state, Collect, &entries);
  EXPECT_EQ(error, "") << text;
  return entries;
}

// A slot of 240 / (tempo * length) seconds, 7/8 of it sounding.
std::vector<Entry> Notes(std::vector<uint32_t> hz, double tempo, double length) {
  // At tempo 144 and length 64 the slot is 240000 / 9216 = 26.04 ms: 22.79 ms of tone and 3.26 ms
  // of pause. A rest is one silent entry for the whole slot.
  const double slot = 240000.0 / (tempo * length);
  std::vector<Entry> entries;
  for (uint32_t f : hz) {
    if (f == 0) {
      entries.push_back({0, slot});
    } else {
      entries.push_back({f, slot * 7 / 8});
      entries.push_back({0, slot / 8});
    }
  }
  return entries;
}

void ExpectEntries(const std::vector<Entry>& got, const std::vector<Entry>& want,
                   std::string_view text) {
  ASSERT_EQ(got.size(), want.size()) << text;
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].hz, want[k].hz) << text << " entry " << k;
    EXPECT_NEAR(got[k].ms, want[k].ms, 1e-9) << text << " entry " << k;
  }
}

TEST(ActorsSound, PlaysTheGamesStringsWithTheirTonesAndSlots) {
  struct Case {
    std::string_view text;
    std::vector<uint32_t> hz;
    double tempo;
    double slotMs;  // as the game's sounds are described
  };
  const Case cases[] = {
      {"t400 l64N1 MB", {65}, 144, 26.0},
      {"t4000 l64N1 MB", {65}, 160, 23.4},
      {"t400 l64N1N4 MB", {65, 78}, 144, 26.0},
      {"t400 l64N7N9 MB", {93, 104}, 144, 26.0},
  };
  for (const Case& c : cases) {
    PlayerState state;
    ExpectEntries(Parse(c.text, state), Notes(c.hz, c.tempo, 64), c.text);
    EXPECT_NEAR(240000.0 / (c.tempo * 64), c.slotMs, 0.05) << c.text;
    EXPECT_TRUE(state.background) << c.text;
  }
}

TEST(ActorsSound, ReadsLettersInEitherCaseAndSkipsBlanksAndTabs) {
  // Blanks may even split a number: t4 00 is read as 400, and l6, a tab and 4 as 64.
  const std::string_view texts[] = {"T400L64N1N4MB", "t 400\tl 64 n 1 n\t4 m b",
                                    "  T400 L64 N1 N4 Mb  ", "t4 00 l6\t4 N1N4 MB"};
  for (std::string_view text : texts) {
    PlayerState state;
    ExpectEntries(Parse(text, state), Notes({65, 78}, 144, 64), text);
  }
}

TEST(ActorsSound, KeepsOnlyTheLowByteOfTheTempo) {
  struct Case {
    std::string_view text;
    int16_t tempo;
  };
  // 400 - 256 = 144 and 4000 - 15 * 256 = 160. 65568 is 65536 + 32, so a number beyond 16 bits is
  // accepted too and leaves 32.
  const Case cases[] = {{"t400", 144}, {"t4000", 160}, {"t288", 32},
                        {"t255", 255}, {"t65568", 32}, {"t120", 120}};
  for (const Case& c : cases) {
    PlayerState state;
    Parse(c.text, state);
    EXPECT_EQ(state.tempo, c.tempo) << c.text;
  }
}

TEST(ActorsSound, TunesEveryOctaveFromTheTopOctave) {
  struct Case {
    int note;
    uint32_t hz;
  };
  // 5920 / 64 = 92.5 rounds up; 7902 / 64 = 123.47 rounds down.
  const Case cases[] = {{1, 65},   {4, 78},    {7, 93},    {9, 104},   {12, 123},
                        {13, 131}, {49, 1047}, {58, 1760}, {73, 4186}, {84, 7902}};
  // Lower notes halve the top octave's frequency once per octave and round the result: note 49 is
  // two octaves below 73, and 4186 / 4 = 1046.5 gives 1047.
  for (const Case& c : cases) EXPECT_EQ(actors::music::NoteFrequency(c.note), c.hz) << c.note;
}

TEST(ActorsSound, RestsForAWholeSlotAndCarriesTempoAndLengthToTheNextString) {
  PlayerState state;
  Parse("t160 l32 MB", state);
  // Nothing in this string sets tempo or length, so the slot of 240000 / (160 * 32) = 46.9 ms can
  // come only from the string before.
  ExpectEntries(Parse("n0 n13", state), Notes({0, 131}, 160, 32), "n0 n13");
}

TEST(ActorsSound, RejectsAMalformedStringWithoutQueueingOrChangingTheState) {
  const std::string_view texts[] = {
      "t400 l64N1 X MB",                        // unknown command
      "t400 l64N1 MB5",                         // a number with no command
      "t l64N1",                                // tempo without a number
      "t400 lN1",                               // length without a number
      "t400 l64 N",                             // note without a number
      "t31 l64N1",                              // tempo below 32
      "t256 l64N1",                             // low byte 0
      "t400 l0N1",                              // length below 1
      "t400 l65N1",                             // length above 64
      "t400 l64N85",                            // note above 84
      "t400 l64N1 MF",                          // only the background mode is known
      "t400 l64N1 M",                           // M without its letter
      std::string_view("t400 l64N1\0 MB", 15),  // a stray NUL is no end
      "t400 l64N1 \xff",                        // nor a byte above 127
  };
  for (std::string_view text : texts) {
    PlayerState state;
    // None of the strings sets 200, so a tempo taken over before the error was found would show.
    // Several strings also hold a valid note ahead of the error, so nothing may be handed out
    // until the whole string has passed.
    state.tempo = 200;
    std::vector<Entry> entries;
    EXPECT_NE(ParseMusic(text, state, Collect, &entries), "") << text;
    EXPECT_TRUE(entries.empty()) << text;
    EXPECT_EQ(state.tempo, 200) << text;
    EXPECT_EQ(state.length, 4) << text;
    EXPECT_FALSE(state.background) << text;
  }
}

class ActorsSoundPlayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host::testing::StartMachine({}), ""); }
  void TearDown() override {
    // soundOn is a global that outlives the test, so it is switched off for the next one.
    shell::soundOn = 0;
    host::testing::StopMachine();
  }
};

TEST_F(ActorsSoundPlayer, QueuesNothingWhileSoundIsOff) {
  shell::soundOn = 0;
  actors::PlaySound("t400 l64N1N4 MB");
  EXPECT_EQ(host::SpeakerQueueLength(), 0);
}

TEST_F(ActorsSoundPlayer, QueuesToneAndPauseAndReturnsAtOnce) {
  shell::soundOn = -1;
  const double before = host::testing::NowMs();
  actors::PlaySound("t400 l64N1N4 MB");
  EXPECT_EQ(host::testing::NowMs(), before) << "background strings do not wait";
  EXPECT_EQ(host::SpeakerQueueLength(), 4);
}

TEST_F(ActorsSoundPlayer, SoundsQueuedStringsOneAfterAnother) {
  shell::soundOn = -1;
  // One grenade blast frame that kills three enemies.
  for (int k = 0; k < 3; ++k) actors::PlaySound("t400 l64N1 MB");
  ASSERT_EQ(host::SpeakerQueueLength(), 6);
  host::testing::AdvanceMs(22.0);  // inside the first tone (22.8 ms)
  EXPECT_EQ(host::SpeakerQueueLength(), 6);
  // The slots end at 26.04, 52.08 and 78.13 ms. The last tone stops at 52.08 + 22.79 = 74.87 ms,
  // so at 77 ms one pause is left.
  host::testing::AdvanceMs(55.0);  // 77 ms: inside the last pause
  EXPECT_EQ(host::SpeakerQueueLength(), 1);
  host::testing::AdvanceMs(2.0);  // 79 ms: three slots of 26.04 ms are over
  EXPECT_EQ(host::SpeakerQueueLength(), 0);
}

TEST_F(ActorsSoundPlayer, WaitsForTheNotesInTheForegroundUntilAStringAsksForTheBackground) {
  shell::soundOn = -1;
  // The player's state lasts between calls, so a background mode left by an earlier test would
  // keep the first string from waiting.
  actors::soundPlayer = {};  // as at program start
  actors::PlaySound("t160 l64 N1");
  EXPECT_EQ(host::SpeakerQueueLength(), 0);
  EXPECT_GE(host::testing::NowMs(), 23.4) << "returned after the whole slot";
  actors::PlaySound("N1 MB");
  const double afterSecond = host::testing::NowMs();
  actors::PlaySound("N4");
  EXPECT_EQ(host::testing::NowMs(), afterSecond) << "the background mode stays";
  // Two entries each for N1 and N4: MB at the end of a string already frees the notes before it
  // from waiting.
  EXPECT_EQ(host::SpeakerQueueLength(), 4);
}

TEST_F(ActorsSoundPlayer, WaitsForRoomOnlyWhenTheQueueIsFull) {
  shell::soundOn = -1;
  for (int k = 0; k < 128; ++k) actors::PlaySound("t400 l64N1 MB");
  EXPECT_EQ(host::testing::NowMs(), 0.0) << "256 entries fit without waiting";
  ASSERT_EQ(host::SpeakerQueueLength(), 256);
  actors::PlaySound("t400 l64N1 MB");
  EXPECT_GT(host::testing::NowMs(), 22.0) << "waited for the first tone to end";
  EXPECT_LT(host::testing::NowMs(), 30.0);
  // Each string takes two entries, so 256 again means that the first tone and its pause, over at
  // 26.04 ms, have both left.
  EXPECT_EQ(host::SpeakerQueueLength(), 256);
}

TEST_F(ActorsSoundPlayer, EndsTheProgramOnAMalformedStringBeforeQueueingAnything) {
  shell::soundOn = -1;
  // N1 is valid and stands before the bad N99, yet it must not be queued either.
  const int status = host::testing::RunGame([] { actors::PlaySound("t400 l64N1N99 MB"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(host::SpeakerQueueLength(), 0);
}

}  // namespace
