#include "board/verify.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>


namespace board {
namespace {

// A whole number that fits an int; anything else (a fraction, 1e47) is not
// the game's report and reads as a fault, not as a number cut to size.
int WholeNumber(const nlohmann::json& value) {
  if (!value.is_number_integer()) throw std::invalid_argument("not a whole number");
  const auto n = value.get<int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument("out of range");
  return static_cast<int>(n);
}

// The play digest as the game writes it: SHA-256 in lower-case hexadecimal.
std::string PlayDigest(const nlohmann::json& value) {
  const auto text = value.get<std::string>();
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    throw std::invalid_argument("not a play digest");
  return text;
}

// Where the last whole block of a recording ends if the recording ends
// inside a block after it, else 0. Only the framing (a header, then blocks
// of a varint size, the payload and a CRC-32): the replay itself checks
// every check sum and every block, as it reads them.
size_t CutInsideABlock(const std::vector<uint8_t>& bytes) {
  constexpr size_t kVersionLength = 10;  // after the magic and the format
  if (bytes.size() <= kVersionLength) return 0;
  size_t at = kVersionLength + 1 + bytes[kVersionLength] + 4;
  if (at > bytes.size()) return 0;  // the replay says what is wrong with it
  size_t whole = at;
  while (at < bytes.size()) {
    uint64_t size = 0;
    bool ended = false;
    for (int shift = 0; at < bytes.size() && shift < 63; shift += 7) {
      const uint8_t b = bytes[at++];
      size |= uint64_t{b & 127u} << shift;
      if (!(b & 128)) {
        ended = true;
        break;
      }
    }
    if (!ended || size > bytes.size() - at || bytes.size() - at - size < 4) return whole;
    at += size + 4;
    whole = at;
  }
  return 0;
}

}  // namespace

Outcome Choose(Outcome outcome, int chosen) {
  if (!outcome.verified || chosen == 0) return outcome;
  const auto index = static_cast<size_t>(chosen);
  std::string why;
  if (index > outcome.games.size())
    why = "the recording has no game " + std::to_string(chosen);
  else if (!outcome.games[index - 1].over)
    why = "game " + std::to_string(chosen) + " did not reach the game over screen";
  if (!why.empty()) {
    outcome.verified = false;
    outcome.reason = why;
    outcome.games.clear();
  }
  return outcome;
}

bool ParseGames(const std::string& text, std::vector<Game>& games) {
  std::istringstream lines(text);
  std::string line;
  try {
    while (std::getline(lines, line)) {
      const auto o = nlohmann::json::parse(line);
      Game g;
      g.scenario = WholeNumber(o.at("scenario"));
      g.score = WholeNumber(o.at("score"));
      g.speed = WholeNumber(o.at("speed"));
      for (const auto& speed : o.at("speeds")) g.speeds.push_back(WholeNumber(speed));
      g.over = o.at("over").get<bool>();
      g.frames = WholeNumber(o.at("frames"));
      g.play = PlayDigest(o.at("play"));
      // A game the page played on a board's clock.
      if (o.contains("token")) {
        g.token = o.at("token").get<std::string>();
        if (g.token.empty() || g.token.size() > 64 ||
            g.token.find_first_not_of("0123456789abcdef") != std::string::npos)
          throw std::invalid_argument("not a session token");
        g.playedMs = WholeNumber(o.at("played_ms"));
        if (g.playedMs < 0) throw std::invalid_argument("a negative time");
      }
      games.push_back(g);
    }
  } catch (const nlohmann::json::exception&) {
    return false;
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

std::string ReasonFromErrors(const std::string& errors) {
  std::string line = errors.substr(0, errors.find('\n'));
  const std::string prefix = "grimblewheel: run.gwrec: ";
  if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
  return line;
}

bool CanIsolate(std::string& why) { return CanSandbox(why); }

Outcome Verify(const Verifier& verifier, const std::vector<uint8_t>& recording) {
  Outcome outcome;
  // A recording taken during the session (whole blocks, no end) replays up
  // to its last block and ends there with status 0 ("cut off ... replayed up
  // to there"): its games up to there count. One that ends inside a block
  // is refused before it is stored; this keeps it so for runs stored
  // earlier.
  if (const size_t cut = CutInsideABlock(recording)) {
    outcome.reason =
        "cut off at byte " + std::to_string(cut) + ": the recording ends inside a block";
    return outcome;
  }
  Sandboxed sandbox;
  sandbox.program = verifier.game;
  sandbox.data = verifier.data;
  if (!verifier.workDir.empty()) sandbox.mountPoint = verifier.workDir;
  sandbox.limits = verifier.limits;
  const Limits& limits = verifier.limits;
  const Ending end = RunSandboxed(sandbox, recording);
  const std::string& errors = end.errors;
  const std::string& gamesText = end.games;

  const double cpu = end.usage.ru_utime.tv_sec + end.usage.ru_stime.tv_sec +
                     (end.usage.ru_utime.tv_usec + end.usage.ru_stime.tv_usec) / 1e6;
  if (end.overTime) {
    outcome.passing = true;  // a loaded machine may take longer: verified again
    outcome.reason =
        "over the limits: the replay took longer than " + std::to_string(limits.wallMs) + " ms";
  } else if (end.overOutput) {
    outcome.reason = "over the limits: the replay wrote more than " +
                     std::to_string(limits.fileBytes >> 10) + " KiB";
  } else if (end.overMemory) {
    outcome.reason = "over the limits: the replay used more than " +
                     std::to_string(limits.memoryBytes >> 20) + " MiB";
  } else if (WIFSIGNALED(end.status)) {
    const int sig = WTERMSIG(end.status);
    if (sig == SIGXCPU || sig == SIGKILL || cpu >= limits.cpuSeconds)
      outcome.reason = "over the limits: the replay used more than " +
                       std::to_string(limits.cpuSeconds) + " s of processor time";
    else if (sig == SIGXFSZ)
      outcome.reason = "over the limits: the replay wrote too much";
    else
      outcome.reason = "the replay failed (signal " + std::to_string(sig) + ")";
  } else if (WEXITSTATUS(end.status) == kSetupFailed) {
    outcome.passing = true;  // the board could not set the replay up
    outcome.reason = ReasonFromErrors(errors);
  } else if (WEXITSTATUS(end.status) != 0) {
    const std::string why = ReasonFromErrors(errors);
    outcome.reason =
        why.empty() ? "the replay failed with status " + std::to_string(WEXITSTATUS(end.status))
                    : why;
  } else if (!ParseGames(gamesText, outcome.games)) {
    outcome.reason = "the replay's games do not read";
    outcome.games.clear();
  } else if (outcome.games.empty()) {
    outcome.reason = "no game was played in the recording";
  } else {
    outcome.verified = true;
  }
  return outcome;
}

}  // namespace board
