#include "actors/music_macro.h"

namespace actors::music {
namespace {

// The top octave (notes 73..84), in Hz; lower octaves halve it.
constexpr uint32_t kTopOctave[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                     5920, 6272, 6645, 7040, 7459, 7902};

constexpr int16_t kMinTempo = 32;
constexpr int kMaxLength = 64;
constexpr int kMaxNote = 84;
// Normal articulation: the tone fills 7/8 of its slot, the rest is silence.
constexpr double kToneShare = 7.0 / 8.0;
// Large enough that any longer run of digits is out of range for L and N.
constexpr int32_t kNumberCap = 100000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next character that is not a blank, upper-cased, or kEnd.
  int NextLetter() {
    SkipBlanks();
    return pos_ < text_.size() ? static_cast<unsigned char>(Upper(text_[pos_++])) : kEnd;
  }
  static constexpr int kEnd = -1;

  // A run of digits after optional blanks. `low8` is the value mod 256,
  // kept exactly however long the run; `value` stops growing at the cap.
  bool Number(int32_t& value, int32_t& low8) {
    SkipBlanks();
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return false;
    value = 0;
    low8 = 0;
    // Blanks are skipped inside a command too, so "t4 00" is "t400".
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      const int digit = text_[pos_++] - '0';
      value = value >= kNumberCap ? kNumberCap : value * 10 + digit;
      low8 = (low8 * 10 + digit) % 256;
      SkipBlanks();
    }
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::string_view Run(std::string_view text, PlayerState& state, ToneSink sink, void* context) {
  Reader reader(text);
  for (int letter = reader.NextLetter(); letter != Reader::kEnd; letter = reader.NextLetter()) {
    int32_t value = 0;
    int32_t low8 = 0;
    switch (letter) {
      case 'T':
        if (!reader.Number(value, low8)) return "missing number after T";
        // The player keeps only the low byte of the tempo: t400 is 144.
        if (low8 < kMinTempo) return "tempo below 32";
        state.tempo = static_cast<int16_t>(low8);
        break;
      case 'L':
        if (!reader.Number(value, low8)) return "missing number after L";
        if (value < 1 || value > kMaxLength) return "note length outside 1..64";
        state.length = static_cast<int16_t>(value);
        break;
      case 'N': {
        if (!reader.Number(value, low8)) return "missing number after N";
        if (value > kMaxNote) return "note above 84";
        // A slot is 240 / (T * L) seconds: a whole note is four quarters.
        const double slotMs = 240000.0 / (static_cast<double>(state.tempo) * state.length);
        if (sink != nullptr) {
          if (value == 0) {
            sink(context, 0, slotMs);
          } else {
            sink(context, NoteFrequency(value), slotMs * kToneShare);
            sink(context, 0, slotMs * (1.0 - kToneShare));
          }
        }
        break;
      }
      case 'M':
        if (reader.NextLetter() != 'B') return "unrecognised command after M";
        state.background = true;
        break;
      default:
        return "unrecognised command";
    }
  }
  return {};
}

}  // namespace

uint32_t NoteFrequency(int note) {
  const int octave = (note - 1) / 12;
  const int semitone = (note - 1) % 12;
  const int shift = 6 - octave;
  // Divide by 2^shift, a remainder of exactly one half rounding up.
  const uint32_t half = shift > 0 ? (1u << (shift - 1)) : 0u;
  return (kTopOctave[semitone] + half) >> shift;
}

std::string_view ParseMusic(std::string_view text, PlayerState& state, ToneSink sink,
                            void* context) {
  PlayerState trial = state;
  if (std::string_view error = Run(text, trial, nullptr, context); !error.empty()) return error;
  Run(text, state, sink, context);
  return {};
}

}  // namespace actors::music
