// A frame of play allocates nothing: the particle list, the enemies and the
// sound queue live in memory reserved before the game starts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "actors/particles.h"
#include "font/text.h"
#include "host/testing/testing.h"
#include "platform/video.h"
#include "scene/scenario.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "shell/frame_step.h"
#include "world/map.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// A place to stop in a debugger when an allocation is counted.
[[gnu::noinline]] void CountAllocation() { allocations.fetch_add(1); }
}  // namespace

// Every form of operator new and delete is replaced, so that none of them
// passes the count by; this binary holds no other tests.
namespace {
void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) CountAllocation();
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(RobustFrame, BusyFramesAllocateNothing) {
  host::testing::MachineSetup setup;
  setup.dataDir = GRIMBLE_DATA_DIR;
  ASSERT_EQ(host::testing::StartMachine(setup), "");
  int particlesSeen = 0;
  const int status = host::testing::RunGame([&] {
    font::LoadFont();
    platform::SetVgaMode();
    platform::CreateBackPage();
    shell::scenario = 1;
    shell::soundOn = -1;
    scene::ScenarioSetup();
    // Drive the car down into the enemies, laying the mine on the way.
    actors::carVelY = 5;
    actors::mineLocked = -1;
    actors::mineX = 180;
    actors::mineY = 120;
    shell::FrameStep();  // the first frame may set things up
    counting = true;
    for (int frame = 0; frame < 400; ++frame) {
      if (frame % 40 == 0) actors::carVelY = static_cast<int16_t>(-actors::carVelY);
      shell::FrameStep();
    }
    counting = false;
    particlesSeen = actors::particleCount;
  });
  counting = false;
  host::testing::StopMachine();
  EXPECT_EQ(status, -1);
  EXPECT_GT(particlesSeen, 0) << "the game was not busy: nothing died";
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
