// Stand-ins until the front-end screens land: the menu returns on Enter and
// ends the program on Esc; the highscore entry does nothing.
#include "host/host.h"
#include "platform/keyboard.h"
#include "screens/screens.h"

namespace screens {

void MainMenu() {
  platform::KeyboardOn();
  platform::WaitKeyReleased(platform::key::kEnter);
  for (;;) {
    if (platform::KeyDown(platform::key::kEnter)) {
      platform::KeyboardOff();
      return;
    }
    if (platform::KeyDown(platform::key::kEsc)) {
      platform::KeyboardOff();
      host::Exit(0);
    }
    host::Yield();
  }
}

void EnterHighscore() {}

}  // namespace screens
