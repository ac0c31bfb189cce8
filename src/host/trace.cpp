/*
 * Writes a trace as one JSON object per line, with times in milliseconds. Open comes first; while
 * no file is open the writing methods do nothing, so callers need not check. Numbers are formatted
 * as text here, which keeps them exact and short.
 */
#include "host/trace.h"

#include <charconv>

namespace host {

std::string FormatMs(int64_t ns) {
  std::string s = std::to_string(ns / 1'000'000);
  int64_t frac = ns % 1'000'000;
  // Past this return at least one digit is not zero, so the trimming loop below stops before the
  // string is empty: 1,500,000 ns gives "500000", then "1.5".
  if (frac == 0) return s;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(frac));
  std::string f(digits);
  while (f.back() == '0') f.pop_back();
  return s + "." + f;
}

std::string FormatFloat(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  // to_chars writes no terminating zero, so the length comes from `end`.
  return std::string(buf, end);
}

bool TraceWriter::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

// `fields` goes in unescaped and must already be valid JSON members, without a leading comma.
void TraceWriter::Frame(int64_t nowNs, int32_t frame, float clock, std::string_view fields) {
  if (!file_) return;
  std::fprintf(file_, "{\"frame\":%d,\"t\":%s,\"clock\":%s%s%.*s}\n", frame,
               FormatMs(nowNs).c_str(), FormatFloat(clock).c_str(), fields.empty() ? "" : ",",
               static_cast<int>(fields.size()), fields.data());
}

void TraceWriter::Sound(int64_t nowNs, std::string_view text) {
  if (!file_) return;
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (static_cast<unsigned char>(c) < 32) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      escaped += u;
      continue;
    }
    escaped += c;
  }
  std::fprintf(file_, "{\"t\":%s,\"sound\":\"%s\"}\n", FormatMs(nowNs).c_str(), escaped.c_str());
}

void TraceWriter::Exit(int64_t nowNs, int status) {
  if (!file_) return;
  std::fprintf(file_, "{\"t\":%s,\"exit\":%d}\n", FormatMs(nowNs).c_str(), status);
}

void TraceWriter::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace host
