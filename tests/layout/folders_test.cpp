// The house rules of src/: which folder may include which, and where SDL,
// Emscripten and libpng may appear. Read from the source tree itself, so a
// change that breaks a rule fails here rather than in a review.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build passes the source root in as a macro. Folder names in these tests are paths below src/
// with forward slashes, so that they match the keys of kMayInclude.
const fs::path kSrc = fs::path(GRIMBLE_SOURCE_DIR) / "src";

// What a folder of src/ may include besides itself, as its README's line
// "May include: ..." says: the folders named there in backquotes (siblings,
// or host.h), up to the first ";" (what follows says what it may not), and,
// with "and below", also everything those may include. Nothing when the
// README or its line is missing.
std::optional<std::set<std::string>> RuleOf(const std::string& folder,
                                            std::map<std::string, std::set<std::string>>& known);

std::set<std::string> FoldersNamed(const std::string& folder, const std::string& clause) {
  static const std::regex named("`([^`]+)`");
  const fs::path parent = fs::path(folder).parent_path();
  std::set<std::string> folders;
  for (auto it = std::sregex_iterator(clause.begin(), clause.end(), named);
       it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    if (name == "host.h" || name == "host/host.h") {
      folders.insert("host.h");
      continue;
    }
    if (!name.ends_with("/")) continue;  // a file of its own
    name.pop_back();
    const std::string sibling = (parent / name).generic_string();
    if (fs::is_directory(kSrc / sibling)) folders.insert(sibling);
  }
  return folders;
}

std::optional<std::set<std::string>> RuleOf(const std::string& folder,
                                            std::map<std::string, std::set<std::string>>& known) {
  if (const auto it = known.find(folder); it != known.end()) return it->second;
  std::ifstream in(kSrc / folder / "README.md");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("May include:")) continue;
    const std::string clause = line.substr(0, line.find(';'));
    std::set<std::string> rule = FoldersNamed(folder, clause);
    known[folder] = rule;  // a rule that reaches itself through "below" stops there
    if (clause.find("and below") != std::string::npos) {
      for (const std::string& named : std::set<std::string>(rule)) {
        if (named == "host.h") continue;
        if (const auto below = RuleOf(named, known)) rule.insert(below->begin(), below->end());
      }
    }
    known[folder] = rule;
    return rule;
  }
  return std::nullopt;
}

// A quoted target counts as the project's own and is held to the folder rules; a bracketed one is
// looked at only for SDL, Emscripten and libpng.
struct Include {
  fs::path file;
  std::string target;  // as written between the quotes or brackets
  bool system = false;
};

// src/host/sdl/audio.h gives "host/sdl". A file directly in src/ gives an empty string, which the
// tests take as the mark of an entry point.
std::string FolderOf(const fs::path& file) {
  const fs::path rel = fs::relative(file, kSrc).parent_path();
  return rel.generic_string();
}

// The folder an include of the project names ("host/sdl/audio.h" is in
// host/sdl, "host/host.h" is host.h itself).
std::string FolderNamed(const std::string& target) {
  // The general rule would give "host" here, a name that no entry of kMayInclude lists, so
  // permitted includes of the header would fail.
  if (target == "host/host.h") return "host.h";
  return fs::path(target).parent_path().generic_string();
}

std::vector<fs::path> SourceFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSrc)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the failures in the same order from run
  // to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Reads the files as plain text, without preprocessing: a directive inside an #if counts whatever
// its condition, while one behind // does not, since the # must be the first non-blank character.
// Group 1 is the opening mark, group 2 the target.
std::vector<Include> Includes() {
  static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> includes;
  for (const fs::path& file : SourceFiles()) {
    std::ifstream in(file);
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
      if (std::regex_search(text, m, line)) includes.push_back({file, m[2], m[1] == "<"});
  }
  return includes;
}

std::string Rel(const fs::path& file) { return fs::relative(file, kSrc).generic_string(); }

TEST(Folders, IncludeOnlyTheFoldersBelowThem) {
  std::map<std::string, std::set<std::string>> rules;
  const std::vector<Include> includes = Includes();
  ASSERT_FALSE(includes.empty());
  for (const Include& inc : includes) {
    if (inc.system) continue;
    const std::string from = FolderOf(inc.file);
    if (from.empty()) continue;  // the entry points, which join the game and a host
    if (from == "host") {
      ADD_FAILURE() << Rel(inc.file) << " includes \"" << inc.target << "\"";
      continue;
    }
    const std::string to = FolderNamed(inc.target);
    if (to == from) continue;
    const auto rule = RuleOf(from, rules);
    ASSERT_TRUE(rule) << "src/" << from << "/README.md has no line \"May include: ...\"";
    EXPECT_TRUE(rule->count(to)) << Rel(inc.file) << " (" << from << ") includes \"" << inc.target
                                 << "\" (" << to << ")";
  }
}

