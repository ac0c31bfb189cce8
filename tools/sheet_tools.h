// The commands that look at and bring in art: export, icon, info and import.
#pragma once

#include <string>

namespace assets {

struct ExportOptions {
  int scale = 0;        // 0: 3 for sheets, 2 for the title picture
  bool opaque = false;  // show colour 0 as the palette's colour, not a checker
  int sprite = 0;       // 1 and up: only that record, as an indexed PNG to edit
};

void ExportPng(const std::string& file, const std::string& palette, const std::string& out,
               const ExportOptions& options);
std::string SheetInfo(const std::string& file);
// A map drawn with its sheet's tiles as the game draws them; the column and
// row that never come into view are shown dimmed.
void ExportMapPng(const std::string& map, const std::string& sheet, const std::string& palette,
                  const std::string& out, const ExportOptions& options);
// A square application icon of `size` pixels: record `number` of the sheet
// scaled with nearest neighbour (by a whole factor where it fits), centred,
// colour 0 transparent.
void ExportIconPng(const std::string& sheet, const std::string& palette, int number, int size,
                   const std::string& out);
void ImportPng(const std::string& png, const std::string& out, int number);

}  // namespace assets
