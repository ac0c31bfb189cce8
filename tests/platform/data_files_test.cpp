/*
 * Runs the platform and font loaders on the real data folder inside a headless machine, and checks
 * that they finish and that the records they index fit their sheet. Each test starts the machine,
 * runs game code through RunGame, where -1 is the expected result, inspects the globals the
 * loaders filled, and stops the machine last.
 */
#include <gtest/gtest.h>

#include <string>

#include "font/text.h"
#include "host/host.h"
#include "host/scripted/image_files.h"
#include "host/testing/testing.h"
#include "platform/draw.h"
#include "platform/palette.h"
#include "platform/sheets.h"
#include "platform/video.h"

namespace {

// The game's own data files, as the asset tool builds them, go through the
// loaders whole: no file is cut short and every sheet indexes cleanly.
TEST(PlatformDataFiles, TheGamesSheetsLoadAndIndexEveryRecordInsideTheSheet) {
  ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
  for (const char* name : {"grimble.put", "grimble2.put", "highscor.Put", "font.fnt"}) {
    // LoadSpriteSheet takes no argument: the file name reaches it through this global, so it must
    // be set before the run.
    platform::spriteFile = name;
    ASSERT_EQ(host::testing::RunGame(platform::LoadSpriteSheet), -1) << name;
    const auto& index = platform::spriteIndex;
    ASSERT_FALSE(index.empty()) << name;
    // Record numbers start at 1, not 0.
    for (size_t k = 1; k <= index.size(); ++k) {
      const int32_t pos = platform::RecordPos(index, static_cast<int>(k));
      const int16_t w = platform::RecordWidth(platform::spriteSheet, pos);
      const int16_t h = platform::RecordHeight(platform::spriteSheet, pos);
      EXPECT_GE(w, 1) << name << " record " << k;
      EXPECT_GE(h, 1) << name << " record " << k;
      // Positions count bytes while the sheet holds 16-bit words, hence the doubling. The 4 bytes
      // are the width and height ahead of the pixels.
      EXPECT_LE(pos + 4 + w * h, static_cast<int32_t>(2 * platform::spriteSheet.size()))
          << name << " record " << k;
    }
  }
  host::testing::StopMachine();
}

TEST(PlatformDataFiles, TheFontHasAGlyphForEveryPrintableCharacter) {
  ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
  ASSERT_EQ(host::testing::RunGame(font::LoadFont), -1);
  // Glyphs run from the space, code 32, as record 1 to '~', code 126, as record 95.
  EXPECT_GE(platform::fontIndex.size(), static_cast<size_t>('~' - 31));
  host::testing::StopMachine();
}

TEST(PlatformDataFiles, ThePalettesAndTheTitlePictureLoad) {
  ASSERT_EQ(host::testing::StartMachine({.dataDir = GRIMBLE_DATA_DIR}), "");
  EXPECT_EQ(host::testing::RunGame([] {
              platform::SetVgaMode();
              platform::LoadTextPalette("mainmenu.pal");
              platform::LoadScreenImage("grimble.gfx", 316);
              platform::LoadBinaryPalette("map.pal");
            }),
            -1);
  host::testing::StopMachine();
}

}  // namespace
