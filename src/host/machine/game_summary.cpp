/*
 * Turns a run's stream of trace fields into one result line per game. The first Frame after a
 * written game opens the next one and resets its state; later frames extend its digest and speed
 * list. Over merely stores an outcome, while Ended writes the line through Write, which closes the
 * game. Close writes a game still under way, so it must come last, and it reports any output
 * error.
 */
#include "host/machine/game_summary.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// Not the fps counter and its display, the sound switch, the animation's
// phase, the particles, the camera (which follows the hero), the random
// generator (which earlier screens move) or the count after the end.
constexpr std::string_view kPlay[] = {
    "scenario", "carX",         "carY",      "carHeading", "carVelX",    "carVelY",
    "kills",    "carDestroyed", "heroAlive", "mineLocked", "mineBlast",  "mineTriggered",
    "mineX",    "mineY",        "heroX",     "heroY",      "speedLevel", "enemies"};

// The item's place in kPlay, or -1.
int PlayIndex(std::string_view key) {
  const auto* found = std::find(std::begin(kPlay), std::end(kPlay), key);
  return found == std::end(kPlay) ? -1 : static_cast<int>(found - std::begin(kPlay));
}

// Low seven bits go first, and a set top bit says that more follow: 300 becomes AC 02.
void Varint(std::string& out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) out += static_cast<char>(value | 0x80);
  out += static_cast<char>(value);
}

}  // namespace

// Items outside the list are still parsed, to find where the next one starts, but add no bytes.
// "kills":3 gives 06 01 06: place 6, one number, zigzag 3.
std::string PlayFields(std::string_view fields) {
  std::string play;
  std::vector<int64_t> numbers;
  size_t at = 0;
  while (at < fields.size()) {
    const size_t keyEnd = fields.find('"', at + 1);
    if (fields[at] != '"' || keyEnd == std::string_view::npos) break;
    const int index = PlayIndex(fields.substr(at + 1, keyEnd - at - 1));
    // The item's numbers in order, however deep its arrays go.
    numbers.clear();
    size_t end = keyEnd + 2;
    int64_t value = 0;
    bool inNumber = false, negative = false;
    // A comma ends the item only outside brackets, so [[1,-2],3] yields 1, -2, 3.
    for (int depth = 0; end < fields.size() && (depth > 0 || fields[end] != ','); ++end) {
      const char c = fields[end];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        inNumber = true;
        continue;
      }
      if (inNumber) numbers.push_back(negative ? -value : value);
      value = 0;
      inNumber = false;
      negative = c == '-';
      depth += c == '[' ? 1 : c == ']' ? -1 : 0;
    }
    // A number that runs up to the item's end has no following character in the loop to push it.
    if (inNumber) numbers.push_back(negative ? -value : value);
    if (index >= 0) {
      play += static_cast<char>(index);
      Varint(play, numbers.size());
      // Zigzag keeps small negatives short: -1 becomes 1, and 1 becomes 2.
      for (int64_t n : numbers)
        Varint(play, (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63));
    }
    at = end + 1;
  }
  return play;
}

int64_t TraceField(std::string_view fields, std::string_view key, int64_t fallback) {
  const std::string quoted = "\"" + std::string(key) + "\":";
  size_t at = fields.find(quoted);
  // A key must start an item, not end another one's name.
  while (at != std::string_view::npos && at > 0 && fields[at - 1] != ',')
    at = fields.find(quoted, at + 1);
  if (at == std::string_view::npos) return fallback;
  // strtoll needs a terminated string, which a view does not promise; 24 characters hold any
  // 64-bit value with its sign.
  const std::string number(fields.substr(at + quoted.size(), 24));
  char* end = nullptr;
  const long long value = std::strtoll(number.c_str(), &end, 10);
  return end == number.c_str() ? fallback : value;
}

