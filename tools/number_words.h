// The number lists of the text sources (maps, palettes): words between
// blanks, commas, tabs and line ends, each with the line it stands on.
#pragma once

#include <string>
#include <vector>

namespace assets {

struct NumberWord {
  std::string text;
  int line = 0;
};

// With `comments`, '#' starts a comment that runs to the end of its line.
// `lastLine` receives the number of the file's last line, for messages
// about what is missing at the end.
std::vector<NumberWord> SplitNumberWords(const std::string& text, bool comments, int* lastLine);

}  // namespace assets
