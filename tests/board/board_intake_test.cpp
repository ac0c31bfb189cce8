// What the board decides before a run is queued, and what it reads from
// the replay: names, recordings, the rate per address, the games' lines.
#include <gtest/gtest.h>

#include <atomic>

#include "board/intake.h"
#include "board/rate_limit.h"
#include "board/verify.h"
#include "crafted_recording.h"
#include "host/tape/format.h"

// ---- The memory a check holds at its peak, where the sanitizer counts it --

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIMBLE_COUNT_MEMORY 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
// A compiler that has `__has_feature` is asked above and never reaches this branch;
// `__SANITIZE_ADDRESS__` is how GCC tells that the address sanitizer is on.
#define GRIMBLE_COUNT_MEMORY 1
#endif

#ifdef GRIMBLE_COUNT_MEMORY
// The sanitizer's own allocator hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
// The free hook is given only a pointer, so the size to subtract has to be asked of the allocator.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);

namespace {
// Atomic because the hooks run on whichever thread allocates or frees. Both are
// constant-initialized, so they are ready before `hooked` installs the hooks during static
// initialization.
std::atomic<size_t> liveBytes{0}, peakBytes{0};
void CountMalloc(const volatile void*, size_t size) {
  const size_t now = liveBytes += size;
  size_t peak = peakBytes.load();
  // A failed exchange reloads `peak`, so the loop ends once the stored peak is at least `now`.
  // With `now` 500 and `peak` 300, if another thread stores 600 first, the exchange fails, `peak`
  // becomes 600 and the higher value stays.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
void CountFree(const volatile void* p) { liveBytes -= __sanitizer_get_allocated_size(p); }
const bool hooked = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
}  // namespace
#endif

namespace {

// Builds the smallest recording with content: a header and one block holding a single yield.
// `finished` only changes the block's end mark, which separates a program that ended from a
// recording taken while it still ran.
std::vector<uint8_t> Recording(const std::string& version, bool finished) {
  std::vector<uint8_t> bytes = host::tape::EncodeHeader(version);
  host::tape::Block block;
  block.yieldNs = {1'000'000};
  block.end = finished ? host::tape::BlockEnd::kProgramEnded : host::tape::BlockEnd::kMore;
  const auto framed = host::tape::EncodeBlock(block, 0);
  bytes.insert(bytes.end(), framed.begin(), framed.end());
  return bytes;
}

TEST(Intake, TakesNamesAsTheNameEntryDoes) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"Anna", ""},
                                                                  {"  Bob  ", ""},
                                                                  {"0123456789", ""},
                                                                  {"a~b", ""},
                                                                  {"", "empty"},
                                                                  {"   ", "empty"},
                                                                  {"01234567890", "longer"},
                                                                  {"a,b", "comma"},
                                                                  {"\"q", "quotation"},
                                                                  {"tab\there", "cannot type"},
                                                                  {"Zo\xc3\xab", "cannot type"}};
  // The pair is copied because CheckName trims the name in place; `original` keeps the untrimmed
  // text for the failure message. The bound lies between the ten digits that pass and the eleven
  // that are "longer".
  for (auto [name, why] : cases) {
    const std::string original = name;
    const std::string got = board::CheckName(name);
    if (why.empty()) {
      EXPECT_EQ(got, "") << original;
    } else {
      EXPECT_NE(got.find(why), std::string::npos) << original << ": " << got;
    }
  }
  // The loop looks only at the returned message, so the trimming of the caller's own string is
  // checked here.
  std::string padded = "  Bob  ";
  board::CheckName(padded);
  EXPECT_EQ(padded, "Bob");
}

TEST(Intake, TakesOnlyAWholeRecordingOfThisVersion) {
  EXPECT_EQ(board::CheckRecording(Recording("0.1", true), "0.1"), "");
  EXPECT_EQ(board::CheckRecording(Recording("0.2", true), "0.1"),
            "recorded by Grimblewheel 0.2; this is 0.1");
  // Taken during the session: whole blocks, no end.
  EXPECT_EQ(board::CheckRecording(Recording("0.1", false), "0.1"), "");
  // A second block cut short: the first still reads, but the file does not.
  auto cut = Recording("0.1", false);
  host::tape::Block last;
  last.yieldNs = {2'000'000};
  last.end = host::tape::BlockEnd::kProgramEnded;
  const auto framed = host::tape::EncodeBlock(last, 1'000'000);
  // Leaving off the last byte makes the second block incomplete while the first stays whole.
  cut.insert(cut.end(), framed.begin(), framed.end() - 1);
  EXPECT_NE(board::CheckRecording(cut, "0.1").find("cut off at byte"), std::string::npos);
  EXPECT_EQ(board::CheckRecording(host::tape::EncodeHeader("0.1"), "0.1"),
            "cut off before anything was recorded");
  EXPECT_EQ(board::CheckRecording(std::vector<uint8_t>{'G', 'X', 'R', 'E', 'C', '\r', '\n', 0x1A, 1, 0}, "0.1"),
            "not a Grimblewheel recording");
  auto damaged = Recording("0.1", true);
  // One flipped bit leaves the length right, so the answer must be "damaged" and not "cut off".
  damaged.back() ^= 1;
  EXPECT_NE(board::CheckRecording(damaged, "0.1").find("damaged"), std::string::npos);
}

