// The machine's yield, in the native build. The browser build has its own
// (web_window.cpp): there a yield sleeps, and the way to it must be calls the
// compiler can follow.
#include "host/host.h"
#include "host/machine.h"

namespace host {

void Yield() { machine::YieldWithTape(); }

}  // namespace host
