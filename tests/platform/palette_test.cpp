/*
 * Loads palettes from text and binary files and fades them, then compares the simulated DAC with
 * the expected colours. The loading tests write a file into a DataDir, start the machine on it and
 * call the loader under RunGame, or under FatalMessageOf when the program should stop. The fading
 * tests start a machine, fill the DAC themselves and check the colours or the virtual time at the
 * end.
 */
#include "platform/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/testing/testing.h"
#include "platform/fixture.h"

namespace {

using platform_test::DataDir;
using platform_test::FatalMessageOf;

// One frame at 70.086 retraces a second, about 14.268 ms.
constexpr double kRefreshMs = 1000.0 / 70.086;

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};

// The table holds three bytes per colour in the order red, green, blue, so colour 7 starts at byte
// 21.
Colour DacColour(int index) {
  const uint8_t* dac = host::DacTable();
  return {dac[index * 3], dac[index * 3 + 1], dac[index * 3 + 2]};
}

// The index is set only once: the DAC moves on to the next colour by itself after every third data
// byte, so 768 writes fill the table.
void SetAllColours(Colour c) {
  host::DacWriteIndex(0);
  for (int i = 0; i < 256; ++i) {
    host::DacWriteData(static_cast<uint8_t>(c.r));
    host::DacWriteData(static_cast<uint8_t>(c.g));
    host::DacWriteData(static_cast<uint8_t>(c.b));
  }
}

// Colour i of the test palettes: (i mod 64, 63 - i mod 64, i / 4).
Colour Expected(int i) { return {i % 64, 63 - i % 64, i / 4}; }

TEST(PlatformPalette, TextPalettesReadTheSameWhereverTheLineEndsFall) {
  std::string onePerLine, threePerLine, withBlanks;
  for (int i = 0; i < 256; ++i) {
    const Colour c = Expected(i);
    onePerLine +=
        std::to_string(c.r) + "\r\n" + std::to_string(c.g) + "\r\n" + std::to_string(c.b) + "\r\n";
    threePerLine +=
        std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "\r\n";
    // Eight colours, 24 numbers, share a line. The break falls after colours 7, 15 and so on; the
    // other colours end in a comma, and blanks stand on both sides of some commas.
    withBlanks += "  " + std::to_string(c.r) + " " + std::to_string(c.g) + " , " +
                  std::to_string(c.b) + (i % 8 == 7 ? "\r\n" : ",");
  }
  for (const std::string& text : {onePerLine, threePerLine, withBlanks}) {
    DataDir dir;
    dir.Write("mainmenu.pal", text);
    ASSERT_EQ(dir.Start(), "");
    EXPECT_EQ(host::testing::RunGame([] { platform::LoadTextPalette("mainmenu.pal"); }), -1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(DacColour(i), Expected(i)) << "colour " << i;
  }
}

TEST(PlatformPalette, TheDacKeepsTheLowSixBitsOfWhatThePaletteFileGives) {
  std::string text = "100,64,319\r\n";  // 100 -> 36, 64 -> 0, 319 -> low byte 63 -> 63
  // The 255 further lines bring the file to the 768 numbers a full palette needs. In colour 0, 100
  // is 64h, whose low six bits are 24h, or 36.
  for (int i = 1; i < 256; ++i) text += "1,2,3\r\n";
  DataDir dir;
  dir.Write("mainmenu.pal", text);
  ASSERT_EQ(dir.Start(), "");
  EXPECT_EQ(host::testing::RunGame([] { platform::LoadTextPalette("mainmenu.pal"); }), -1);
  // The extra parentheses are needed: the preprocessor does not group by braces and would split
  // the macro's arguments at the commas inside them.
  EXPECT_EQ(DacColour(0), (Colour{36, 0, 63}));
  EXPECT_EQ(DacColour(255), (Colour{1, 2, 3}));
}

TEST(PlatformPalette, BinaryPaletteRecordsAreRedGreenBlueAndAZeroByte) {
  std::vector<uint8_t> file;
  // A record takes four bytes, so colour 7 starts at byte 7 * 4 = 28, which the lines after the
  // loop overwrite.
  for (int i = 0; i < 256; ++i) {
    const Colour c = Expected(i);
    file.insert(file.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                             static_cast<uint8_t>(c.b), 0});
  }
  // Colour 7 as in the file of the game: 3Fh 00h 20h 00h.
  file[28] = 0x3F;
  file[29] = 0x00;
  file[30] = 0x20;
  DataDir dir;
  dir.Write("map.pal", file);
  ASSERT_EQ(dir.Start(), "");
  EXPECT_EQ(host::testing::RunGame([] { platform::LoadBinaryPalette("map.pal"); }), -1);
  EXPECT_EQ(DacColour(7), (Colour{63, 0, 32}));
  for (int i = 0; i < 256; ++i) {
    // Colour 7 no longer follows the pattern, which would give (7, 56, 1); it was checked above.
    if (i == 7) continue;
    ASSERT_EQ(DacColour(i), Expected(i)) << "colour " << i;
  }
}

