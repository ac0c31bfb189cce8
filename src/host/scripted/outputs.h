// The files a run writes beside the game's own: the trace, the games, the
// sound and the shots. The docs promise them whole, so the first write that
// fails is said once and ends the run with status 1.
#pragma once

#include <string>

namespace host {

// Says "grimblewheel: FILE: cannot write the WHAT (WHY)", for the first
// failure of the run only.
void OutputFailed(const std::string& file, const std::string& what, const std::string& why);
// A write of an output has failed in this run.
bool AnOutputFailed();
// A new run: nothing has failed yet.
void ResetOutputs();

}  // namespace host
