/*
 * Keeps one flag for the whole process, so that only the first failed output is reported until
 * ResetOutputs clears it for the next run.
 */
#include "host/scripted/outputs.h"

#include <iostream>

#include "host/tape/file_names.h"

namespace host {
namespace {

bool failed = false;

}  // namespace

void OutputFailed(const std::string& file, const std::string& what, const std::string& why) {
  if (failed) return;
  failed = true;
  std::cerr << "grimblewheel: " << tape::Shown(file, 4096) << ": cannot write the " << what << " ("
            << why << ")" << std::endl;
}

bool AnOutputFailed() { return failed; }

void ResetOutputs() { failed = false; }

}  // namespace host
