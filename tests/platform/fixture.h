// Small fixtures of the platform and font tests: sheets built from records,
// a page to draw on, a private data folder and a fresh headless machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/testing/testing.h"
#include "platform/image_format.h"
#include "platform/sheets.h"

namespace platform_test {

namespace fs = std::filesystem;

struct SpriteSource {
  int width;
  int height;
  std::vector<uint8_t> pixels;  // row by row
};

// The bytes of a sheet holding the records one after the other.
inline std::vector<uint8_t> SheetBytes(const std::vector<SpriteSource>& sprites) {
  std::vector<uint8_t> bytes;
  for (const SpriteSource& s : sprites)
    platform::AppendSpriteRecord(bytes, s.width, s.height, s.pixels);
  return bytes;
}

inline platform::WordArray WordsOf(const std::vector<uint8_t>& bytes) {
  platform::WordArray words((bytes.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    words[i / 2] = static_cast<int16_t>(static_cast<uint16_t>(words[i / 2]) |
                                        (static_cast<uint16_t>(bytes[i]) << (8 * (i % 2))));
  return words;
}

inline platform::WordArray SheetOf(const std::vector<SpriteSource>& sprites) {
  return WordsOf(SheetBytes(sprites));
}

// A w x h sprite whose every pixel is `colour`.
inline SpriteSource Solid(int w, int h, uint8_t colour) {
  return {w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), colour)};
}

// A page of 320 x 200 filled with one colour.
struct TestPage {
  explicit TestPage(uint8_t fill = 0) : bytes(64000, fill) {}
  uint8_t* data() { return bytes.data(); }
  uint8_t& at(int x, int y) { return bytes[static_cast<size_t>(y * 320 + x)]; }
  std::vector<uint8_t> bytes;
};

// A data folder of the test's own, removed afterwards, with a headless
// machine that reads from it.
class DataDir {
 public:
  DataDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("grimble_" + std::string(info->test_suite_name()) + "_" +
                                        info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~DataDir() {
    host::testing::StopMachine();
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) const {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string Start(host::testing::MachineSetup setup = {}) const {
    setup.dataDir = dir_.string();
    return host::testing::StartMachine(setup);
  }
  const fs::path& Path() const { return dir_; }

 private:
  fs::path dir_;
};

// Runs game code that should stop the program; returns what it printed.
inline std::string FatalMessageOf(const std::function<void()>& code) {
  ::testing::internal::CaptureStderr();
  const int status = host::testing::RunGame(code);
  std::string printed = ::testing::internal::GetCapturedStderr();
  if (status != 1) printed = "exit status " + std::to_string(status) + ": " + printed;
  return printed;
}

}  // namespace platform_test
