// Stand-in until the game lands: waits for the run to end.
#include "shell/main_loop.h"

#include "host/host.h"

namespace shell {
void Program() {
  for (;;) host::Yield();
}
}  // namespace shell
