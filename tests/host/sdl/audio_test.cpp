#include "host/sdl/audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "host/machine/speaker.h"

namespace {

using host::sdl::Audio;

constexpr int kRate = 44100;
constexpr int64_t kMs = 1'000'000;

// A sound device in the test's hands: it plays only when the test pulls
// samples, so the clock is the test's too.
class FakeDevice : public host::sdl::AudioDevice {
 public:
  struct Log {
    int opens = 0, closes = 0;
    bool open = false;
  };
  explicit FakeDevice(Log& log, int opens = 1 << 30) : log_(log), opensLeft_(opens) {}
  int Open(Audio&) override {
    if (opensLeft_-- <= 0) return 0;
    ++log_.opens;
    log_.open = true;
    return kRate;
  }
  std::string Why() const override { return "no card"; }
  void Close() override {
    if (log_.open) ++log_.closes;
    log_.open = false;
  }
  void Hold(bool) override {}

 private:
  Log& log_;
  int opensLeft_;
};

// The game's side (a yield every 10 ms) and the device's (a buffer of
// samples for every 10 ms while it is open), both on one clock.
struct Session {
  FakeDevice::Log log;
  Audio audio{std::make_unique<FakeDevice>(log)};
  host::Speaker reference{kRate};  // the same tones, never closed
  std::vector<int16_t> played, expected;
  int64_t nowNs = 0;

  void Tone(uint32_t hz, double ms) {
    audio.Tone(hz, ms);
    reference.Enqueue(hz, ms);
  }
  // Runs the clock on, in steps of 10 ms.
  void Run(int64_t ms) {
    for (int64_t end = nowNs + ms * kMs; nowNs < end;) {
      nowNs += 10 * kMs;
      std::vector<int16_t> a(kRate / 100), b(kRate / 100);
      reference.Render(b.data(), static_cast<int>(b.size()));
      if (log.open) {
        audio.Fill(a.data(), static_cast<int>(a.size()));
        played.insert(played.end(), a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
      }
      audio.CatchUp(nowNs);
    }
  }
};

TEST(HostAudio, ClosesTheDeviceAfterASecondOfSilenceAndOpensItAgainForTheNextTone) {
  Session s;
  s.Run(500);
  ASSERT_EQ(s.log.opens, 0) << "the game starts silent: no device before its first tone";
  s.Tone(440, 100);
  ASSERT_EQ(s.log.opens, 1);
  s.Run(100);  // the tone
  s.Run(950);  // silence, just short of a second
  EXPECT_TRUE(s.log.open) << "still within the second after the queue emptied";
  s.Run(100);
  EXPECT_FALSE(s.log.open) << "a second of empty queue";
  EXPECT_TRUE(s.audio.Sleeping());
  EXPECT_EQ(s.audio.QueueLength(), 0);
  const size_t beforeWake = s.played.size();
  s.Run(3000);  // closed: nothing is asked of it, nothing wakes
  EXPECT_EQ(s.played.size(), beforeWake);
  EXPECT_EQ(s.log.opens, 1);

  // The next tone opens the device at once, in the call that queues it.
  s.Tone(880, 50);
  EXPECT_TRUE(s.log.open);
  EXPECT_EQ(s.log.opens, 2);
  s.Run(1300);
  EXPECT_EQ(s.log.closes, 2) << "and sleeps again after it";
}

TEST(HostAudio, ATonePlayedAfterSleepStartsAtOnceAndSoundsAsWithoutTheSleep) {
  Session s;
  s.Tone(440, 100);
  s.Run(1200);
  ASSERT_TRUE(s.audio.Sleeping());
  // The last samples before the close are silent: closing cannot click.
  for (size_t i = s.played.size() - 100; i < s.played.size(); ++i)
    ASSERT_LE(std::abs(s.played[i]), 1) << "sample " << i;
  const size_t wakeAt = s.played.size();
  s.Tone(880, 50);
  s.Tone(0, 20);
  s.Tone(660, 50);
  s.Run(200);
  ASSERT_GT(s.played.size(), wakeAt + kRate / 10);
  // The first buffer the device asks for begins with the tone: it is late
  // by at most that buffer, 10 ms here, 5.8 ms on SDL's device.
  int firstSound = -1;
  for (size_t i = wakeAt; i < s.played.size() && firstSound < 0; ++i)
    if (std::abs(s.played[i]) > 100) firstSound = static_cast<int>(i - wakeAt);
  EXPECT_GE(firstSound, 0);
  EXPECT_LE(firstSound, kRate / 1000) << "within 1 ms of the buffer's start";
  // Sample for sample what a speaker that never closed plays for the same
  // tones after the same silence (its filters have settled to nothing).
  int differ = 0;
  for (size_t i = wakeAt; i < s.played.size(); ++i)
    differ += std::abs(s.played[i] - s.expected[i]) > 1;
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// Without a sound device the game says so, once, and plays on silently.
TEST(HostAudio, SaysOnceThatItRunsWithoutSound) {
  struct Case {
    const char* name;
    int opens;  // how often the device opens before it no longer does
  };
  const Case cases[] = {{"none at the start", 0}, {"always there", 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice::Log log;
    ::testing::internal::CaptureStderr();
    {
      Audio audio{std::make_unique<FakeDevice>(log, c.opens)};
      for (int i = 0; i < 3; ++i) {
        audio.Tone(440, 20);
        for (int64_t t = 0; t < 1500; t += 10) audio.CatchUp((i * 1500 + t) * kMs);
      }
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, c.opens >= 99 ? ""
                                     : "grimblewheel: no sound device (no card); the game runs "
                                       "without sound\n");
  }
}

}  // namespace
