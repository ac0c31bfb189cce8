// Files the command line names, each bad in a way a hostile or unlucky user
// can make it: the program stops before it plays with one line and the
// status of its kind (2 for a bad argument, 1 for a failure), within little
// memory, and never hangs on a device or a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "robust/run.h"

namespace {

namespace fs = std::filesystem;

// The program's own memory before it reads anything is some 30 MB with the
// sanitizers; a bad file adds nothing to it.
constexpr long kMemoryLimitKb = 64 * 1024;

struct Case {
  const char* name;
  std::function<void(const fs::path& dir)> make;  // the fixture, in the run's folder
  std::vector<std::string> args;
  int status;
  const char* line;  // a regular expression for the one line said
};

void Sparse(const fs::path& path, uintmax_t size) {
  game_test::WriteText(path, "");
  fs::resize_file(path, size);
}

const Case kCases[] = {
    {"a script of endless zeros", nullptr, {"--script", "/dev/zero"}, 2,
     "grimblewheel: /dev/zero: cannot read the script \\(not a regular file\\)"},
    {"a script of 2 GiB",
     [](const fs::path& dir) { Sparse(dir / "big.txt", uintmax_t(2) << 30); },
     {"--script", "big.txt"}, 2,
     "grimblewheel: big.txt: cannot read the script \\(larger than a script can be, 1048576 "
     "bytes\\)"},
    {"a script one byte too large",
     [](const fs::path& dir) {
       game_test::WriteText(dir / "big.txt", std::string((1 << 20) + 1, '\n'));
     },
     {"--script", "big.txt"}, 2,
     "grimblewheel: big.txt: cannot read the script \\(larger than a script can be, 1048576 "
     "bytes\\)"},
    {"a script that is a pipe",
     [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0); },
     {"--script", "pipe"}, 2, "grimblewheel: pipe: cannot read the script \\(not a regular file\\)"},
    {"a script that is a folder",
     [](const fs::path& dir) { fs::create_directory(dir / "folder"); },
     {"--script", "folder"}, 2, "grimblewheel: folder: cannot read the script \\(a folder\\)"},
    {"a script that is not there", nullptr, {"--script", "missing.txt"}, 2,
     "grimblewheel: missing.txt: cannot read the script \\(No such file or directory\\)"},
    {"a script named with control bytes", nullptr, {"--script", "a\x1b[2Jb"}, 2,
     "grimblewheel: a\\\\x1B\\[2Jb: cannot read the script \\(No such file or directory\\)"},
    {"a script with a control byte in a bad line",
     [](const fs::path& dir) { game_test::WriteText(dir / "bad.txt", "10 tap \x1b[31m\n"); },
     {"--script", "bad.txt"}, 2,
     "grimblewheel: bad.txt:1: unknown key '\\\\x1B\\[31m'"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BadInputs : public ::testing::TestWithParam<Case> {};

TEST_P(BadInputs, StopWithOneLineAndTheirStatusInLittleMemory) {
  const Case& c = GetParam();
  const fs::path dir = game_test::TempFolder("bad_inputs");
  if (c.make) c.make(dir);
  std::vector<std::string> args{"--headless", "--data", GRIMBLE_DATA_DIR};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const robust_test::ChildRun run = robust_test::RunChild(dir, args, /*limitSeconds=*/60);
  ASSERT_FALSE(run.timedOut) << "the program hung";
  EXPECT_EQ(run.signal, 0) << run.errors;
  EXPECT_EQ(run.status, c.status) << run.errors;
  EXPECT_TRUE(std::regex_match(run.errors, std::regex(std::string(c.line) + "\n"))) << run.errors;
  EXPECT_LT(run.peakRssKb, kMemoryLimitKb);
  if (!HasFailure()) fs::remove_all(dir);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, BadInputs, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
