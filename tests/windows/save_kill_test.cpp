// The highscore table survives the program being ended by TerminateProcess
// in the middle of a rewrite: afterwards the file holds the old table or
// the new one, whole.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "screens/highscore_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsSave, TableIsOldOrNewWholeAfterATerminateAtAnyMoment) {
  const fs::path dir =
      fs::temp_directory_path() / ("grimble-kill-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The same two tables as the writer's, of different lengths, so that a
  // cut-off or mixed file shows.
  const std::vector<uint8_t> a =
      screens::EncodeHighscoreFile({{{"ANNA", 42}, {"BOB", 17}, {"CAT", 5}, {"DAN", 0}}});
  const std::vector<uint8_t> b = screens::EncodeHighscoreFile(
      {{{"ZEPHYRINE", 31000}, {"", -3}, {"Q Q", 12}, {"LONGNAME10", 1}}});
  {
    std::ofstream out(dir / "HIGHSCOR.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size()));
  }
  std::wstring command = L"\"" + fs::path(GRIMBLE_SAVE_WRITER).wstring() + L"\" \"" +
                         dir.wstring() + L"\"";
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> delayMs(0, 20);
  int cutShort = 0;
  for (int round = 0; round < 40; ++round) {
    // The writer says when its first table is written: the kill comes
    // while it rewrites the file again and again.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &start, &process));
    CloseHandle(writeEnd);
    char said[8] = {};
    DWORD got = 0;
    ReadFile(readEnd, said, sizeof said - 1, &got, nullptr);
    CloseHandle(readEnd);
    ASSERT_EQ(std::string(said, got).substr(0, 7), "writing");
    Sleep(static_cast<DWORD>(delayMs(random)));
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (code == STILL_ACTIVE) {
      ++cutShort;
      TerminateProcess(process.hProcess, 9);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 9u) << "the writer stopped by itself";
    const std::vector<uint8_t> now = ReadWhole(dir / "HIGHSCOR.dat");
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  EXPECT_EQ(cutShort, 40);
  // The lock lives only while it is held.
  EXPECT_FALSE(fs::exists(dir / "grimblewheel.lock"));
  fs::remove_all(dir);
}

}  // namespace
