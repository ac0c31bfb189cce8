// `cmake --install` into a player's ~/.local: the game runs from there,
// keeps the player's table apart, and neither a reinstall nor the uninstall
// touches that table.
#include <gtest/gtest.h>

#include <sstream>

#include "game/run.h"
#include "install/install_files.h"
#include "screens/highscore_file.h"

namespace {

namespace fs = std::filesystem;
using game_test::ReadText;
using install_test::ExpectedFiles;
using install_test::FilesUnder;
using install_test::HasTool;
using install_test::Shell;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = game_test::TempFolder("install");
    home_ = root_ / "home";
    prefix_ = home_ / ".local";
    table_ = home_ / ".local/share/grimblewheel/HIGHSCOR.dat";
    fs::create_directories(home_);
  }

  // Installs the build into the prefix.
  void InstallBuild() {
    ASSERT_EQ(Shell("cmake --install '" GRIMBLE_BINARY_DIR "' --prefix '" + prefix_.string() +
                    "' > '" + (root_ / "install.log").string() + "' 2>&1"),
              0)
        << ReadText(root_ / "install.log");
  }

  // The installed program, started the way the desktop starts it: no
  // options but the script, in a folder without data, XDG_DATA_HOME unset.
  game_test::GameRun PlayInstalled(const std::string& scriptName) {
    const fs::path dir = root_ / "play";
    fs::create_directories(dir);
    game_test::WriteText(dir / "script.txt", game_test::ScriptFile(scriptName));
    game_test::GameRun run;
    run.status = Shell("cd '" + dir.string() + "' && env -u XDG_DATA_HOME HOME='" + home_.string() +
                       "' " GRIMBLE_RUN_PREFIX "'" + (prefix_ / "bin/grimblewheel").string() +
                       "' --headless --script script.txt 2> stderr.txt > /dev/null");
    run.errors = ReadText(dir / "stderr.txt");
    return run;
  }

  fs::path root_, home_, prefix_, table_;
};

TEST_F(Install, KeepsThePlayersTableThroughReinstallAndUninstall) {
  InstallBuild();
  EXPECT_EQ(FilesUnder(prefix_), ExpectedFiles());
  const std::string shipped = ReadText(prefix_ / "share/games/grimblewheel/HIGHSCOR.dat");

  // A player's table from earlier games, low enough for the script's game.
  const screens::HighscoreTable before = {{{"Anna", 50}, {"Bob", 40}, {"Cat", 30}, {"Dan", 0}}};
  fs::create_directories(table_.parent_path());
  const auto beforeBytes = screens::EncodeHighscoreFile(before);
  game_test::WriteText(table_, std::string(beforeBytes.begin(), beforeBytes.end()));
  const game_test::GameRun run = PlayInstalled("screens_highscore_game.txt");
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string played = ReadText(table_);
  const screens::HighscoreTable after = screens::DecodeHighscoreFile(Bytes(played));
  EXPECT_EQ(after[3].name, "Zed") << played;
  EXPECT_GE(after[3].score, 1);
  EXPECT_EQ(ReadText(prefix_ / "share/games/grimblewheel/HIGHSCOR.dat"), shipped)
      << "the installed data is never written";

  InstallBuild();
  EXPECT_EQ(ReadText(table_), played) << "a reinstall keeps the player's table";
  EXPECT_EQ(FilesUnder(prefix_).size(), ExpectedFiles().size() + 1);

  // The uninstall target reads the manifest of the build's last install.
  ASSERT_EQ(Shell("cmake --build '" GRIMBLE_BINARY_DIR "' --target uninstall > '" +
                  (root_ / "uninstall.log").string() + "' 2>&1"),
            0)
      << ReadText(root_ / "uninstall.log");
  EXPECT_EQ(FilesUnder(prefix_), std::set<std::string>{"share/grimblewheel/HIGHSCOR.dat"})
      << "the uninstall leaves only the player's table";
  EXPECT_EQ(ReadText(table_), played);
  EXPECT_FALSE(fs::exists(prefix_ / "share/games/grimblewheel")) << "its own folder goes too";
  // The folders it emptied go, below the prefix's own two levels.
  for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
    const fs::path rel = fs::relative(entry.path(), prefix_);
    if (entry.is_directory() && std::distance(rel.begin(), rel.end()) >= 3) {
      EXPECT_FALSE(fs::is_empty(entry.path())) << rel << " was left empty";
    }
  }
  EXPECT_TRUE(fs::exists(prefix_ / "share/icons")) << "a folder of everyone's stays";
}

