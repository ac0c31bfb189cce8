/*
 * Streams 16-bit mono samples to a WAV file whose length is not known at the start. Open writes a
 * complete 44-byte header, Append adds samples and counts their bytes, and Close goes back to put
 * the final sizes in. Errors come back as text, and a failed write or seek closes the file through
 * Failed, so Append needs a fresh Open after one.
 */
#include "host/scripted/wav_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr uint32_t kHeaderSizeAfterRiff = 36;
// The RIFF size field counts the data and the 36 bytes of header after it.
constexpr uint64_t kMaxDataBytes = (0xFFFFFFFFull - kHeaderSizeAfterRiff) & ~1ull;

// Stores the low byte first, as RIFF requires, whatever the byte order of the machine.
void PutU32(uint8_t* to, uint32_t v) {
  to[0] = uint8_t(v);
  to[1] = uint8_t(v >> 8);
  to[2] = uint8_t(v >> 16);
  to[3] = uint8_t(v >> 24);
}

void PutU16(uint8_t* to, uint16_t v) {
  to[0] = uint8_t(v);
  to[1] = uint8_t(v >> 8);
}

}  // namespace

WavWriter::~WavWriter() {
  // Only frees the stream: without Close, a seekable file keeps the sizes of an empty sound that
  // Open wrote.
  if (file_) std::fclose(file_);
}

// Needs an open file. The error text is taken first because fclose may overwrite errno.
std::string WavWriter::Failed() {
  const std::string why = std::strerror(errno ? errno : EIO);
  std::fclose(file_);
  file_ = nullptr;
  return why;
}

std::string WavWriter::Open(const std::string& path, int rate) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return std::strerror(errno);
  rate_ = rate;
  dataBytes_ = 0;
  // Asking for the current position moves nothing and fails on a pipe, which settles whether Close
  // can patch the header.
  seekable_ = lseek(fileno(file_), 0, SEEK_CUR) >= 0;
  // A stream that cannot go back tells its reader the sound's length is
  // unknown, as streamed WAV files do.
  const uint32_t size = seekable_ ? 0 : 0xFFFFFFFFu;
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  PutU32(header + 4, seekable_ ? kHeaderSizeAfterRiff : size);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, 1);  // PCM
  PutU16(header + 22, 1);  // mono
  PutU32(header + 24, static_cast<uint32_t>(rate));
  // Bytes per second, at two bytes a sample: 44100 Hz gives 88200.
  PutU32(header + 28, static_cast<uint32_t>(rate * 2));
  PutU16(header + 32, 2);
  PutU16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, size);
  errno = 0;
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) return Failed();
  return {};
}

std::string WavWriter::Room(int64_t count) {
  if (count <= 0 || dataBytes_ + 2 * static_cast<uint64_t>(count) <= kMaxDataBytes) return {};
  if (std::string err = Close(); !err.empty()) return err;
  return "the sound is longer than a WAV file can hold, 4 GiB";
}

std::string WavWriter::Append(const int16_t* samples, size_t count) {
  // The whole batch is checked before any of it is written, so reaching the limit never leaves
  // part of a batch behind.
  if (std::string err = Room(static_cast<int64_t>(count)); !err.empty()) return err;
  uint8_t bytes[8192];
  while (count > 0) {
    // The buffer holds 4096 samples, so a batch of 5000 goes out as 4096 and then 904.
    const size_t n = std::min(count, sizeof bytes / 2);
    for (size_t i = 0; i < n; ++i) PutU16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
    errno = 0;
    if (std::fwrite(bytes, 2, n, file_) != n) return Failed();
    dataBytes_ += 2 * n;
    samples += n;
    count -= n;
  }
  return {};
}

std::string WavWriter::Close() {
  if (!file_) return {};
  errno = 0;
  if (seekable_) {
    uint8_t size[4];
    // Ten samples are 20 data bytes: 56 goes to offset 4 and 20 to offset 40.
    PutU32(size, static_cast<uint32_t>(kHeaderSizeAfterRiff + dataBytes_));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) return Failed();
    PutU32(size, static_cast<uint32_t>(dataBytes_));
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)
      return Failed();
  }
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Failed();
  const int closed = std::fclose(file_);
  // The stream is gone even when fclose fails, so the pointer is cleared before the result is
  // looked at.
  file_ = nullptr;
  if (closed != 0) return std::strerror(errno);
  return {};
}

}  // namespace host
