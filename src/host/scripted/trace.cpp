/*
 * Writes the run's frames, sounds and exit status as JSON lines, stamped with the backend's run
 * time in milliseconds. The free functions work on one trace object and one frame counter shared
 * by the whole process, and a frame's fields also go to the game summary. Every write passes its
 * result through Written, which reports a failure and closes the file, so later calls do nothing.
 * Frame and Sound then throw ProgramEnd; Exit and Close only report.
 */
#include "host/scripted/trace.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/machine/backend.h"
#include "host/machine/game_summary.h"
#include "host/scripted/outputs.h"

namespace host {
namespace {

TraceWriter trace;
int64_t framesDone = 0;

}  // namespace

TraceWriter& SessionTrace() { return trace; }
int64_t FramesDone() { return framesDone; }

// True for either reader of TraceFrame: the summary may listen while no trace file is open.
bool TraceEnabled() { return trace.IsOpen() || gameSummary.Listening(); }

void TraceFrame(int32_t frame, float clock, std::string_view fields) {
  trace.Frame(ActiveBackend().RunNs(), frame, clock, fields);
  gameSummary.Frame(fields);
}

void TraceSound(std::string_view musicString) { trace.Sound(ActiveBackend().RunNs(), musicString); }

void FrameDone() { ++framesDone; }

std::string FormatMs(int64_t ns) {
  std::string s = std::to_string(ns / 1'000'000);
  int64_t frac = ns % 1'000'000;
  if (frac == 0) return s;
  char digits[24];
  // Padding to six digits keeps the place value: 1000050 ns leaves 50, written as 000050, and the
  // result is 1.00005.
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(frac));
  std::string f(digits);
  while (f.back() == '0') f.pop_back();
  return s + "." + f;
}

// As std::to_chars does it (which not every standard library has for
// floats): the fewest significant digits that read back as the same value,
// written fixed or with an exponent, whichever is shorter (fixed on a tie).
std::string FormatFloat(float value) {
  // Negative zero compares equal to zero, so only the sign bit tells them apart.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  char sci[32];
  // Precision counts digits after the first, so the last try has nine significant digits, enough
  // to tell any two floats apart.
  for (int precision = 0; precision < 9; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, static_cast<double>(value));
    if (std::strtof(sci, nullptr) == value) break;
  }
  // sci is [-]d[.ddd]e[+-]XX: take the digits and the exponent apart.
  std::string text(sci);
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  const std::string sign = value < 0 ? "-" : "";
  std::string scientific = sign + digits.substr(0, 1);
  if (digits.size() > 1) scientific += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += exp;
  std::string fixed = sign;
  const int n = static_cast<int>(digits.size());
  if (exponent < 0) {
    // For 0.001 the exponent is -3, which puts two zeros before the digit; the five characters tie
    // with 1e-03 and fixed wins.
    fixed += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (exponent + 1 >= n) {
    // A whole number is written with all its digits, as printf does.
    char whole[64];
    // Padding the short digits with zeros would change the number shown: 1073741824 needs only the
    // digits 10737418, but is written in full. The print brings its own sign, so it replaces the
    // one already in place.
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
    fixed = whole;
  } else {
    // Digits 125 with exponent 1 become 12.5.
    fixed += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

bool TraceWriter::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  path_ = path;
  return file_ != nullptr;
}

bool TraceWriter::Written(int printed) {
  if (printed >= 0) return true;
  // The reason is read before fclose, which may change errno; a failure that left errno at zero is
  // called an I/O error.
  OutputFailed(path_, "trace", std::strerror(errno ? errno : EIO));
  std::fclose(file_);
  file_ = nullptr;
  return false;
}

// The fields must already be JSON members without outer braces, since they are pasted in
// unescaped. Their length is passed along because a string_view need not end in a null.
void TraceWriter::Frame(int64_t nowNs, int32_t frame, float clock, std::string_view fields) {
  if (!file_) return;
  if (!Written(std::fprintf(file_, "{\"frame\":%d,\"t\":%s,\"clock\":%s%s%.*s}\n", frame,
                            FormatMs(nowNs).c_str(), FormatFloat(clock).c_str(),
                            fields.empty() ? "" : ",", static_cast<int>(fields.size()),
                            fields.data())))
    throw ProgramEnd{1};
}

void TraceWriter::Sound(int64_t nowNs, std::string_view text) {
  if (!file_) return;
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    // The cast keeps bytes from 128 up, negative where char is signed, out of the
    // control-character branch; they pass through unchanged.
    if (static_cast<unsigned char>(c) < 32) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      escaped += u;
      continue;
    }
    escaped += c;
  }
  if (!Written(std::fprintf(file_, "{\"t\":%s,\"sound\":\"%s\"}\n", FormatMs(nowNs).c_str(),
                            escaped.c_str())))
    throw ProgramEnd{1};
}

void TraceWriter::Exit(int64_t nowNs, int status) {
  if (!file_) return;
  Written(std::fprintf(file_, "{\"t\":%s,\"exit\":%d}\n", FormatMs(nowNs).c_str(), status));
}

void TraceWriter::Close() {
  if (!file_) return;
  errno = 0;
  // Lines are buffered, so a full disk may show only at this flush. Written expects a printf-style
  // result, hence 0 or -1, and closes the file itself on failure.
  if (!Written(std::fflush(file_) == 0 && !std::ferror(file_) ? 0 : -1)) return;
  if (std::fclose(file_) != 0) OutputFailed(path_, "trace", std::strerror(errno));
  file_ = nullptr;
}

}  // namespace host