TEST_F(Install, WritesNoTableForARunThatOnlyLooksAtIt) {
  InstallBuild();
  const game_test::GameRun run = PlayInstalled("screens_quick_quit.txt");
  ASSERT_EQ(run.status, 0) << run.errors;
  // The game reads the table at its end: the shipped one, left where it is.
  EXPECT_FALSE(fs::exists(table_));
  EXPECT_FALSE(fs::exists(table_.parent_path()));
}

TEST_F(Install, DesktopEntryAndMetainfoPassTheirValidators) {
  InstallBuild();
  const fs::path desktop = prefix_ / "share/applications/" GRIMBLE_APP_ID ".desktop";
  const fs::path metainfo = prefix_ / "share/metainfo/" GRIMBLE_APP_ID ".metainfo.xml";
  const std::string desktopText = ReadText(desktop);
  EXPECT_NE(desktopText.find("\nExec=grimblewheel\n"), std::string::npos);
  EXPECT_NE(desktopText.find("\nIcon=grimblewheel\n"), std::string::npos);
  const std::string metainfoText = ReadText(metainfo);
  EXPECT_NE(metainfoText.find("<project_license>MIT</project_license>"), std::string::npos);
  EXPECT_NE(metainfoText.find("<metadata_license>CC0-1.0</metadata_license>"), std::string::npos);
  // With no homepage or screenshot address configured, none is made up.
  for (const char* absent : {"example", "<url", "<screenshot", "http"})
    EXPECT_EQ(metainfoText.find(absent), std::string::npos) << absent;
  for (const char* shot : {"title", "game", "options", "help", "highscores"})
    EXPECT_TRUE(
        fs::exists(fs::path(GRIMBLE_SOURCE_DIR) / "docs/images" / (std::string(shot) + ".png")))
        << shot << ": named by the metainfo when its address is set";
  bool checked = false;
  if (HasTool("desktop-file-validate")) {
    EXPECT_EQ(Shell("desktop-file-validate '" + desktop.string() + "'"), 0);
    checked = true;
  }
  if (HasTool("appstreamcli")) {
    // The one finding allowed: an id that is no reverse domain name, the
    // default of a project without a domain of its own.
    const fs::path report = root_ / "appstream.txt";
    const int status = Shell("appstreamcli validate --no-net '" + metainfo.string() + "' > '" +
                             report.string() + "' 2>&1");
    std::istringstream lines(ReadText(report));
    for (std::string line; std::getline(lines, line);) {
      const bool allowed = std::string(GRIMBLE_APP_ID).find('.') == std::string::npos &&
                           line.find("cid-desktopapp-is-not-rdns") != std::string::npos;
      if (line.rfind("W: ", 0) == 0 || line.rfind("E: ", 0) == 0) {
        EXPECT_TRUE(allowed) << line;
      }
    }
    EXPECT_TRUE(status == 0 || std::string(GRIMBLE_APP_ID).find('.') == std::string::npos)
        << ReadText(report);
    checked = true;
  }
  if (!checked) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

TEST_F(Install, ManualPageNamesEveryOptionOfTheUsage) {
  InstallBuild();
  const fs::path page = root_ / "grimblewheel.6";
  ASSERT_EQ(Shell("gzip -dc '" + (prefix_ / "share/man/man6/grimblewheel.6.gz").string() + "' > '" +
                  page.string() + "'"),
            0);
  // roff writes the option's minus signs as \-.
  std::string text = ReadText(page);
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  ASSERT_EQ(Shell("'" GRIMBLE_EXE "' --help > '" + (root_ / "usage.txt").string() + "'"), 0);
  std::istringstream lines(ReadText(root_ / "usage.txt"));
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t dash = line.find("--");
    if (dash == std::string::npos) continue;
    const std::string option = line.substr(dash, line.find(' ', dash) - dash);
    EXPECT_NE(text.find(option), std::string::npos) << option << " is not in the manual page";
    ++options;
  }
  EXPECT_GT(options, 5);
  for (const char* section : {".SH OPTIONS", ".SH KEYS", ".SH FILES"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
}

}  // namespace
