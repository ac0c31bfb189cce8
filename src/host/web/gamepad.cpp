#include "host/web/gamepad.h"

#include <vector>

namespace host::web {

void Gamepads::Configure(const pad::Mapping& mapping, int deadZonePercent) {
  ReleaseAll();
  mapping_ = mapping;
  deadZone_ = deadZonePercent;
  driver_ = -1;
  keys_.reset();
}

bool Gamepads::Active(const PadState& pad) const {
  if (!pad.connected) return false;
  if (pad.buttons != 0) return true;
  // Resting sticks report small values; only a push past the dead zone counts.
  pad::Translator probe(mapping_, deadZone_);
  std::vector<pad::KeyChange> changes;
  probe.Stick(pad.x, pad.y, changes);
  return probe.AnyHeld();
}

void Gamepads::Poll(const PadStates& now) {
  pad::Keys keys;
  if (driver_ >= 0 && !now[driver_].connected) {
    keys_->ReleaseAll(keys);
    pad::SendToMachine(keys);
    driver_ = -1;
    keys_.reset();
  }
  if (driver_ < 0) {
    for (int i = 0; i < kMaxPads; ++i) {
      // A button already held when the page first saw it does not count
      // until it is let go and pressed again.
      const bool pressed = (now[i].buttons & ~last_[i].buttons) != 0;
      if (now[i].connected && (pressed || (Active(now[i]) && !Active(last_[i])))) {
        driver_ = i;
        keys_ = std::make_unique<pad::Driver>(mapping_, deadZone_);
        last_[i].buttons = 0;
        break;
      }
    }
  }
  if (driver_ >= 0) {
    const PadState& pad = now[driver_];
    const uint32_t changed = pad.buttons ^ last_[driver_].buttons;
    if (changed & (1u << kSpellBit)) keys_->Spelling((pad.buttons >> kSpellBit) & 1, keys);
    for (int b = 0; b < pad::kInputCount; ++b)
      if (changed & (1u << b))
        keys_->Button(static_cast<pad::Input>(b), (pad.buttons >> b) & 1, keys);
    keys_->Stick(pad.x, pad.y, keys);
    pad::SendToMachine(keys);
  }
  last_ = now;
}

void Gamepads::ReleaseAll() {
  if (!keys_) return;
  pad::Keys keys;
  keys_->ReleaseAll(keys);
  pad::SendToMachine(keys);
  // What is held now must be pressed again to count.
  for (PadState& pad : last_) pad.buttons = ~0u;
}

}  // namespace host::web
