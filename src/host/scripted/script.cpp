/*
 * Turns a script's text into a list of timed key, shot, close and end events. ReadScriptFile loads
 * the text within a size limit; ParseScript goes through it line by line, splitting off a time, an
 * action and its arguments, and stops at the first bad line with its number. Key names and typed
 * characters become key codes through the tables here, and KeyNameOf goes the other way for a
 * code. Since one line may give events later than the next line's time, the list is sorted at the
 * end.
 */
#include "host/scripted/script.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/machine/machine.h"
#include "host/system/system.h"
#include "host/tape/file_names.h"

namespace host {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// Both the time a typed key is held and the pause after it, so typed characters start 120 ms
// apart.
constexpr int64_t kTypeGapMs = 60;
constexpr int64_t kTapDefaultMs = 60;

struct NamedKey {
  const char* name;
  uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"ESC", 1},     {"TAB", 15},      {"ENTER", 28},    {"SPACE", 57},     {"BACKSPACE", 14},
    {"UP", 0xE048}, {"DOWN", 0xE050}, {"LEFT", 0xE04B}, {"RIGHT", 0xE04D}, {"KPMINUS", 74},
    {"KPPLUS", 78}, {"PERIOD", 52},   {"COMMA", 51},    {"MINUS", 12},     {"EQUALS", 13},
};

