// After a game: the name entry and the insertion into the highscore table.
#include <string>

#include "font/text.h"
#include "host/host.h"
#include "platform/draw.h"
#include "platform/keyboard.h"
#include "platform/sheets.h"
#include "platform/video.h"
#include "screens/highscore_file.h"
#include "screens/screens.h"
#include "shared/settings.h"

namespace screens {
namespace {

constexpr size_t kMaxNameLength = 10;
constexpr int16_t kFieldX = 131;
constexpr int16_t kFieldY = 80;
constexpr int16_t kFieldColour = 0;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;

// Waits for the next key of the system keyboard buffer and takes it out.
uint8_t NextTypedCharacter() {
  host::BufferedKey key;
  while (!host::KeyBufferPop(key)) host::Yield();
  return key.character;
}

void RemoveLeadingBlanks(std::string& text) { text.erase(0, text.find_first_not_of(' ')); }

std::string WithoutBlanksAround(std::string text) {
  RemoveLeadingBlanks(text);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A comma would end the name's item in the file and a leading quotation
// mark would start a quoted one, so neither can be typed.
bool AcceptedInName(uint8_t c) { return c >= 32 && c <= 127 && c != ',' && c != '"'; }

}  // namespace

HighscoreTable InsertHighscore(const HighscoreTable& table, const std::string& name,
                               int16_t score) {
  HighscoreTable result = table;
  for (size_t row = 0; row < result.size(); ++row) {
    if (score > table[row].score) {
      // The new row goes above the first lower score; the last row drops out.
      for (size_t below = result.size() - 1; below > row; --below) result[below] = table[below - 1];
      result[row] = {name, score};
      break;
    }
  }
  return result;
}

std::string InputName(platform::Page page, int16_t x, int16_t y, std::string_view title,
                      std::string_view prompt, int16_t fieldColour,
                      const platform::WordArray& sheet, const platform::WordArray& index) {
  std::string text;
  const int32_t blank = platform::RecordPos(index, 1);
  const int16_t w = platform::RecordWidth(sheet, blank);
  const int16_t h = platform::RecordHeight(sheet, blank);
  const int16_t fieldRight = static_cast<int16_t>(x + 10 * w);
  const int16_t fieldBottom = static_cast<int16_t>(y + h);

  font::DrawText(page, static_cast<int16_t>(x - 17), static_cast<int16_t>(y - 20), title, 0, sheet,
                 index);
  font::DrawText(page, static_cast<int16_t>(x - 17), static_cast<int16_t>(y - 10), prompt, 0, sheet,
                 index);
  font::DrawText(platform::backPageSeg, 71, 50, "You've entered highscore", 0, platform::fontSheet,
                 platform::fontIndex);
  platform::CopyPage(platform::ScreenSeg(), platform::backPageSeg);

  uint8_t k = 0;
  for (;;) {
    platform::FillRect(page, x, y, fieldRight, fieldBottom, fieldColour);
    if (text.size() < kMaxNameLength)
      font::DrawText(page, static_cast<int16_t>(x + static_cast<int16_t>(text.size()) * w), y, "_",
                     0, sheet, index);
    // After the cursor: a blank typed into the empty field moves the cursor
    // once but never stays.
    RemoveLeadingBlanks(text);
    font::DrawTextFixed(page, x, y, text, 0, sheet, index);
    if (!title.empty()) {
      platform::CopyRect(platform::ScreenSeg(), page, static_cast<int16_t>(x - 17),
                         static_cast<int16_t>(y - 20), fieldRight, fieldBottom);
    } else {
      platform::CopyRect(platform::ScreenSeg(), page, x, y, fieldRight, fieldBottom);
    }

    k = NextTypedCharacter();
    if (k >= 32 && k <= 127) {
      if (AcceptedInName(k) && text.size() < kMaxNameLength) text += static_cast<char>(k);
    } else if (k == kBackspace && !text.empty()) {
      text.pop_back();
    }
    if ((k == kEnter && text.size() > 1) || k == kEsc) break;
  }
  if (k == kEsc) text.clear();
  return WithoutBlanksAround(text);
}

void EnterHighscore() {
  platform::KeyboardOn();
  while (platform::KeyDown(platform::key::kEsc) || platform::KeyDown(platform::key::kEnter))
    host::Yield();
  platform::CreateBackPage();
  font::LoadFont();
  const HighscoreTable table = ReadHighscoreFile();
  const int16_t finalScore = shell::finalScore;
  if (table[3].score > finalScore) return;

  std::string name;
  if (table[3].score < finalScore) {
    platform::KeyboardOff();
    name = InputName(platform::backPageSeg, kFieldX, kFieldY, "  Congrats!",
                     " Your Name:", kFieldColour, platform::fontSheet, platform::fontIndex);
    NextTypedCharacter();  // the screen stays until one more key
  }
  WriteHighscoreFileWithNewRow(table, name, finalScore);
  platform::ClearPage(platform::backPageSeg, 0);
  platform::KeyboardOff();
  ShowHighscores();
}

}  // namespace screens
