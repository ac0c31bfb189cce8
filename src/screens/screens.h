// The front-end screens.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets.h"
#include "platform/video.h"

namespace screens {

void MainMenu();
void OptionsMenu();
void ShowHelp();
void ShowHighscores();
void EnterHighscore();
std::string InputName(platform::Page page, int16_t x, int16_t y, std::string_view title,
                      std::string_view prompt, int16_t fieldColour,
                      const platform::WordArray& sheet, const platform::WordArray& index);

}  // namespace screens
