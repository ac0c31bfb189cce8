// The Debian package: its files all under /usr, the runtime libraries as
// dependencies, no maintainer scripts, a program that runs from an
// unpacked root, nothing left after dpkg removes it, lintian without errors.
#include <gtest/gtest.h>

#include <sstream>

#include "game/run.h"
#include "install/install_files.h"

namespace {

namespace fs = std::filesystem;
using game_test::ReadText;
using install_test::ExpectedFiles;
using install_test::FilesUnder;
using install_test::HasTool;
using install_test::Shell;

TEST(Package, InstallsUnderUsrWithItsRuntimeLibrariesAndPassesLintian) {
  if (!HasTool("dpkg-deb") || !HasTool("dpkg-shlibdeps"))
    GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed";
  const fs::path root = game_test::TempFolder("package");
  const std::string log = (root / "cpack.log").string();
  ASSERT_EQ(Shell("cpack -G DEB --config '" GRIMBLE_BINARY_DIR "/CPackConfig.cmake' -B '" +
                  root.string() + "' > '" + log + "' 2>&1"),
            0)
      << ReadText(log);
  const fs::path deb = root / ("grimblewheel_" GRIMBLE_DEB_VERSION "_" GRIMBLE_DEB_ARCH ".deb");
  ASSERT_TRUE(fs::exists(deb)) << ReadText(log);

  ASSERT_EQ(
      Shell("dpkg-deb -f '" + deb.string() + "' Depends > '" + (root / "depends").string() + "'"),
      0);
  const std::string depends = ReadText(root / "depends");
  for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libc6", "libstdc++6", "libgcc-s1"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in: " << depends;
  EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;

  // Only the control file and the checksums: nothing runs at install or
  // removal, and dpkg removes every file it unpacked.
  const fs::path control = root / "control";
  ASSERT_EQ(Shell("dpkg-deb -e '" + deb.string() + "' '" + control.string() + "'"), 0);
  EXPECT_EQ(FilesUnder(control), (std::set<std::string>{"control", "md5sums"}));

  // The licence, and no made-up address: no homepage is configured.
  const std::string fields = ReadText(control / "control");
  EXPECT_EQ(fields.find("example"), std::string::npos) << fields;
  EXPECT_EQ(fields.find("Homepage:"), std::string::npos) << fields;
  const fs::path unpacked = root / "root";
  ASSERT_EQ(Shell("dpkg-deb -x '" + deb.string() + "' '" + unpacked.string() + "'"), 0);
  std::set<std::string> expected;
  for (const std::string& file : ExpectedFiles())
    expected.insert("usr/" + (file == "bin/grimblewheel" ? "games/grimblewheel" : file));
  EXPECT_EQ(FilesUnder(unpacked), expected);

  // The unpacked program finds its data and keeps the table in the home.
  const fs::path home = root / "home", play = root / "play";
  fs::create_directories(home);
  fs::create_directories(play);
  game_test::WriteText(play / "script.txt", game_test::ScriptFile("screens_quick_quit.txt"));
  EXPECT_EQ(Shell("cd '" + play.string() + "' && env -u XDG_DATA_HOME HOME='" + home.string() +
                  "' " GRIMBLE_RUN_PREFIX "'" + (unpacked / "usr/games/grimblewheel").string() +
                  "' --headless --script script.txt > /dev/null 2>&1"),
            0);
  EXPECT_FALSE(fs::exists(home / ".local/share/grimblewheel/HIGHSCOR.dat"))
      << "a run that only looks at the table writes none";

  // dpkg itself installs and removes it in a root of its own.
  const fs::path system = root / "system";
  for (const char* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
    fs::create_directories(system / dir);
  game_test::WriteText(system / "var/lib/dpkg/status", "");
  // The package's architecture is one this root takes (a cross-built
  // package's is not the build machine's).
  game_test::WriteText(system / "var/lib/dpkg/arch", GRIMBLE_DEB_ARCH "\n");
  const std::string dpkg =
      "dpkg --root='" + system.string() + "' --force-depends --force-not-root --log=/dev/null ";
  const std::string dpkgLog = (root / "dpkg.log").string();
  ASSERT_EQ(Shell(dpkg + "-i '" + deb.string() + "' > '" + dpkgLog + "' 2>&1"), 0)
      << ReadText(dpkgLog);
  EXPECT_TRUE(fs::exists(system / "usr/games/grimblewheel"));
  ASSERT_EQ(Shell(dpkg + "-r grimblewheel > '" + dpkgLog + "' 2>&1"), 0) << ReadText(dpkgLog);
  std::set<std::string> left;
  for (const std::string& file : FilesUnder(system))
    if (file.rfind("var/", 0) != 0) left.insert(file);
  EXPECT_EQ(left, std::set<std::string>{}) << "removing the package leaves files behind";
  EXPECT_FALSE(fs::exists(system / "usr")) << "or folders";

  if (!HasTool("lintian")) GTEST_SKIP() << "lintian is not installed";
  const fs::path report = root / "lintian.txt";
  Shell("lintian '" + deb.string() + "' > '" + report.string() + "' 2>&1");
  std::istringstream lines(ReadText(report));
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  const std::string copyright = ReadText(unpacked / "usr/share/doc/grimblewheel/copyright");
  EXPECT_NE(copyright.find("License: MIT"), std::string::npos);
  EXPECT_NE(copyright.find("The Grimblewheel authors"), std::string::npos);
  EXPECT_EQ(copyright.find("All rights reserved"), std::string::npos);
}

}  // namespace
