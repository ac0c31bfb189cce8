/*
 * Turns the settings text into a Settings value and back, and guards the file while it is
 * rewritten. Reading runs from ReadText through ParseSettings, which hands each NAME = VALUE line
 * to Apply; writing runs from SettingsText through Replace. The names Apply accepts and those
 * SettingsText prints must stay in step, or the next start rejects what this one wrote. Lines that
 * fail travel beside the settings in notUnderstood, so a rewrite can put them back. Both writers
 * make the folder, take its lock and only then replace the file.
 */
#include "host/desktop/settings.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <sstream>

#include "host/desktop/user_dirs.h"
#include "host/machine/replace_file.h"
#include "host/scripted/script.h"
#include "host/system/system.h"
#include "host/tape/file_names.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A carriage return is dropped at the end only, so files with Windows line endings parse alike;
// text of nothing but blanks comes back empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for a negative char, which a byte beyond ASCII can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text from the file made fit to echo on one line: control bytes and bytes
// beyond ASCII escaped, and cut off after a sensible length.
std::string Shown(std::string_view text) { return tape::Shown(text, 40); }

// Leaves `out` alone when the word is not known, which is how a damaged line keeps the setting's
// earlier value.
bool ParseBool(std::string_view text, bool& out) {
  const std::string v = Lower(text);
  if (v == "yes" || v == "true" || v == "on" || v == "1") {
    out = true;
  } else if (v == "no" || v == "false" || v == "off" || v == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

bool ParseInt(std::string_view text, int low, int high, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must fill the whole text: "12x" stops before the end, while "+5", an empty value
  // and one too large for an int come back as errors. `out` is set only after the range check.
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// One setting's line: false with `error` set when the value is damaged.
// `written` is the name as the file has it, for the message.
bool Apply(std::string_view section, std::string_view name, std::string_view written,
           std::string_view value, Settings& s, std::string& error) {
  auto boolean = [&](bool& field) {
    if (ParseBool(value, field)) return true;
    error = std::string(name) + " needs yes or no";
    return false;
  };
  auto number = [&](int& field, int low, int high) {
    if (ParseInt(value, low, high, field)) return true;
    error = std::string(name) + " needs a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  };
  if (section == "window") {
    if (name == "scale") return number(s.scale, 0, 16);
    if (name == "fullscreen") return boolean(s.fullscreen);
    if (name == "square-pixels") return boolean(s.squarePixels);
    if (name == "pause-when-minimised") return boolean(s.pauseWhenMinimised);
    if (name == "pause-on-focus-loss") return boolean(s.pauseOnFocusLoss);
  } else if (section == "sound") {
    if (name == "volume") return number(s.volume, 0, 100);
  } else if (section == "controller") {
    // Tested ahead of the button names, which share this section.
    if (name == "dead-zone") return number(s.deadZone, 0, 90);
    if (const auto input = pad::InputByName(name)) {
      if (Lower(value) == "none") {
        // Zero stands for a button that sends no key; SettingsText prints it as "none" again, so
        // it survives a rewrite.
        s.padMapping[static_cast<int>(*input)] = 0;
        return true;
      }
      const auto code = KeyCodeByName(value);
      if (!code) {
        error = "unknown key '" + Shown(value) + "' for " + Shown(name);
        return false;
      }
      s.padMapping[static_cast<int>(*input)] = *code;
      return true;
    }
  }
  // Reached by any name not matched above. The section is empty only for lines ahead of the first
  // header, since ParseSettings holds back those under a section it rejected.
  error = section.empty() ? "'" + Shown(written) + "' is outside any [section]"
                          : "unknown setting '" + Shown(written) + "' in [" + Shown(section) + "]";
  return false;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// Lines kept from the player's file start with this.
constexpr std::string_view kKeptMark = "#? ";
// The damaged lines said at the start; the rest are counted.
constexpr size_t kProblemsSaid = 5;
// Far more than any settings file the game writes or a player edits.
constexpr size_t kMaxFileBytes = 1 << 20;

// The whole file; false with `why` set when it is there but cannot be read.
// A missing file reads as empty.
bool ReadText(const fs::path& path, std::string& text, std::string& why) {
  system::InputFile in(path);
  if (!in.open()) {
    if (in.missing()) return true;
    why = in.error();
    return false;
  }
  system::InputFile::Kind kind;
  uint64_t size = 0;
  // The kind is checked before any byte is read, so only a regular file gets as far as the loop.
  bool ok = in.Inspect(kind, size);
  if (!ok) {
    why = in.error();
  } else if (kind != system::InputFile::Kind::kRegular) {
    why = kind == system::InputFile::Kind::kFolder ? "it is a folder" : "it is not a regular file";
    ok = false;
  }
  char chunk[1 << 14];
  while (ok) {
    const long n = in.Read(chunk, sizeof chunk);
    if (n < 0) {
      why = in.error();
      ok = false;
    } else if (n == 0) {
      break;
    } else if (text.size() + size_t(n) > kMaxFileBytes) {
      // Checked before the append, so `text` never grows past the limit. On this path it may hold
      // part of the file, and the caller must not parse it.
      why = "it is larger than a settings file can be";
      ok = false;
    } else {
      text.append(chunk, size_t(n));
    }
  }
  return ok;
}

// Replaces the file in one step under the folder's lock, which the caller
// holds: a reader (or a second game) sees the old file or the new one, whole.
std::string Replace(const fs::path& path, const Settings& settings,
                    const std::vector<std::string>& notUnderstood) {
  const std::string text = SettingsText(settings, notUnderstood);
  const machine::Replaced replaced =
      machine::ReplaceFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  // These two failures share one fixed message; any other outcome passes on `why`, which callers
  // take as success when empty.
  if (replaced.failed == machine::Replaced::Failed::kNewFile ||
      replaced.failed == machine::Replaced::Failed::kWrite)
    return "cannot write the settings";
  return replaced.why;
}

}  // namespace

fs::path SettingsPath() { return user_dirs::ConfigDirectory() / "grimblewheel.ini"; }

void ParseSettings(std::string_view text, Settings& settings, std::vector<std::string>& problems,
                   std::vector<std::string>* notUnderstood) {
  // A byte-order mark, as some editors write at the start of UTF-8 text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string section;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++lineNumber;
    // The line as the player wrote it, indentation included and only the carriage return removed;
    // this form is what gets kept, while the trimmed one is parsed.
    const std::string_view whole = line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0));
    line = Trim(line);
    // Takes the mark off a line kept by an earlier rewrite, so "#? colour = 1" is stored as
    // "colour = 1" and does not gain a second mark next time. The comment test below then skips
    // it, so it is not reported again.
    if (line.starts_with(kKeptMark) && notUnderstood)
      notUnderstood->emplace_back(whole.substr(whole.find(kKeptMark) + kKeptMark.size()));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto problem = [&](const std::string& message) {
      problems.push_back(std::to_string(lineNumber) + ": " + message);
      if (notUnderstood) notUnderstood->emplace_back(whole);
    };
    if (line.front() == '[') {
      if (line.back() != ']') {
        problem("a section name ends with ]");
        // "?" marks a section whose header was rejected, so the lines under it are not applied to
        // the section before.
        section = "?";
        continue;
      }
      // The line has at least two characters here, as its first is [ and its last is ], so the
      // length cannot wrap below zero.
      const std::string_view written = Trim(line.substr(1, line.size() - 2));
      section = Lower(written);
      if (section != "window" && section != "sound" && section != "controller") {
        problem("unknown section [" + Shown(written) + "]");
        section = "?";
      }
      continue;
    }
    if (section == "?") {  // already reported at the section's line
      // Kept in order after their header, but without a problem of their own.
      if (notUnderstood) notUnderstood->emplace_back(whole);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem("expected NAME = VALUE");
      continue;
    }
    const std::string_view written = Trim(line.substr(0, equals));
    const std::string name = Lower(written);
    std::string_view value = line.substr(equals + 1);
    // A # ends the value only after a space: " 40 # quiet" is cut at index 3 and trims to "40",
    // whereas "40#" stays whole and fails as a number.
    if (const size_t hash = value.find(" #"); hash != std::string_view::npos)
      value = value.substr(0, hash);
    std::string error;
    // Settings are applied as they are met, so the last valid line wins when a name is repeated.
    if (!Apply(section, name, written, Trim(value), settings, error)) problem(error);
  }
}

// Writes every setting, defaults included. Its own comments start with "# " and not the kept mark,
// so reading the file back does not collect them.
std::string SettingsText(const Settings& s, const std::vector<std::string>& notUnderstood) {
  std::ostringstream out;
  out << "# Grimblewheel: the port's settings, read at every start. The command line\n"
         "# overrides them for one run. The game rewrites this file when a setting is\n"
         "# changed by a key in the window (F9/F10, F11, Alt+Enter).\n"
         "\n[window]\n"
         "# 0: the largest that fits the desktop, at most 4; otherwise 1 to 16\n"
         "scale = "
      << s.scale << "\nfullscreen = " << YesNo(s.fullscreen)
      << "\n# square pixels instead of the 4:3 picture of a VGA monitor\n"
         "square-pixels = "
      << YesNo(s.squarePixels)
      << "\n# the game stops while its window is minimised or hidden ...\n"
         "pause-when-minimised = "
      << YesNo(s.pauseWhenMinimised)
      << "\n# ... or while another window has the keyboard\n"
         "pause-on-focus-loss = "
      << YesNo(s.pauseOnFocusLoss)
      << "\n\n[sound]\n"
         "# per cent of the speaker's level, 0 to 100 (F9 and F10 in the window)\n"
         "volume = "
      << s.volume
      << "\n\n[controller]\n"
         "# the stick's dead zone, per cent of its travel (0 to 90)\n"
         "dead-zone = "
      << s.deadZone
      << "\n# the key each button sends: a key name as in input scripts (ENTER, ESC,\n"
         "# TAB, SPACE, UP, DOWN, LEFT, RIGHT, KPMINUS, KPPLUS, PERIOD, A..Z, 0..9)\n"
         "# or none; up, down, left and right are the d-pad and the left stick\n";
  // The mapping is indexed by pad::Input, the same order Apply uses to store into it.
  for (int i = 0; i < pad::kInputCount; ++i) {
    const uint16_t code = s.padMapping[i];
    out << pad::InputName(static_cast<pad::Input>(i)) << " = "
        << (code ? KeyNameOf(code) : std::string("none")) << "\n";
  }
  if (!notUnderstood.empty()) {
    out << "\n# Lines the game did not understand, kept as they were:\n";
    for (const std::string& line : notUnderstood) out << kKeptMark << line << "\n";
  }
  return out.str();
}

// A missing file gives the defaults with no problems; an unreadable one gives the defaults with
// `unreadable` set, and nothing of it is parsed.
SettingsFile ReadSettingsFile(const fs::path& path) {
  SettingsFile file;
  std::string text;
  if (!ReadText(path, text, file.unreadable)) return file;
  ParseSettings(text, file.settings, file.problems, &file.notUnderstood);
  // Puts the path before the line number ParseSettings wrote, giving "FILE:12: message".
  for (std::string& p : file.problems) p = tape::ShownPath(path) + ":" + p;
  return file;
}

StoredSettings LoadStoredSettings(const fs::path& path) {
  const SettingsFile file = ReadSettingsFile(path);
  if (!file.unreadable.empty()) {
    std::cerr << "grimblewheel: " << tape::ShownPath(path) << ": cannot read the settings ("
              << file.unreadable << "); the defaults are used and the file is left as it is\n";
    // The empty path tells the caller to keep changes nowhere.
    return {file.settings, {}};
  }
  // A file of some other kind would give a line for each of its lines.
  const size_t said = std::min(file.problems.size(), kProblemsSaid);
  // With eight problems, five are printed and the line after counts three more.
  for (size_t i = 0; i < said; ++i) std::cerr << "grimblewheel: " << file.problems[i] << "\n";
  if (file.problems.size() > said)
    std::cerr << "grimblewheel: " << tape::ShownPath(path) << ": " << file.problems.size() - said
              << " more lines not understood\n";
  return {file.settings, path};
}

// Does not read the file first: what is on disk is replaced by these settings and the lines passed
// in.
std::string SaveSettings(const fs::path& path, const Settings& settings,
                         const std::vector<std::string>& notUnderstood) {
  std::error_code ec;
  // The folder has to exist before it can be locked; the error_code form reports a failure without
  // throwing.
  fs::create_directories(path.parent_path(), ec);
  const system::FolderLock lock(path.parent_path());
  return Replace(path, settings, notUnderstood);
}

std::string UpdateSettings(const fs::path& path, const std::function<void(Settings&)>& change,
                           Settings& kept, bool& unreadable) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const system::FolderLock lock(path.parent_path());
  // Read only once the lock is held. If another game has just stored volume 60 and this one
  // changes fullscreen, the 60 is read here and written back.
  SettingsFile file = ReadSettingsFile(path);
  unreadable = !file.unreadable.empty();
  // Returns before `change` runs, leaving `kept` untouched.
  if (unreadable)
    return "cannot read the settings (" + file.unreadable + "); the file is left as it is";
  change(file.settings);
  // Set before the write, so `kept` holds the changed settings even when Replace returns an error.
  kept = file.settings;
  return Replace(path, file.settings, file.notUnderstood);
}

}  // namespace host
