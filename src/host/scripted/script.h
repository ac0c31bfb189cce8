// Input scripts: timed key presses, typed text, shots and the end of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptEvent {
  enum class Kind { kDown, kUp, kShot, kClose, kEnd };
  int64_t atNs = 0;
  Kind kind = Kind::kDown;
  uint16_t code = 0;  // set-1 make code, + 0xE000 for E0-prefixed keys
  std::optional<uint8_t> character;
  std::string file;  // for shots
};

struct Script {
  std::vector<ScriptEvent> events;  // in time order; equal times keep line order
  int64_t lastLineNs = 0;           // the time of the last line
  bool hasLines = false;
};

// The largest script file read: a thousand times any script written by
// hand or by a test, and few enough events to keep a run's memory small.
constexpr uint64_t kMaxScriptBytes = 1 << 20;

// The text of a script file: a regular file of at most kMaxScriptBytes,
// checked before it is read (a device, a pipe or a folder is not read at
// all). False with `error` set to "cannot read the script (why)".
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error);

// Parses a script; on a malformed line returns false and sets `error` to
// "LINE: message".
bool ParseScript(std::string_view text, Script& script, std::string& error);

// The set-1 code of a key name (ESC, A, UP, ...) or number; empty if unknown.
std::optional<uint16_t> KeyCodeByName(std::string_view name);
// The name KeyCodeByName reads back as `code`.
std::string KeyNameOf(uint16_t code);

}  // namespace host