bool GameSummary::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void GameSummary::Token(std::string_view text) {
  // The recording is anyone's: only what a board's token can be is taken.
  if (text.empty() || text.size() > 64 ||
      text.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return;
  (inGame_ ? token_ : nextToken_) = text;
}

void GameSummary::Frame(std::string_view fields) {
  if (!Listening()) return;
  lastNs_ = RunNs();
  if (!inGame_) {
    inGame_ = true;
    frames_ = 0;
    kills_ = 0;
    // An outcome told before this first frame is dropped here.
    over_.reset();
    overNs_.reset();
    startNs_ = lastNs_;
    token_ = std::move(nextToken_);
    nextToken_.clear();
    speeds_.clear();
    play_ = playAtLastKill_ = Sha256();
    // games_ counts finished games, so the one starting is the next number.
    if (started_) started_(games_ + 1);
  }
  ++frames_;
  scenario_ = TraceField(fields, "scenario", 0);
  const int64_t kills = TraceField(fields, "kills", 0);
  if (file_) {
    play_.Add(PlayFields(fields));
    play_.Add("\n");
    // Copied after the frame is added, so the killing frame counts and later frames leave this
    // digest alone.
    if (kills != kills_) playAtLastKill_ = play_;
  }
  kills_ = kills;
  const int64_t speed = TraceField(fields, "speedLevel", 0);
  // The first frame always adds a speed, which Write relies on when it takes the front.
  if (std::find(speeds_.begin(), speeds_.end(), speed) == speeds_.end()) speeds_.push_back(speed);
}

void GameSummary::Over(const GameOutcome& game) {
  if (!Listening()) return;
  // A repeated call replaces the outcome but keeps the first time.
  if (!over_) overNs_ = RunNs();
  over_ = game;
}

void GameSummary::Ended(const GameOutcome& game) {
  if (!Listening() || !inGame_) return;
  Write(game.scenario, game.score, game.reachedGameOver);
  if (game.reachedGameOver && told_) told_(games_, game.score);
}

void GameSummary::Write(int64_t scenario, int64_t score, bool over) {
  if (!inGame_) return;
  inGame_ = false;
  // Counted even without a file, since the callbacks use the same numbering.
  ++games_;
  if (!file_) return;
  std::string speeds;
  for (int64_t s : speeds_) speeds += (speeds.empty() ? "" : ",") + std::to_string(s);
  // A game clocked by a board: its played time, from its first frame to
  // its game over screen (or its last frame), in the run's own time.
  std::string clocked;
  if (!token_.empty()) {
    // A start at 2 s and a game over at 65.5 s give 63500 ms.
    const int64_t playedNs = (over && overNs_ ? *overNs_ : lastNs_) - startNs_;
    clocked = ",\"token\":\"" + token_ + "\",\"played_ms\":" + std::to_string(playedNs / 1'000'000);
  }
  std::fprintf(file_,
               "{\"game\":%d,\"scenario\":%lld,\"score\":%lld,\"speed\":%lld,\"speeds\":[%s],"
               "\"over\":%s,\"frames\":%lld,\"play\":\"%s\"%s}\n",
               games_, static_cast<long long>(scenario), static_cast<long long>(score),
               static_cast<long long>(speeds_.front()), speeds.c_str(), over ? "true" : "false",
               static_cast<long long>(frames_),
               (kills_ > 0 ? playAtLastKill_ : play_).Hex().c_str(), clocked.c_str());
}

std::string GameSummary::Close() {
  if (!file_) return {};
  if (over_) {
    Write(over_->scenario, over_->score, true);
  } else {
    // With no outcome told, the last frame's kills stand in as the score.
    Write(scenario_, kills_, false);
  }
  // Cleared so that a stale code is not reported; an earlier failed write may leave only the
  // stream's error flag, hence EIO. The reason is saved before fclose can change errno.
  errno = 0;
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const int why = errno ? errno : EIO;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (written && closed) return {};
  return std::strerror(written ? errno : why);
}

void GameOver(const GameOutcome& game) { gameSummary.Over(game); }
void GameEnded(const GameOutcome& game) { gameSummary.Ended(game); }

}  // namespace host
