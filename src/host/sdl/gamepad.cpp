/*
 * Turns SDL controller events into key changes for the machine. Several controllers may be open,
 * but one at a time, the driver, produces keys: the first to press a button, pull a trigger or
 * push the left stick past the dead zone takes the role until it is unplugged. Handle sorts the
 * events and asks Drives for that role, the key translator fills a list of changes, and
 * SendToMachine passes the list on. The translator exists exactly while there is a driver.
 */
#include "host/sdl/gamepad.h"

#include <optional>
#include <vector>

#include "host/machine/machine.h"

namespace host::sdl {
namespace {

// Buttons without a case, such as the stick clicks, give an empty result, and Handle swallows them
// without effect.
std::optional<pad::Input> InputOfButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return pad::Input::kA;
    case SDL_CONTROLLER_BUTTON_B:
      return pad::Input::kB;
    case SDL_CONTROLLER_BUTTON_X:
      return pad::Input::kX;
    case SDL_CONTROLLER_BUTTON_Y:
      return pad::Input::kY;
    case SDL_CONTROLLER_BUTTON_BACK:
      return pad::Input::kBack;
    case SDL_CONTROLLER_BUTTON_START:
      return pad::Input::kStart;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return pad::Input::kLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return pad::Input::kRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return pad::Input::kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return pad::Input::kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return pad::Input::kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return pad::Input::kRight;
    default:
      return std::nullopt;
  }
}

}  // namespace

Gamepads::Gamepads(const pad::Mapping& mapping, int deadZonePercent)
    : mapping_(mapping), deadZone_(deadZonePercent) {}

void Gamepads::Start() {
  // One attempt per object: a failed start is not tried again.
  if (tried_) return;
  tried_ = true;
  // Controllers already plugged in arrive as "added" events too.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
  for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  // SDL counts subsystem starts, so only a start that succeeded may be matched by a quit.
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Not a plain query: with the role vacant, asking on behalf of an open controller gives it the
// role. Callers therefore check first that the input is deliberate. The new driver begins with a
// fresh translator and centred stick, so nothing carries over from the one before.
bool Gamepads::Drives(SDL_JoystickID id) {
  if (!open_.count(id)) return false;
  if (driver_ < 0) {
    driver_ = id;
    keys_ = std::make_unique<pad::Driver>(mapping_, deadZone_);
    stickX_ = stickY_ = 0;
    leftPulled_ = rightPulled_ = false;
  }
  return driver_ == id;
}

// Returns true for every controller event it knows, even one that changes no key, and false for
// events left to others.
bool Gamepads::Handle(const SDL_Event& event) {
  pad::Keys keys;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // Here the event's number is a device index, while the removal event carries the instance
      // id; the map is keyed by the instance id, so it has to be looked up.
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (controller) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (open_.count(id)) {
          SDL_GameControllerClose(controller);  // already open: SDL reports some twice
        } else {
          open_[id] = controller;
        }
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const SDL_JoystickID id = event.cdevice.which;
      if (auto it = open_.find(id); it != open_.end()) {
        SDL_GameControllerClose(it->second);
        open_.erase(it);
      }
      if (id == driver_) {
        // An unplugged controller sends no more releases, so its held keys must be let go before
        // the translator is dropped, or they would stay down in the machine.
        keys_->ReleaseAll(keys);
        pad::SendToMachine(keys);
        driver_ = -1;
        keys_.reset();
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto input = InputOfButton(event.cbutton.button);
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      // A release alone does not make a controller the driver.
      if (input && (down || event.cbutton.which == driver_) && Drives(event.cbutton.which)) {
        keys_->Button(*input, down, keys);
        pad::SendToMachine(keys);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const Uint8 axis = event.caxis.axis;
      if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        Trigger(axis, event.caxis.value, event.caxis.which);
        return true;
      }
      // The right stick is ignored.
      if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return true;
      if (event.caxis.which != driver_) {
        // Resting sticks report small values; only a push past the dead
        // zone makes a controller the driver.
        pad::Translator probe(mapping_, deadZone_);
        // The probe is a throwaway: its changes are never sent, and it sees the moved axis with
        // the other at zero.
        std::vector<pad::KeyChange> probed;
        probe.Stick(axis == SDL_CONTROLLER_AXIS_LEFTX ? event.caxis.value : 0,
                    axis == SDL_CONTROLLER_AXIS_LEFTY ? event.caxis.value : 0, probed);
        if (!probe.AnyHeld() || !Drives(event.caxis.which)) return true;
      }
      (axis == SDL_CONTROLLER_AXIS_LEFTX ? stickX_ : stickY_) = event.caxis.value;
      // An event reports one axis, but the direction depends on both, so the other comes from its
      // last stored value.
      keys_->Stick(stickX_, stickY_, keys);
      pad::SendToMachine(keys);
      return true;
    }
    default:
      return false;
  }
}

// Lets go of everything but keeps the driver. With the pulled flags cleared, a trigger still held
// down counts as a new pull at its next motion event.
void Gamepads::ReleaseAll() {
  if (!keys_) return;
  pad::Keys keys;
  keys_->ReleaseAll(keys);
  pad::SendToMachine(keys);
  stickX_ = stickY_ = 0;
  leftPulled_ = rightPulled_ = false;
}

void Gamepads::Trigger(Uint8 axis, Sint16 value, SDL_JoystickID id) {
  // Analogue or not, a trigger counts as pulled past half its travel.
  const bool pulled = value > 16384;
  const bool left = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
  bool& was = left ? leftPulled_ : rightPulled_;
  // Triggers report every small movement, and only a crossing of the halfway mark counts: 20000 is
  // pulled, 16384 is not. A pull may claim the driver's role, but a release counts only from the
  // driver, so a second controller's resting trigger cannot let go of the driver's keys.
  if (pulled == was || (pulled && !Drives(id)) || (!pulled && id != driver_)) return;
  was = pulled;
  pad::Keys keys;
  if (left) {
    // The left trigger switches the translator's spelling state instead of acting as a mapped
    // button like the right one.
    keys_->Spelling(pulled, keys);
  } else {
    keys_->Button(pad::Input::kRightTrigger, pulled, keys);
  }
  pad::SendToMachine(keys);
}

}  // namespace host::sdl
