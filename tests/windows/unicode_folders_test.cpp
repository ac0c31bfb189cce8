// Folders with letters beyond ASCII, as a user's name puts them into every
// path of the user's own folders: the saved files and the settings are
// written and read there, and the paths the machine keeps as UTF-8 text
// lead to them.
#include <gtest/gtest.h>
#include <process.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/desktop/settings.h"
#include "host/host.h"
#include "host/machine/machine.h"
#include "host/system/system.h"
#include "host/testing/testing.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* what;
  const wchar_t* folder;
  const char* utf8;  // the same name as the machine's text
};
const Case kCases[] = {
    {"Latin-1", L"Zo\u00eb \u00c5ngstr\u00f6m", "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m"},
    {"Latin Extended", L"\u0141ukasz \u017b\u00f3\u0142\u0107", "\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87"},
    {"Cyrillic", L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439", "\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9"},
    {"CJK", L"\u6771\u4eac \u592a\u90ce", "\xe6\x9d\xb1\xe4\xba\xac \xe5\xa4\xaa\xe9\x83\x8e"},
};

class UnicodeFolders : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            (L"grimble-unicode-" + std::to_wstring(_getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  void TearDown() override {
    host::machine::SetSaveDirectory("");
    fs::remove_all(base_);
  }
  fs::path base_;
};

TEST_P(UnicodeFolders, TextAndPathAreTheSameName) {
  const Case& c = GetParam();
  EXPECT_EQ(host::system::TextOf(fs::path(c.folder)), c.utf8);
  EXPECT_EQ(host::system::PathOf(c.utf8).native(), std::wstring(c.folder));
}

TEST_P(UnicodeFolders, SavedFilesAreWrittenAndReadThere) {
  const Case& c = GetParam();
  const fs::path dir = base_ / c.folder / L"Grimblewheel";
  host::testing::MachineSetup setup;
  setup.dataDir = GRIMBLE_DATA_DIR;
  ASSERT_EQ(host::testing::StartMachine(setup), "");
  host::machine::SetSaveDirectory(host::system::TextOf(dir));
  const std::vector<uint8_t> table = {'A', 'n', 'n', '\r', '\n', ' ', '7', ' ', '\r', '\n'};
  ASSERT_EQ(host::WriteSavedFile("HIGHSCOR.dat", table), "");
  EXPECT_TRUE(fs::is_regular_file(dir / L"HIGHSCOR.dat")) << c.what;
  EXPECT_EQ(host::ReadSavedFile("HIGHSCOR.dat"), table);
  // Nothing else is left in the folder: no temporary file, no lock.
  std::vector<std::wstring> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::wstring>{L"HIGHSCOR.dat"});
}

TEST_P(UnicodeFolders, SettingsAreChangedAndReadBackThere) {
  const fs::path file = base_ / GetParam().folder / L"Grimblewheel" / L"grimblewheel.ini";
  host::Settings kept;
  bool unreadable = true;
  // Twice: the first makes the file, the second replaces it.
  for (const int volume : {40, 70}) {
    ASSERT_EQ(host::UpdateSettings(
                  file, [&](host::Settings& s) { s.volume = volume; }, kept, unreadable),
              "");
    EXPECT_FALSE(unreadable);
    const host::SettingsFile read = host::ReadSettingsFile(file);
    EXPECT_EQ(read.unreadable, "");
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.settings.volume, volume);
  }
  std::vector<std::wstring> left;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::wstring>{L"grimblewheel.ini"});
}

INSTANTIATE_TEST_SUITE_P(Names, UnicodeFolders, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ' || ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
