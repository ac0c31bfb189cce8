/*
 * Runs short scripts through ParseScript and checks the timed events, the exact error text and the
 * key codes that result. ParseScript fills the Script and error string it is handed and returns
 * false on a malformed line, so the tests check its result first. Scripts give times in
 * milliseconds, events in nanoseconds.
 */
#include "host/scripted/script.h"

#include <gtest/gtest.h>

namespace {

using host::ParseScript;
using host::Script;
using host::ScriptEvent;
using Kind = ScriptEvent::Kind;

// Without a duration a tap holds its key for 60 ms: UP goes down at 100 and up at 160. Typing
// spaces its key changes by 60 ms too, from a at 150 to Enter's release at 450. The +0 counts from
// the previous line's time, 150, not from the end of its typing, so KPPLUS goes down while a is
// held. Events are merged by time, and the two at 150 keep line order.
TEST(HostScript, ExpandsTapsAndTypingIntoTimedKeyEvents) {
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript("# menu\n100 tap UP\n+50 type ab\\n\n+0 down KPPLUS # hold\n2000 end\n",
                          script, error))
      << error;
  struct Expect {
    int64_t ms;
    Kind kind;
    uint16_t code;
  };
  const Expect expected[] = {
      {100, Kind::kDown, 0xE048}, {150, Kind::kDown, 30}, {150, Kind::kDown, 78},
      {160, Kind::kUp, 0xE048},   {210, Kind::kUp, 30},   {270, Kind::kDown, 48},
      {330, Kind::kUp, 48},       {390, Kind::kDown, 28}, {450, Kind::kUp, 28},
      {2000, Kind::kEnd, 0},
  };
  // A wrong count must stop the test here, since the loop indexes both lists.
  ASSERT_EQ(script.events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(script.events[i].atNs, expected[i].ms * 1'000'000) << i;
    EXPECT_EQ(script.events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(script.events[i].code, expected[i].code) << i;
  }
  EXPECT_EQ(script.events[1].character, 'a');
  EXPECT_EQ(script.events[7].character, 13);  // Enter
  EXPECT_EQ(script.lastLineNs, 2000 * 1'000'000LL);
}

TEST(HostScript, RejectsMalformedLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"x tap A\n", "1: bad time 'x'"},
      {"10 tap A\n5 tap B\n", "2: time goes backwards"},
      {"10 press A\n", "1: unknown action 'press'"},
      {"\n10 down F13\n", "2: unknown key 'F13'"},
      {"10 down 200\n", "1: unknown key '200'"},
      {"10 tap A fast\n", "1: bad duration 'fast'"},
      {"10 shot\n", "1: shot needs one file name"},
      {"10 end now\n", "1: unexpected 'now'"},
      {"10 type a\\q\n", "1: bad text to type"},
      {"+-5 tap A\n", "1: bad time '+-5'"},
      {"8888888888888888888 end\n", "1: bad time '8888888888888888888'"},
      {"999999999 tap A\n+999999999 end\n", "2: time too large"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, script, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// A script saved on another system ends its lines with CR LF: each line
// reads as it does with LF alone, so the run lasts just as long.
TEST(HostScript, ReadsCrLfLinesAsTheirLfTwins) {
  // The last script has blanks after a key name and no final newline; its a.png would show a CR
  // left on a file name.
  const char* scripts[] = {
      "100 tap UP\n86400000 tap UP\n",
      "# menu\n100 tap UP 500\n+50 type ab\\n\n+0 down KPPLUS # hold\n\n2000 end\n",
      "10 shot a.png\n20 up A \t\n30 close",
  };
  for (const std::string lf : scripts) {
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Script fromLf, fromCrLf;
    std::string error;
    ASSERT_TRUE(ParseScript(lf, fromLf, error)) << error;
    ASSERT_TRUE(ParseScript(crlf, fromCrLf, error)) << lf << error;
    EXPECT_EQ(fromCrLf.lastLineNs, fromLf.lastLineNs) << lf;
    ASSERT_EQ(fromCrLf.events.size(), fromLf.events.size()) << lf;
    for (size_t i = 0; i < fromLf.events.size(); ++i) {
      EXPECT_EQ(fromCrLf.events[i].atNs, fromLf.events[i].atNs) << lf << i;
      EXPECT_EQ(fromCrLf.events[i].kind, fromLf.events[i].kind) << lf << i;
      EXPECT_EQ(fromCrLf.events[i].code, fromLf.events[i].code) << lf << i;
      EXPECT_EQ(fromCrLf.events[i].file, fromLf.events[i].file) << lf << i;
    }
  }
}

TEST(HostScript, KnowsKeysByNameAndNumber) {
  struct Case {
    const char* name;
    int code;
  };
  // A single digit names the key with that label, so "1" gives 2, while "72" is taken as the code
  // itself.
  const Case cases[] = {{"ESC", 1},        {"TAB", 15},      {"ENTER", 28},     {"SPACE", 57},
                        {"BACKSPACE", 14}, {"LEFT", 0xE04B}, {"RIGHT", 0xE04D}, {"DOWN", 0xE050},
                        {"KPMINUS", 74},   {"PERIOD", 52},   {"COMMA", 51},     {"MINUS", 12},
                        {"EQUALS", 13},    {"A", 30},        {"Y", 21},         {"N", 49},
                        {"0", 11},         {"1", 2},         {"72", 72}};
  for (const Case& c : cases) EXPECT_EQ(host::KeyCodeByName(c.name), c.code) << c.name;
}

}  // namespace
