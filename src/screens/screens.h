// The front-end screens.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets.h"
#include "platform/video.h"
#include "screens/highscore_file.h"

namespace screens {

void MainMenu();
void OptionsMenu();
void ShowHelp();
void ShowHighscores();
void EnterHighscore();
// The table with (name, score) inserted below every score it does not beat;
// the last row drops out. A score beating no row leaves the table as it is.
HighscoreTable InsertHighscore(const HighscoreTable& table, const std::string& name, int16_t score);
std::string InputName(platform::Page page, int16_t x, int16_t y, std::string_view title,
                      std::string_view prompt, int16_t fieldColour,
                      const platform::WordArray& sheet, const platform::WordArray& index);

}  // namespace screens
