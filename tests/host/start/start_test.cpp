// The program's start as a player meets it: what it prints and the status
// it ends with, for the options that end it before the game begins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "game/run.h"
#include "host/start/options.h"

namespace {

namespace fs = std::filesystem;

TEST(Start, EndsBeforeTheGameWithOneLineAndItsStatus) {
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string printed;  // a regular expression: standard error, else standard output
  };
  const fs::path dir = game_test::TempFolder("start_lines");
  // The parent folder is not created, so opening the recording for writing must fail with the "No
  // such file or directory" that the second case expects.
  const std::string missing = (dir / "no-such-folder" / "game.gwrec").string();
  const Case cases[] = {
      {"version", "--version", 0, "grimblewheel " GRIMBLE_VERSION "\n"},
      {"record into a missing folder", "--record '" + missing + "'", 1,
       "grimblewheel: " + missing +
           ": cannot write the recording \\(No such file or directory\\)\n"},
      {"a bad option", "--bogus", 2, "grimblewheel: unknown option --bogus\n(.|\n)*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    const std::string command = std::string("'") + GRIMBLE_EXE + "' --headless " + c.args + " > '" +
                                out + "' 2> '" + err + "'";
    // std::system gives a wait status, not the exit code; a program killed by a signal becomes -1,
    // which no case expects.
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
    // Standard error wins if it holds anything, so a stray warning makes the version case fail
    // too.
    const std::string printed =
        game_test::ReadText(err).empty() ? game_test::ReadText(out) : game_test::ReadText(err);
    // regex_match must cover the whole text, so an extra line fails unless the pattern allows it,
    // as the bad option's tail does.
    EXPECT_TRUE(std::regex_match(printed, std::regex(c.printed))) << printed;
    EXPECT_FALSE(fs::exists(missing));
  }
}

// --timedemo N plays its script N times, each on a new machine from the
// start, and times the runs after the first apart.
TEST(Start, TimedemoWithACountPlaysTheScriptAgainFromTheStart) {
  const fs::path dir = game_test::TempFolder("start_timedemo");
  game_test::WriteText(dir / "play.txt",
                       "100 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap UP\n+150 tap ENTER\n"
                       "+3000 end\n");
  const std::string out = (dir / "out.txt").string();
  const std::string command = std::string("'") + GRIMBLE_EXE + "' --headless --data '" +
                              GRIMBLE_DATA_DIR + "' --script '" + (dir / "play.txt").string() +
                              "' --timedemo 4 > '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::smatch m;
  const std::string printed = game_test::ReadText(out);
  ASSERT_TRUE(std::regex_match(printed, m,
                               std::regex("([0-9]+) frames in [0-9.]+ s \\([0-9]+ fps\\)\n"
                                          "runs 2 to 4: ([0-9]+) frames in [0-9.]+ s, "
                                          "[0-9.]+ us a frame\n")))
      << printed;
  EXPECT_GT(std::stoi(m[1]), 0);
  EXPECT_EQ(std::stoi(m[2]), 3 * std::stoi(m[1]));
}

// The README's table of options names every option the program takes.
TEST(Start, TheReadmeListsEveryOption) {
  std::ifstream in(fs::path(GRIMBLE_SOURCE_DIR) / "README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  const std::string text = readme.str();
  const size_t from = text.find("## Command-line options");
  ASSERT_NE(from, std::string::npos);
  // With no later heading, find gives npos; the length is then still past the end, and substr
  // stops at the end of the text.
  const std::string section = text.substr(from, text.find("\n## ", from + 1) - from);
  const std::string usage = host::UsageText();
  const std::regex option("--[a-z-]+");
  std::set<std::string> missing;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
       it != std::sregex_iterator(); ++it) {
    // Only the opening backtick is required, so an option followed by its argument inside the same
    // backticks counts.
    if (section.find("`" + it->str()) == std::string::npos) missing.insert(it->str());
  }
  // The message is built only on failure, when the set has a first element to read.
  EXPECT_TRUE(missing.empty()) << "not in the README: " << *missing.begin();
}

}  // namespace
