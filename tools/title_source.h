// The title picture's source: a short list of drawing steps (assets/title.txt)
// rendered into a 320x200 page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;
constexpr int kPageBytes = kPageWidth * kPageHeight;

// The title is loaded at this screen offset; row 0 from x 300 on is blanked.
constexpr int kTitleOffset = 316;

// Renders the steps of the file at path; "font" and "sheet" steps name
// sprite sources relative to the file's folder.
std::vector<uint8_t> RenderTitle(const std::string& path);

// The memory image's data: the page's bytes from the load offset on.
std::vector<uint8_t> TitleImageData(const std::vector<uint8_t>& page);

// The screen as the menu shows the data: loaded at the offset, corner blanked.
std::vector<uint8_t> TitleScreen(const std::vector<uint8_t>& data);

}  // namespace assets
