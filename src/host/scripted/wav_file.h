// The speaker's sound as a 16-bit mono PCM WAV file, written as it is made:
// the sizes in the header are filled in when the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Each returns an error text, empty on success; after an error the file
  // is closed.
  std::string Open(const std::string& path, int rate);
  std::string Append(const int16_t* samples, size_t count);
  std::string Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Empty when `count` more samples fit in the format's 32-bit sizes;
  // otherwise the file is closed with the sound so far, and the error says
  // why.
  std::string Room(int64_t count);

 private:
  std::string Failed();

  std::FILE* file_ = nullptr;
  int rate_ = 0;
  uint64_t dataBytes_ = 0;
  bool seekable_ = true;  // a pipe gets the sizes of a sound of unknown length
};

}  // namespace host
