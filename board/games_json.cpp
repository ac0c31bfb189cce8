/*
 * Writes games as JSON text and reads them back, makes lease owner names and the error for a
 * schema that is too new, and opens the store that an address calls for.
 */
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "board/store.h"

namespace board {

std::string GamesJson(const std::vector<Game>& games) {
  nlohmann::json list = nlohmann::json::array();
  for (const Game& g : games) {
    // size() is read before the push, so the first game gets number 1. GamesFromJson ignores this
    // number and relies on the list's order.
    list.push_back({{"game", list.size() + 1},
                    {"score", g.score},
                    {"scenario", g.scenario},
                    {"speed", g.speed},
                    {"speeds", g.speeds},
                    {"over", g.over},
                    {"frames", g.frames},
                    {"play", g.play},
                    {"clocked", g.clocked}});
    if (!g.listedBy.empty()) list.back()["listed_by"] = g.listedBy;
    // A negative time means none is known: the key is left out and reads back as -1.
    if (g.playedMs >= 0) list.back()["played_ms"] = g.playedMs;
  }
  return list.dump();
}

std::vector<Game> GamesFromJson(const std::string& text) {
  std::vector<Game> games;
  if (text.empty()) return games;
  // Malformed text throws, and so does a missing key read with at(); keys read with value() fall
  // back to a default.
  for (const auto& g : nlohmann::json::parse(text)) {
    Game game;
    game.score = g.at("score").get<int>();
    game.scenario = g.at("scenario").get<int>();
    game.speed = g.at("speed").get<int>();
    game.speeds = g.at("speeds").get<std::vector<int>>();
    game.over = g.at("over").get<bool>();
    game.frames = g.at("frames").get<int>();
    // Rows stored before games had a digest have none.
    game.play = g.value("play", std::string());
    game.listedBy = g.value("listed_by", std::string());
    game.clocked = g.value("clocked", false);
    game.playedMs = g.value("played_ms", int64_t{-1});
    games.push_back(game);
  }
  return games;
}

std::string NewLeaseOwner() {
  std::random_device random;
  // Two values of 8 hexadecimal digits each and the closing NUL fill the 17 bytes.
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  return text;
}

StoreError NewerSchema(int found, int known) {
  return StoreError("the store's schema is version " + std::to_string(found) +
                    ", newer than this board knows (" + std::to_string(known) +
                    "): run a newer board");
}

std::unique_ptr<Store> OpenStore(const std::string& where, const StoreOptions& options) {
  // rfind limited to position 0 matches only at the start, so it tests the prefix.
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(where, options);
  return OpenSqliteStore(where, options);
}

}  // namespace board