TEST(Intake, HoldsOneBlockAtATimeWhateverTheBlocksClaim) {
#ifndef GRIMBLE_COUNT_MEMORY
  GTEST_SKIP() << "the memory is counted by the address sanitizer's hooks (the debug preset)";
#else
  ASSERT_TRUE(hooked);
  // Expanded whole, these 256 KiB would be 15,000 blocks of 32 KiB of yields.
  const std::vector<uint8_t> flood = board_test::FloodOfYields("0.1", 256 << 10);
  // A flood much shorter than asked for would pass the memory limit below without proving
  // anything.
  ASSERT_GT(flood.size(), (256u << 10) - 17);
  // Taken after the flood is built, so its own bytes are in both figures and cancel out. The peak
  // is set back to the same value because building the flood may have raised it.
  const size_t before = liveBytes;
  peakBytes = before;
  EXPECT_EQ(board::CheckRecording(flood, "0.1"), "") << "legal, if costly";
  // Two expanded blocks held together would be 2 * 32 KiB = 65536 bytes, which already fails this
  // strict bound.
  EXPECT_LT(peakBytes - before, 64u << 10) << "more than a block's yields (32 KiB) and its texts";
#endif
}

TEST(Verify, KeepsARunThatNamesOneGameOnlyIfThatGameWasOver) {
  board::Outcome played;
  played.verified = true;
  // The first game reached its game over screen (`true`), the second did not (`false`).
  played.games = {{1, 4, 5, {5}, true, 300}, {1, 0, 5, {5}, false, 20}};
  struct Case {
    int chosen;
    bool verified;
    std::string reason;
  };
  // Games are counted from 1, and 0 names none: such a run is kept although its second game was
  // not over. Game 3 is one past the two played.
  const Case cases[] = {{0, true, ""},
                        {1, true, ""},
                        {2, false, "game 2 did not reach the game over screen"},
                        {3, false, "the recording has no game 3"}};
  for (const Case& c : cases) {
    const board::Outcome o = board::Choose(played, c.chosen);
    EXPECT_EQ(o.verified, c.verified) << c.chosen;
    EXPECT_EQ(o.reason, c.reason) << c.chosen;
    // A kept run still has both games, not just the chosen one; a refused run has none.
    EXPECT_EQ(o.games.size(), c.verified ? 2u : 0u) << c.chosen;
  }
  // An outcome refused earlier keeps its own reason; it has no games, so looking up game 1 first
  // would replace "damaged" with a missing game.
  const board::Outcome refused{false, "damaged", {}};
  EXPECT_EQ(board::Choose(refused, 1).reason, "damaged");
}

TEST(Intake, DigestsTellRecordingsApartAndIdsAreNew) {
  // An exact value pins the hash and its lower-case form; the comparison below would accept any
  // function that tells the two inputs apart.
  EXPECT_EQ(board::Digest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_NE(board::Digest(std::vector<uint8_t>{1}), board::Digest(std::vector<uint8_t>{2}));
  EXPECT_NE(board::NewId(), board::NewId());
  EXPECT_EQ(board::NewId().size(), 16u);
}

// Times are in milliseconds. At 3 a minute one submission comes back every 60000 / 3 = 20000, so
// after the three taken at 1000 the next is due at 21000: 20999 is refused, 21000 gives exactly
// one. The refused calls in between do not push that moment back.
TEST(RateLimit, LetsAnAddressSubmitItsRateAMinuteAndRefillsEvenly) {
  board::RateLimit limit(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.Take("a", 1000)) << i;
  EXPECT_FALSE(limit.Take("a", 1000));
  EXPECT_TRUE(limit.Take("b", 1000)) << "another address has its own";
  EXPECT_FALSE(limit.Take("a", 20999));
  EXPECT_TRUE(limit.Take("a", 21000)) << "one back after a third of a minute";
  EXPECT_FALSE(limit.Take("a", 21000));
}

TEST(Replay, GamesAndReasonsReadFromTheReplaysOutput) {
  std::vector<board::Game> games;
  ASSERT_TRUE(board::ParseGames(
      "{\"game\":1,\"scenario\":2,\"score\":7,\"speed\":4,\"speeds\":[4,5],\"over\":true,"
      "\"frames\":9,\"play\":\"" +
          std::string(64, 'c') + "\"}\n",
      games));
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].scenario, 2);
  EXPECT_EQ(games[0].score, 7);
  EXPECT_EQ(games[0].speeds, (std::vector<int>{4, 5}));
  EXPECT_EQ(games[0].play, std::string(64, 'c'));
  // A report the game would not write is a fault, not numbers cut to size.
  for (const char* bad : {"{\"game\":1}\n",
                          "{\"scenario\":1,\"score\":1e47,\"speed\":5,\"speeds\":[5],"
                          "\"over\":true,\"frames\":1}\n",
                          "{\"scenario\":1,\"score\":3,\"speed\":5,\"speeds\":[5.5],"
                          "\"over\":true,\"frames\":1}\n",
                          "{\"scenario\":1,\"score\":3,\"speed\":5,\"speeds\":[5],"
                          "\"over\":true,\"frames\":4294967296}\n",
                          "{\"scenario\":1,\"score\":3,\"speed\":5,\"speeds\":[5],"
                          "\"over\":true,\"frames\":1}\n",
                          "{\"scenario\":1,\"score\":3,\"speed\":5,\"speeds\":[5],"
                          "\"over\":true,\"frames\":1,\"play\":\"C0FFEE\"}\n"}) {
    std::vector<board::Game> none;
    EXPECT_FALSE(board::ParseGames(bad, none)) << bad;
  }
  EXPECT_EQ(board::ReasonFromErrors("grimblewheel: run.gwrec: damaged: block 3\nmore\n"),
            "damaged: block 3");
}

}  // namespace
