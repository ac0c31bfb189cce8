// Replacing a file in one step, durably, for every file the program
// rewrites (the highscore table, the window's settings): a reader, or the
// next start after a crash, finds the old file or the new one, whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host::machine {

struct Replaced {
  // The step that failed: following the link, making the new file, writing
  // it, or putting it in the old one's place; nothing when it was replaced.
  enum class Failed { kNothing, kLink, kNewFile, kWrite, kMove };
  Failed failed = Failed::kNothing;
  std::string why;             // the system's words
  std::filesystem::path file;  // the file replaced (where a link led)
  bool ok() const { return failed == Failed::kNothing; }
};

// Replaces `target` with `bytes`: the new contents go to a temporary file
// beside it ("NAME.grimblewheel-new-" and six characters), flushed to the
// disk, which then takes the old file's place, the folder flushed too. A
// file reached through a link is replaced where it lives; the link stays.
// Temporary files that writes cut off long ago left behind are removed.
// The caller holds the folder's lock (system::FolderLock), so that programs
// sharing the file take turns.
Replaced ReplaceFile(const std::filesystem::path& target, const std::vector<uint8_t>& bytes);

}  // namespace host::machine
