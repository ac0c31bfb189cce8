// The key table's browser names, as the page's keyboard reads them.
#include "host/input/keymap.h"

#include <gtest/gtest.h>

namespace {

using host::keymap::CodeOfDomCode;

// Names match with their exact case, so "arrowup" finds nothing although "ArrowUp" does.
// "Unidentified" is what a browser reports for a key it cannot name, and it must not turn into a
// key press.
TEST(HostKeymap, LeavesBrowserKeysOutThatAPcKeyboardDoesNotHave) {
  for (const char* domCode : {"", "F13", "NumpadEqual", "BrowserBack", "arrowup", "Unidentified"})
    EXPECT_FALSE(CodeOfDomCode(domCode).has_value()) << '"' << domCode << '"';
}

}  // namespace
