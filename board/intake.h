// What the board checks before a run is queued: the name, and that the
// body is a whole recording of this game's version. The replay checks the
// rest (the data files, the way the game takes).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// The name entry's own rules: blanks around are dropped, then 1 to 10
// characters from space to 127, no comma, no quotation mark. Empty, with
// `name` trimmed, if it is good; else why not.
std::string CheckName(std::string& name);

// Empty if `bytes` is a recording made by `gameVersion` that ends on a
// whole block (with its end, or taken during the session); else why not.
// It reads one block at a time: whatever the blocks claim, the check holds
// no more than one decoded block besides the bytes.
std::string CheckRecording(std::span<const uint8_t> bytes, std::string_view gameVersion);

// The SHA-256 of the bytes in hexadecimal: the same recording twice.
std::string Digest(std::span<const uint8_t> bytes);

// A new run's id: 16 random hexadecimal digits.
std::string NewId();

}  // namespace board
