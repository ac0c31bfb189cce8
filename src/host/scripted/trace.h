// The session trace: one JSON object per line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

class TraceWriter {
 public:
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Frame(int64_t nowNs, int32_t frame, float clock, std::string_view fields);
  void Sound(int64_t nowNs, std::string_view text);
  void Exit(int64_t nowNs, int status);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

// The trace of this run (closed unless --trace), which the game's trace
// calls write to, and the frames the game has shown.
TraceWriter& SessionTrace();
int64_t FramesDone();

// Milliseconds as a decimal without trailing zeros ("14.268185", "50").
std::string FormatMs(int64_t ns);
// The shortest decimal that reads back as the same single-precision value.
std::string FormatFloat(float value);

}  // namespace host
