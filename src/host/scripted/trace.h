// The session trace: one JSON object per line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// A line that cannot be written is said once (outputs.h); during the run it
// ends the run, which is then over.
class TraceWriter {
 public:
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Frame(int64_t nowNs, int32_t frame, float clock, std::string_view fields);
  void Sound(int64_t nowNs, std::string_view text);
  // After the run: a failure is said, and the caller asks AnOutputFailed.
  void Exit(int64_t nowNs, int status);
  void Close();

 private:
  // False when the line could not be written; the file is closed then.
  bool Written(int printed);

  std::FILE* file_ = nullptr;
  std::string path_;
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