// Every folder says what it holds, and every folder of code what it may
// include.
TEST(Folders, EachSaysWhatItHoldsAndMayInclude) {
  for (const char* top : {"src", "board", "web", "tools", "scripts"}) {
    const fs::path root = fs::path(GRIMBLE_SOURCE_DIR) / top;
    std::vector<fs::path> folders{root};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      if (!it->is_directory()) continue;
      if (it->path().filename() == "node_modules") {
        it.disable_recursion_pending();
        continue;
      }
      folders.push_back(it->path());
    }
    for (const fs::path& folder : folders)
      EXPECT_TRUE(fs::is_regular_file(folder / "README.md"))
          << fs::relative(folder, GRIMBLE_SOURCE_DIR).generic_string() << " has no README.md";
  }
  std::map<std::string, std::set<std::string>> rules;
  for (const auto& entry : fs::recursive_directory_iterator(kSrc)) {
    if (!entry.is_directory()) continue;
    bool code = false;
    for (const auto& file : fs::directory_iterator(entry))
      code = code || file.path().extension() == ".cpp" || file.path().extension() == ".h";
    const std::string folder = fs::relative(entry.path(), kSrc).generic_string();
    if (code && folder != "host") {
      EXPECT_TRUE(RuleOf(folder, rules)) << "src/" << folder << "/README.md says no May include";
    }
  }
}

TEST(Folders, KeepEachLibraryAndSystemInOneFolder) {
  struct Case {
    std::regex header;
    std::string folder;
  };
  // The operating systems' own calls stay behind system/system.h, so that
  // every other folder builds for Linux, Windows and the page alike.
  const Case cases[] = {
      {std::regex(R"(^SDL2?[/.])"), "host/sdl"},
      {std::regex(R"(^emscripten)"), "host/web"},
      {std::regex(R"(^png\.h$)"), "host/desktop"},
      {std::regex(R"(^sys/)"), "host/posix"},
      {std::regex(R"(^(windows|shellapi|shlobj|knownfolders|io)\.h$)"), "host/windows"},
  };
  for (const Include& inc : Includes()) {
    if (!inc.system) continue;
    for (const Case& c : cases) {
      if (std::regex_search(inc.target, c.header)) {
        EXPECT_EQ(FolderOf(inc.file), c.folder)
            << Rel(inc.file) << " includes <" << inc.target << ">";
      }
    }
  }
  static const std::regex emscriptenMacro(R"(\bEM_(ASYNC_)?JS\b|\bEMSCRIPTEN_KEEPALIVE\b)");
  for (const fs::path& file : SourceFiles()) {
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (std::regex_search(text, emscriptenMacro)) {
      EXPECT_EQ(FolderOf(file), "host/web") << Rel(file);
    }
  }
}

// A depth-first walk over the includes as they really are, independent of kMayInclude, so a cycle
// written into that table by mistake is still found.
TEST(Folders, FormNoCycle) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& inc : Includes()) {
    const std::string from = FolderOf(inc.file);
    if (inc.system || from.empty()) continue;
    const std::string to = FolderNamed(inc.target);
    if (to != from && to != "host.h") edges[from].insert(to);
  }
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& folder) {
    state[folder] = 1;
    path.push_back(folder);
    // The lookup adds an empty set for a folder that includes nothing. That is harmless to the
    // loops already running over edges, since inserting into a std::map leaves its iterators and
    // references valid.
    for (const std::string& next : edges[folder]) {
      // Meeting a folder that is still on the path closes a cycle. With the path a, b, c and c
      // including b, the message reads "cycle: b -> c -> b".
      if (state[next] == 1) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          cycle += *it + " -> ";
        ADD_FAILURE() << "cycle: " << cycle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[folder] = 2;
  };
  for (const auto& [folder, targets] : edges)
    if (state[folder] == 0) visit(folder);
}

TEST(Folders, LeaveOnlyTheGamesHeaderAtTheTopOfTheHost) {
  std::vector<std::string> loose;
  for (const auto& entry : fs::directory_iterator(kSrc / "host"))
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      loose.push_back(entry.path().filename().string());
  EXPECT_EQ(loose, std::vector<std::string>{"host.h"});
  for (const fs::path& file : SourceFiles()) {
    const std::string name = file.filename().string();
    EXPECT_FALSE(name.starts_with("sdl_") || name.starts_with("web_")) << Rel(file);
  }
}

}  // namespace
