// What the program needs of Windows at its start.
#pragma once

#include <string>
#include <vector>

namespace host::windows {

// A program without a console of its own writes to the console it was
// started from, if any; output sent to a file or a pipe stays there.
void UseParentConsole();
// Files and the standard streams take the program's bytes as they are:
// lines end with LF, as on every other system, so that traces, tables and
// scripts are the same files everywhere.
void KeepLineEnds();
// The command line's words in UTF-8, read in UTF-16 from Windows.
std::vector<std::string> Utf8Arguments();

}  // namespace host::windows
