// The session trace of each frame: every field of the game state that a
// scripted run checks, as integers, built in a fixed buffer.
#include "shell/frame_trace.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

#include "actors/enemies.h"
#include "actors/particles.h"
#include "actors/random.h"
#include "host/host.h"
#include "shared/enemy.h"
#include "shared/settings.h"
#include "world/map.h"

namespace shell {
namespace {

// 32 enemies of 10 numbers and 26 named fields stay well below this.
constexpr size_t kTraceBytes = 8192;

// Appends JSON pieces at size_, which stays within the buffer, so the space left in Raw can't wrap
// below zero. Names go in unescaped, and the text has no terminating null.
class FieldWriter {
 public:
  void Clear() { size_ = 0; }
  void Raw(std::string_view text) {
    // Text that doesn't fit is cut: with 3 bytes left, a 5-character piece keeps its first 3.
    const size_t n = std::min(text.size(), sizeof text_ - size_);
    std::memcpy(text_ + size_, text.data(), n);
    size_ += n;
  }
  void Number(int64_t value) {
    const auto [end, error] = std::to_chars(text_ + size_, text_ + sizeof text_, value);
    // A number that doesn't fit leaves size_ as it was, so it is dropped whole rather than cut.
    if (error == std::errc()) size_ = static_cast<size_t>(end - text_);
  }
  void Field(std::string_view name, int64_t value) {
    // Only the first field after Clear goes without a comma: "scenario":1,"carX":40.
    if (size_ > 0) Raw(",");
    Raw("\"");
    Raw(name);
    Raw("\":");
    Number(value);
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[kTraceBytes];
  size_t size_ = 0;
};

FieldWriter writer;

}  // namespace

void TraceFrameState(int32_t frame, float clock) {
  if (!host::TraceEnabled()) return;
  using namespace actors;
  FieldWriter& w = writer;
  // Without this, the fields would follow the previous frame's text.
  w.Clear();
  w.Field("scenario", scenario);
  w.Field("carX", carX);
  w.Field("carY", carY);
  w.Field("carHeading", carHeading);
  w.Field("carVelX", carVelX);
  w.Field("carVelY", carVelY);
  w.Field("kills", kills);
  w.Field("carDestroyed", carDestroyed);
  w.Field("heroAlive", heroAlive);
  w.Field("gameOverCount", gameOverCount);
  w.Field("mineLocked", mineLocked);
  w.Field("mineBlast", mineBlast);
  w.Field("mineTriggered", mineTriggered);
  w.Field("mineX", mineX);
  w.Field("mineY", mineY);
  w.Field("heroX", world::heroX);
  w.Field("heroY", world::heroY);
  w.Field("cameraX", world::view.cameraX);
  w.Field("cameraY", world::view.cameraY);
  w.Field("animPhase", animPhase);
  w.Field("speedLevel", speedLevel);
  w.Field("soundOn", soundOn);
  w.Field("showFps", showFps);
  w.Field("fps", fps);
  w.Field("particleCount", particleCount);
  w.Field("rng", randomState);
  // Field writes only single numbers, so the array's name, comma and brackets are written by hand.
  w.Raw(",\"enemies\":[");
  // Slot 0 is not an enemy, so the first inner array belongs to enemy 1.
  for (int i = 1; i <= kEnemyCount; ++i) {
    const Enemy& e = enemies[i];
    // The inner arrays carry no names: a reader knows each number only by its place in this order.
    const int16_t values[] = {e.x,          e.y,    e.sprite,     e.facing, e.grenades,
                              e.bombActive, e.fuse, e.blastFrame, e.bombX,  e.bombY};
    w.Raw(i == 1 ? "[" : ",[");
    for (size_t k = 0; k < std::size(values); ++k) {
      if (k > 0) w.Raw(",");
      w.Number(values[k]);
    }
    w.Raw("]");
  }
  w.Raw("]");
  // The text has no enclosing braces, and the view points into writer's buffer, which the next
  // traced frame overwrites.
  host::TraceFrame(frame, clock, w.View());
}

}  // namespace shell
