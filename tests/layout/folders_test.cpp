// The house rules of src/: which folder may include which, and where SDL,
// Emscripten and libpng may appear. Read from the source tree itself, so a
// change that breaks a rule fails here rather than in a review.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSrc = fs::path(GRIMBLE_SOURCE_DIR) / "src";

// What each folder may include besides itself. "host.h" is the machine's
// one header for the game.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    // The game's floors, from the bottom up.
    {"platform", {"host.h"}},
    {"shared", {"host.h"}},
    {"font", {"platform"}},
    {"world", {"shared", "platform"}},
    {"actors", {"world", "shared", "platform", "host.h"}},
    {"scene", {"actors", "world", "shared", "platform"}},
    {"screens", {"font", "platform", "shared", "host.h"}},
    {"shell", {"screens", "scene", "actors", "world", "font", "platform", "shared", "host.h"}},
    // The machine, from the bottom up: the operating system's services
    // (one header, one implementation per system), then the layers.
    {"host/maths", {}},
    {"host/system", {}},
    {"host/posix", {"host/system"}},
    {"host/windows", {"host/system"}},
    {"host/tape", {"host/system", "host.h"}},
    {"host/machine", {"host/tape", "host/system", "host.h"}},
    {"host/input", {"host/machine", "host/tape", "host/system", "host.h"}},
    {"host/scripted", {"host/machine", "host/tape", "host/system", "host.h"}},
    {"host/headless", {"host/scripted", "host/machine", "host/tape", "host/system", "host.h"}},
    {"host/start",
     {"host/headless", "host/scripted", "host/machine", "host/tape", "host/system", "host.h"}},
    {"host/desktop",
     {"host/scripted", "host/input", "host/machine", "host/tape", "host/system", "host.h"}},
    {"host/sdl",
     {"host/desktop", "host/start", "host/headless", "host/scripted", "host/input", "host/machine",
      "host/tape", "host/system", "host.h"}},
    {"host/web",
     {"host/start", "host/headless", "host/scripted", "host/input", "host/machine", "host/tape",
      "host/system", "host.h"}},
    {"host/testing",
     {"host/headless", "host/scripted", "host/machine", "host/tape", "host/system", "host.h"}},
};

struct Include {
  fs::path file;
  std::string target;  // as written between the quotes or brackets
  bool system = false;
};

std::string FolderOf(const fs::path& file) {
  const fs::path rel = fs::relative(file, kSrc).parent_path();
  return rel.generic_string();
}

// The folder an include of the project names ("host/sdl/audio.h" is in
// host/sdl, "host/host.h" is host.h itself).
std::string FolderNamed(const std::string& target) {
  if (target == "host/host.h") return "host.h";
  return fs::path(target).parent_path().generic_string();
}

std::vector<fs::path> SourceFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSrc)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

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
    const auto rules = kMayInclude.find(from);
    ASSERT_NE(rules, kMayInclude.end()) << "no rule for the folder " << from;
    EXPECT_TRUE(rules->second.count(to))
        << Rel(inc.file) << " (" << from << ") includes \"" << inc.target << "\" (" << to << ")";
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
    for (const std::string& next : edges[folder]) {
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
    if (entry.is_regular_file()) loose.push_back(entry.path().filename().string());
  EXPECT_EQ(loose, std::vector<std::string>{"host.h"});
  for (const fs::path& file : SourceFiles()) {
    const std::string name = file.filename().string();
    EXPECT_FALSE(name.starts_with("sdl_") || name.starts_with("web_")) << Rel(file);
  }
}

}  // namespace