// Rows of the US layout, unshifted and shifted, with the code of the first key.
struct LayoutRow {
  uint16_t firstCode;
  const char* plain;
  const char* shifted;
};
constexpr LayoutRow kLayout[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// A character's code is its row's first code plus its place in the row: 's' is at place 1 of the
// row from 30, so 31. 'S' gives 31 too, as the code does not tell whether Shift is held.
std::optional<uint16_t> CodeOfCharacter(char c) {
  if (c == ' ') return 57;
  if (c == '\n') return 28;
  if (c == 27) return 1;
  if (c == 8) return 14;
  for (const LayoutRow& row : kLayout) {
    // strchr also finds the terminating zero, so a zero character has to be ruled out by `c`.
    if (const char* p = std::strchr(row.plain, c); p && c) return row.firstCode + (p - row.plain);
    if (const char* p = std::strchr(row.shifted, c); p && c)
      return row.firstCode + (p - row.shifted);
  }
  return std::nullopt;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return goes too, so that files with CRLF line ends parse alike.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
  // With only blanks left the word comes out empty, which callers take as a missing argument.
  rest = Trim(rest);
  size_t end = 0;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// Times and durations stay below about eleven days, far from overflowing
// when they are turned into nanoseconds and added up.
constexpr int64_t kMaxMs = 1'000'000'000;

// The whole word must be a number: "12x" stops at the x and fails. A value above kMaxMs fails as
// well, and `value` may have been changed even then.
bool ParseUnsigned(std::string_view s, int64_t& value) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size() && value >= 0 && value <= kMaxMs;
}

// The text of a `type` line with its escapes resolved.
bool Unescape(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'n':
        out += '\n';
        break;
      case 'e':
        out += char(27);
        break;
      case 'b':
        out += char(8);
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::optional<uint16_t> KeyCodeByName(std::string_view name) {
  for (const NamedKey& key : kNamedKeys)
    if (name == key.name) return key.code;
  // Single digits are taken as the key's label before the numeric form is tried: "1" is the key
  // marked 1, code 2, while "10" is code 10. Letters count only as capitals.
  if (name.size() == 1 &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
    return CodeOfCharacter(static_cast<char>(std::tolower(name[0])));
  int64_t number = 0;
  if (ParseUnsigned(name, number) && number >= 1 && number <= 127)
    return static_cast<uint16_t>(number);
  return std::nullopt;
}

// Looks for a name in the table first, then for a letter or digit in the form KeyCodeByName
// accepts, and falls back to the decimal code.
std::string KeyNameOf(uint16_t code) {
  for (const NamedKey& key : kNamedKeys)
    if (code == key.code) return key.name;
  if (const auto c = machine::CharacterOfKey(code);
      c && ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
    return std::string(1, static_cast<char>(std::toupper(*c)));
  return std::to_string(code);
}

// Blocks are appended to `text`, and its whole length counts against the limit, so it should come
// in empty. A failure after the file is open empties it again.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "cannot read the script (" + why + ")";
    return false;
  };
  // Not blocking, so that opening a pipe nobody writes to returns at once.
  system::InputFile in(system::PathOf(path));
  if (!in.open()) return fail(in.error());
  system::InputFile::Kind kind;
  uint64_t size = 0;
  std::string why;
  if (!in.Inspect(kind, size)) {
    why = in.error();
  } else if (kind == system::InputFile::Kind::kFolder) {
    why = "a folder";
  } else if (kind != system::InputFile::Kind::kRegular) {
    why = "not a regular file";
  } else if (size > kMaxScriptBytes) {
    why = "larger than a script can be, " + std::to_string(kMaxScriptBytes) + " bytes";
  }
  // In blocks: in the page each read is a call out to the browser. The
  // limit holds for a file that grows while it is read.
  char block[16384];
  // Skipped when a check above has already set a reason; a failed or oversized read sets one and
  // so ends the loop.
  while (why.empty()) {
    const long n = in.Read(block, sizeof block);
    if (n < 0) {
      why = in.error();
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<size_t>(n) > kMaxScriptBytes) {
      why = "larger than a script can be, " + std::to_string(kMaxScriptBytes) + " bytes";
    } else {
      text.append(block, static_cast<size_t>(n));
    }
  }
  if (!why.empty()) {
    text.clear();
    return fail(why);
  }
  return true;
}

bool ParseScript(std::string_view text, Script& script, std::string& error) {
  // Events gather here and replace the script's own only once every line has parsed.
  std::vector<ScriptEvent> events;
  int64_t previousMs = 0;
  int lineNumber = 0;
  auto fail = [&](const std::string& message) {
    error = std::to_string(lineNumber) + ": " + message;
    return false;
  };
  while (!text.empty()) {
    // Blank lines and comments count too, so the number in an error matches the file.
    ++lineNumber;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack a newline; then everything left is taken.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    std::string_view rest = line;
    std::string_view timeWord = NextWord(rest);
    int64_t ms = 0;
    if (!timeWord.empty() && timeWord.front() == '+') {
      if (!ParseUnsigned(timeWord.substr(1), ms))
        return fail("bad time '" + tape::Shown(timeWord) + "'");
      // Relative to the time of the last line that had one, not to the end of its action: "+100"
      // after "1000 type AB" is 1100, though B goes down only at 1120.
      ms += previousMs;
    } else if (!ParseUnsigned(timeWord, ms)) {
      return fail("bad time '" + tape::Shown(timeWord) + "'");
    }
    if (ms < previousMs) return fail("time goes backwards");
    // Each number was limited on its own, but a relative time added to the previous one can still
    // pass the limit.
    if (ms > kMaxMs) return fail("time too large");
    previousMs = ms;
    const int64_t at = ms * kNsPerMs;
    const std::string action(NextWord(rest));

    if (action == "type") {
      std::string typed;
      // The rest of the line is text here, so a # in it is typed rather than starting a comment.
      if (!Unescape(Trim(rest), typed) || typed.empty()) return fail("bad text to type");
      int64_t t = at;
      for (char c : typed) {
        const auto code = CodeOfCharacter(c);
        if (!code) return fail("cannot type '" + tape::Shown(std::string_view(&c, 1)) + "'");
        // Enter puts a carriage return in the keyboard buffer.
        const uint8_t character = c == '\n' ? 13 : static_cast<uint8_t>(c);
        // For "AB" at 1000 ms, A is down at 1000 and up at 1060, B down at 1120 and up at 1180.
        events.push_back({t, ScriptEvent::Kind::kDown, *code, character, {}});
        events.push_back({t + kTypeGapMs * kNsPerMs, ScriptEvent::Kind::kUp, *code, {}, {}});
        t += 2 * kTypeGapMs * kNsPerMs;
      }
    } else {
      // Other actions may end with a comment.
      if (const size_t hash = rest.find(" #"); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
      const std::string_view arg = NextWord(rest);
      const std::string_view extra = NextWord(rest);
      if (action == "down" || action == "up" || action == "tap") {
        const auto code = KeyCodeByName(arg);
        if (!code) return fail("unknown key '" + tape::Shown(arg) + "'");
        // Stands when a tap names no duration; "tap A 200" overwrites it with 200.
        int64_t holdMs = kTapDefaultMs;
        if (action == "tap" && !extra.empty() && !ParseUnsigned(extra, holdMs))
          return fail("bad duration '" + tape::Shown(extra) + "'");
        if (action != "tap" && !extra.empty())
          return fail("unexpected '" + tape::Shown(extra) + "'");
        if (action == "up") {
          events.push_back({at, ScriptEvent::Kind::kUp, *code, {}, {}});
        } else {
          events.push_back(
              {at, ScriptEvent::Kind::kDown, *code, machine::CharacterOfKey(*code), {}});
          if (action == "tap")
            events.push_back({at + holdMs * kNsPerMs, ScriptEvent::Kind::kUp, *code, {}, {}});
        }
      } else if (action == "shot") {
        if (arg.empty() || !extra.empty()) return fail("shot needs one file name");
        events.push_back({at, ScriptEvent::Kind::kShot, 0, {}, std::string(arg)});
      } else if (action == "close" || action == "end") {
        if (!arg.empty()) return fail("unexpected '" + tape::Shown(arg) + "'");
        events.push_back({at,
                          action == "close" ? ScriptEvent::Kind::kClose : ScriptEvent::Kind::kEnd,
                          0,
                          {},
                          {}});
      } else {
        return fail("unknown action '" + tape::Shown(action) + "'");
      }
    }
    script.hasLines = true;
    // The time the line states; a tap's release or typed text may come after it.
    script.lastLineNs = at;
  }
  // Stable, so that events of the same moment keep the order in which the script gives them.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.atNs < b.atNs; });
  script.events = std::move(events);
  return true;
}

}  // namespace host
