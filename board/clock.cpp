/*
 * Spends the session tokens that a verified run's listed games claim and weighs each game's played
 * time against its token's age; the first failure refuses the whole run and ends the checks.
 */
#include "board/clock.h"

#include "board/intake.h"

namespace board {

std::string NewToken() { return NewId() + NewId(); }

Outcome CheckClock(Store& store, const ClockRules& rules, const std::string& runId, int chosen,
                   int64_t arrivedMs, Outcome outcome) {
  if (!outcome.verified) return outcome;
  std::string why;
  for (size_t i = 0; i < outcome.games.size() && why.empty(); ++i) {
    Game& g = outcome.games[i];
    // Games are numbered from 1, so index 0 is asked about as game 1; a game without a token is
    // passed over.
    if (g.token.empty() || !Listed(g, static_cast<int>(i + 1), chosen)) continue;
    const TokenSpend spend = store.SpendToken(g.token, runId, arrivedMs - rules.tokenLifeMs);
    if (spend.result == TokenSpend::Result::kUsed)
      why = "token already used";
    else if (spend.result == TokenSpend::Result::kUnknown)
      why = "token unknown or expired";
    else if (g.playedMs > arrivedMs - spend.issuedMs + rules.toleranceMs)
      why = "played slower than real time";
    else
      g.clocked = true;
  }
  if (!why.empty()) {
    outcome.verified = false;
    outcome.reason = why;
    outcome.games.clear();
  }
  return outcome;
}

}  // namespace board
