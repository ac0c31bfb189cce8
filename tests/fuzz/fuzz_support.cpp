/*
 * Keeps one temporary data folder per process in dataDir; StartMachine creates it, so it must run
 * before PutDataFile, which would otherwise write to a relative path.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/machine/machine.h"
#include "host/testing/testing.h"

namespace fuzz {
namespace {

std::filesystem::path dataDir;

void RemoveDataDir() {
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
}

}  // namespace

void StartMachine() {
  if (dataDir.empty()) {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/grimble-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dataDir = pattern;
    // Registered after dataDir was constructed, so the removal runs before dataDir is destroyed.
    std::atexit(RemoveDataDir);
  }
  host::testing::MachineSetup setup;
  setup.dataDir = dataDir.string();
  setup.stopAfterMs = 10'000;
  if (!host::testing::StartMachine(setup).empty()) std::abort();
}

void PutDataFile(std::string_view name, const uint8_t* data, size_t size) {
  std::ofstream out(dataDir / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RunGuarded(const std::function<void()>& code) {
  host::machine::SilenceFatalMessages(true);
  host::testing::RunGame(code);
}

}  // namespace fuzz
