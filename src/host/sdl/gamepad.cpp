/*
 * Turns controller events into key changes for the machine. The first open controller to be used
 * becomes the driver, and the translator in keys_ lives as long as it drives. Its buttons and
 * stick go through that translator, whose changes are sent on at once. While the left trigger is
 * held, the d-pad and stick feed the speller instead, and its taps are typed straight into the
 * machine. Unplugging the driver, or a call to ReleaseAll, lets the held keys go.
 */
#include "host/sdl/gamepad.h"

#include <optional>
#include <vector>

#include "host/machine/machine.h"

namespace host::sdl {
namespace {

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
    : mapping_(mapping), deadZone_(deadZonePercent) {
  // Controllers already plugged in arrive as "added" events too.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
  for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  // Comes after the controllers are closed, as they belong to the subsystem, and only balances a
  // start that succeeded.
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Claims the driver's place if it is free, with a fresh translator and a centred stick, so nothing
// carries over from an earlier driver. Since asking can claim, callers first make sure of a real
// press or push. A controller that is not open is refused.
bool Gamepads::Drives(SDL_JoystickID id) {
  if (!open_.count(id)) return false;
  if (driver_ < 0) {
    driver_ = id;
    keys_ = std::make_unique<pad::Translator>(mapping_, deadZone_);
    stickX_ = stickY_ = 0;
  }
  return driver_ == id;
}

bool Gamepads::Handle(const SDL_Event& event) {
  std::vector<pad::KeyChange> changes;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // An added event carries a device index, while the other controller events carry the
      // instance id, so the map is keyed by the id looked up here.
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
        // The keys go up before the translator that knows them is dropped, or the machine would
        // keep them pressed. keys_ is set here because Drives sets it together with driver_.
        keys_->ReleaseAll(changes);
        pad::SendToMachine(changes);
        driver_ = -1;
        keys_.reset();
        spelling_ = rightTrigger_ = false;
        speller_.Release();
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto input = InputOfButton(event.cbutton.button);
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      // A release alone does not make a controller the driver.
      if (input && (down || event.cbutton.which == driver_) && Drives(event.cbutton.which)) {
        // Relies on the four directions lying together in pad::Input. Releases are swallowed too,
        // as the arrows already went up when spelling began.
        if (*input >= pad::Input::kUp && *input <= pad::Input::kRight && spelling_) {
          if (down) Spell(input);
          return true;
        }
        keys_->Button(*input, down, changes);
        pad::SendToMachine(changes);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const Uint8 axis = event.caxis.axis;
      if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        Trigger(axis, event.caxis.value, event.caxis.which);
        return true;
      }
      if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return true;
      if (event.caxis.which != driver_) {
        // Resting sticks report small values; only a push past the dead
        // zone makes a controller the driver.
        pad::Translator probe(mapping_, deadZone_);
        probe.Stick(axis == SDL_CONTROLLER_AXIS_LEFTX ? event.caxis.value : 0,
                    axis == SDL_CONTROLLER_AXIS_LEFTY ? event.caxis.value : 0, changes);
        if (!probe.AnyHeld() || !Drives(event.caxis.which)) return true;
        // Drops the probe's changes: the driver's own translator works them out again below, and
        // they would otherwise be sent twice.
        changes.clear();
      }
      (axis == SDL_CONTROLLER_AXIS_LEFTX ? stickX_ : stickY_) = event.caxis.value;
      if (spelling_) {
        // A push past the dead zone spells once, until the stick comes back.
        const int dead = deadZone_ * 32767 / 100;
        // A dead zone of 25 per cent gives 8191. Later tests overwrite earlier ones, so a diagonal
        // push past it on both axes counts as left or right.
        std::optional<pad::Input> now;
        if (stickY_ < -dead) now = pad::Input::kUp;
        if (stickY_ > dead) now = pad::Input::kDown;
        if (stickX_ < -dead) now = pad::Input::kLeft;
        if (stickX_ > dead) now = pad::Input::kRight;
        // Turning straight from one direction to another spells again without passing the centre.
        if (now && now != spellStick_) Spell(now);
        spellStick_ = now;
        return true;
      }
      keys_->Stick(stickX_, stickY_, changes);
      pad::SendToMachine(changes);
      return true;
    }
    default:
      return false;
  }
}

void Gamepads::ReleaseAll() {
  // Without a translator there is no driver and nothing is held. Otherwise the driver keeps its
  // place and only its state is cleared.
  if (!keys_) return;
  std::vector<pad::KeyChange> changes;
  keys_->ReleaseAll(changes);
  pad::SendToMachine(changes);
  stickX_ = stickY_ = 0;
  spelling_ = rightTrigger_ = false;
  speller_.Release();
}

void Gamepads::Trigger(Uint8 axis, Sint16 value, SDL_JoystickID id) {
  // Analogue or not, a trigger counts as pulled past half its travel.
  const bool pulled = value > 16384;
  bool& was = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? spelling_ : rightTrigger_;
  // An axis reports many values during one pull, so only crossing the halfway mark acts. A pull
  // may claim the driver's place, but a release counts from the driver alone; past this line keys_
  // therefore exists.
  if (pulled == was || (pulled && !Drives(id)) || (!pulled && id != driver_)) return;
  was = pulled;
  std::vector<pad::KeyChange> changes;
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    keys_->Button(pad::Input::kRightTrigger, pulled, changes);
  } else if (pulled) {
    // The arrows held go up: spelling must not steer the car on.
    keys_->ReleaseAll(changes);
    spellStick_.reset();
  } else {
    speller_.Release();
  }
  pad::SendToMachine(changes);
}

bool Gamepads::Spell(std::optional<pad::Input> direction) {
  if (!spelling_ || !direction) return false;
  using Move = pad::Speller::Move;
  const Move move = *direction == pad::Input::kUp     ? Move::kUp
                    : *direction == pad::Input::kDown ? Move::kDown
                    : *direction == pad::Input::kLeft ? Move::kLeft
                                                      : Move::kRight;
  std::vector<pad::Tap> taps;
  speller_.Press(move, taps);
  Type(taps);
  return true;
}

// Each tap goes down and up at once, so no spelt key stays held.
void Gamepads::Type(const std::vector<pad::Tap>& taps) {
  for (const pad::Tap& tap : taps) {
    machine::KeyPressed(tap.code, tap.character);
    machine::KeyReleased(tap.code);
  }
}

}  // namespace host::sdl
