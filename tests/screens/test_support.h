// Shared fixtures of the screens' tests: a private copy of the data folder,
// a fresh headless machine, and looks at the screen and the files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font/text.h"
#include "host/host.h"
#include "host/machine/machine.h"
#include "host/testing/testing.h"
#include "platform/keyboard.h"
#include "shared/settings.h"

namespace screens_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A copy of the game's data files that a test may change.
class DataCopy {
 public:
  DataCopy() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("grimble_" + std::string(info->test_suite_name()) + "_" +
                                        info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& entry : fs::directory_iterator(GRIMBLE_DATA_DIR))
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
  }
  ~DataCopy() { fs::remove_all(dir_); }
  const fs::path& Dir() const { return dir_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// Every test starts from the settings of a fresh program start, with the
// game's handler removed and the font loaded as start-up leaves it.
class ScreenTest : public ::testing::Test {
 protected:
  void Start(const std::string& script, int64_t stopAfterMs = 600'000) {
    host::testing::MachineSetup setup;
    setup.dataDir = data_.Dir().string();
    setup.script = script;
    setup.stopAfterMs = stopAfterMs;
    const std::string error = host::testing::StartMachine(setup);
    ASSERT_EQ(error, "");
    platform::KeyboardOff();
    shell::speedLevel = 5;
    shell::scenario = 1;
    shell::soundOn = 0;
    shell::showFps = 0;
    shell::saveHighscore = 0;
    shell::finalScore = 0;
    font::LoadFont();
  }
  void TearDown() override {
    platform::KeyboardOff();
    host::testing::StopMachine();
  }

  static uint8_t Pixel(int x, int y) { return host::ScreenPage()[y * host::kScreenWidth + x]; }

  // Non-zero pixels in rows y0..y1 of the screen.
  static int InkInRows(int y0, int y1) {
    int ink = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < host::kScreenWidth; ++x) ink += Pixel(x, y) != 0;
    return ink;
  }

  // The screen as the player sees it: red, green, blue of every pixel.
  static std::vector<uint8_t> ShownColours() {
    const uint8_t* page = host::ScreenPage();
    const uint8_t* dac = host::DacTable();
    std::vector<uint8_t> colours;
    for (int i = 0; i < host::kPageBytes; ++i)
      colours.insert(colours.end(), dac + page[i] * 3, dac + page[i] * 3 + 3);
    return colours;
  }

  DataCopy data_;
};

}  // namespace screens_test
