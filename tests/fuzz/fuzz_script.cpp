// The headless script parser: any text is parsed or rejected with a line.
#include <string>
#include <string_view>

#include "host/scripted/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::Script script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (host::ParseScript(text, script, error)) {
    // Accepted scripts are in time order.
    for (size_t i = 1; i < script.events.size(); ++i)
      if (script.events[i].atNs < script.events[i - 1].atNs) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
