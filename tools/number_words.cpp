/*
 * Cuts a text into words in one pass and counts line feeds on the way, so a parser can name the
 * line of a bad word.
 */
#include "number_words.h"

#include <cstring>

namespace assets {

std::vector<NumberWord> SplitNumberWords(const std::string& text, bool comments, int* lastLine) {
  std::vector<NumberWord> words;
  // With comments on, '#' also ends a word: "12#red" gives the word 12.
  const char* separators = comments ? " ,\r\n\t#" : " ,\r\n\t";
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == ',' || c == '\r' || c == '\t') {
      ++i;
    } else if (comments && c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else {
      size_t end = i;
      while (end < text.size() && !std::strchr(separators, text[end])) ++end;
      words.push_back({text.substr(i, end - i), line});
      i = end;
    }
  }
  // A closing line feed counts as starting another line, so "1\n" reports 2.
  if (lastLine != nullptr) *lastLine = line;
  return words;
}

}  // namespace assets