TEST(PlatformPalette, MissingOrShortPalettesStopTheProgramNamingTheFile) {
  struct Case {
    const char* what;
    const char* name;
    bool present;
    std::string contents;
    void (*load)(std::string_view);
    std::string message;
  };
  // One number short of 256 * 3 = 768. The binary case is one record short in the same way: 255 *
  // 4 = 1020 bytes.
  std::string short767;
  for (int i = 0; i < 767; ++i) short767 += "1\r\n";
  const Case cases[] = {
      {"no text palette", "mainmenu.pal", false, "", platform::LoadTextPalette,
       "grimblewheel: mainmenu.pal: File not found\n"},
      {"767 numbers", "mainmenu.pal", true, short767, platform::LoadTextPalette,
       "grimblewheel: mainmenu.pal: Input past end of file\n"},
      {"no binary palette", "map.pal", false, "", platform::LoadBinaryPalette,
       "grimblewheel: map.pal: File not found\n"},
      {"255 records", "map.pal", true, std::string(1020, '\0'), platform::LoadBinaryPalette,
       "grimblewheel: map.pal: Input past end of file\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so a palette written for an earlier case cannot stand in for
    // a missing one.
    DataDir dir;
    if (c.present) dir.Write(c.name, c.contents);
    ASSERT_EQ(dir.Start(), "");
    EXPECT_EQ(FatalMessageOf([&] { c.load(c.name); }), c.message) << c.what;
  }
}

TEST(PlatformPalette, FadeClampsTheCallersVariablesAndEndsOnTheTarget) {
  ASSERT_EQ(host::testing::StartMachine({}), "");
  for (int i = 0; i < 256; ++i) {
    host::DacWriteIndex(static_cast<uint8_t>(i));
    host::DacWriteData(static_cast<uint8_t>(i % 64));
    host::DacWriteData(static_cast<uint8_t>(63 - i % 64));
    host::DacWriteData(static_cast<uint8_t>(i / 4));
  }
  // Red lies below and green above the range 0 to 63, and the delay is below 1. FadePalette takes
  // them by reference and writes the clamped values back.
  int16_t red = -5, green = 70, blue = 0, delay = 0;
  EXPECT_EQ(host::testing::RunGame([&] { platform::FadePalette(red, green, blue, delay); }), -1);
  EXPECT_EQ(red, 0);
  EXPECT_EQ(green, 63);
  EXPECT_EQ(blue, 0);
  EXPECT_EQ(delay, 1);
  // The target is the clamped colour (0, 63, 0), not the (-5, 70, 0) that was passed in.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(DacColour(i), (Colour{0, 63, 0})) << "colour " << i;
  host::testing::StopMachine();
}

TEST(PlatformPalette, FadeMovesEachComponentOneStepPerRetrace) {
  struct Case {
    int steps;  // steps done when the run is stopped
    Colour seen;
  };
  // (63, 10, 0) towards black.
  const Case cases[] = {{1, {62, 9, 0}}, {10, {53, 0, 0}}, {11, {52, 0, 0}}, {63, {0, 0, 0}}};
  // For 10 steps the stop comes at 9 * 14.268 + 7 = 135.4 ms, cut to 135. Losing less than a
  // millisecond keeps it well inside the frame. Green needs just ten steps from 10 to 0 and then
  // stays there, while red goes on from 53 to 52.
  for (const Case& c : cases) {
    // Step k changes the colours at the start of retrace k - 1; stop the
    // run in the middle of the frame after step `steps`.
    ASSERT_EQ(host::testing::StartMachine(
                  {.stopAfterMs = static_cast<int64_t>((c.steps - 1) * kRefreshMs + 7.0)}),
              "");
    SetAllColours({63, 10, 0});
    int16_t red = 0, green = 0, blue = 0, delay = 4;
    // The status 0 shows that the stop ended the run before FadePalette could return.
    EXPECT_EQ(host::testing::RunGame([&] { platform::FadePalette(red, green, blue, delay); }), 0)
        << "stopped mid-fade";
    EXPECT_EQ(DacColour(0), c.seen) << c.steps << " steps";
    EXPECT_EQ(DacColour(255), c.seen) << c.steps << " steps";
  }
  host::testing::StopMachine();
}

TEST(PlatformPalette, FadeLastsSixtyFourRetracesWhateverTheDelay) {
  for (int16_t delayValue : {1, 4, 30}) {
    ASSERT_EQ(host::testing::StartMachine({}), "");
    // The first retrace to start after 5 ms is the one at 14.27 ms, so the 64th starts at 64 *
    // 14.268 = 913.2 ms. The fade has to end there for each of the three delays.
    host::testing::AdvanceMs(5.0);  // between two retraces
    int16_t red = 0, green = 0, blue = 0, delay = delayValue;
    EXPECT_EQ(host::testing::RunGame([&] { platform::FadePalette(red, green, blue, delay); }), -1);
    EXPECT_NEAR(host::testing::NowMs(), 64 * kRefreshMs, 0.01) << delayValue;
  }
  host::testing::StopMachine();
}

}  // namespace
