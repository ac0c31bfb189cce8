#include "host/machine/machine.h"

#include <array>
#include <cstring>
#include <deque>
#include <utility>

#include "host/host.h"
#include "host/machine/backend.h"
#include "host/machine/timing.h"
#include "host/tape/recorder.h"
#include "host/tape/replayer.h"

namespace host {
namespace {

std::array<uint8_t, kPageBytes> screen{};
std::array<uint8_t, 768> dac{};
bool screenChanged = true;

// DAC register state: the colour and component the next access uses.
int dacWriteIndex = 0;
int dacWriteComponent = 0;
int dacReadIndex = 0;
int dacReadComponent = 0;

timing::TimeOfDayCache dayClock;
// A backend's clocks move only in its yields, so the time of day read once
// after a yield holds until the next: a busy frame reads it a hundred times.
// Null: not read since the last yield (or reset).
const Backend* dayReadFrom = nullptr;
TimeOfDay dayReading{};

KeyInterrupt keyHandler = nullptr;
uint8_t biosKeyFlags = 0;

constexpr size_t kKeyBufferEntries = 15;
std::deque<BufferedKey> keyBuffer;
// The program found the buffer empty and took nothing: it waits for a
// typed key (a host may then offer a way to type).
bool typedKeyWanted = false;

// The keyboard's repeat: the last key pressed repeats while it is held.
constexpr int64_t kTypematicDelayNs = 500'000'000;
constexpr int64_t kTypematicPeriodNs = 91'743'119;  // 10.9 per second
bool typematicEnabled = false;
uint16_t repeatCode = 0;
uint32_t keyPresses = 0;  // make codes sent, handler or not
std::optional<uint8_t> repeatCharacter;
bool repeatTypesText = false;
int64_t nextRepeatNs = -1;

// Set from the start of a yield until it returns: an end thrown meanwhile
// is the machine's (the window closed, the script ended), not the game's.
bool yieldUnderWay = false;
Backend* activeBackend = nullptr;
void (*afterYield)() = nullptr;

void SendScanByte(uint8_t byte) {
  if (tape::recorder) tape::recorder->KeyByte(byte);
  keyHandler(byte);
}

void SendScanBytes(uint16_t code, bool release) {
  if (code & 0xE000) SendScanByte(0xE0);
  const uint8_t byte = static_cast<uint8_t>(code & 0x7F);
  SendScanByte(release ? static_cast<uint8_t>(byte | 0x80) : byte);
}

void PushKey(uint8_t character, uint16_t code) {
  if (keyBuffer.size() >= kKeyBufferEntries) return;  // the BIOS beeps and drops it
  keyBuffer.push_back({character, static_cast<uint8_t>(code & 0x7F)});
}

// Shift, Ctrl, Alt and the lock keys only change the BIOS flags, and of
// the keys sent after E0h only the grey cursor block has a buffer entry of
// its own; every other key that types nothing is buffered with character 0.
std::optional<uint8_t> SilentKeyCharacter(uint16_t code) {
  if (machine::CharacterOfKey(code)) return std::nullopt;
  if (code & 0xE000) {
    const uint16_t scan = code & 0xFF;
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) return 0xE0;
    return std::nullopt;
  }
  switch (code) {
    case 0x1D:  // Ctrl
    case 0x2A:  // left Shift
    case 0x36:  // right Shift
    case 0x38:  // Alt
    case 0x3A:  // Caps Lock
    case 0x45:  // Num Lock
    case 0x46:  // Scroll Lock
      return std::nullopt;
    default:
      return 0;
  }
}

void DeliverPress(uint16_t code, std::optional<uint8_t> character, bool typesText) {
  ++keyPresses;
  if (keyHandler) {
    SendScanBytes(code, false);
  } else if (character) {
    PushKey(*character, code);
  } else if (typesText) {
    // The host brings its character with CharacterTyped.
  } else if (const auto none = SilentKeyCharacter(code)) {
    PushKey(*none, code);
  }
}

}  // namespace

Backend& ActiveBackend() { return *activeBackend; }
void SetActiveBackend(Backend* backend) { activeBackend = backend; }

// ---- Video ---------------------------------------------------------------

uint8_t* ScreenPage() {
  // The game may write to the page at any time; the host compares when it
  // presents, so every access counts as a possible change.
  screenChanged = true;
  return screen.data();
}

void SetMode13h() {
  screen.fill(0);
  std::memcpy(dac.data(), DefaultPalette(), dac.size());
  dacWriteIndex = dacReadIndex = 0;
  dacWriteComponent = dacReadComponent = 0;
  screenChanged = true;
}

void DacWriteIndex(uint8_t index) {
  dacWriteIndex = index;
  dacWriteComponent = 0;
}

void DacReadIndex(uint8_t index) {
  dacReadIndex = index;
  dacReadComponent = 0;
}

void DacWriteData(uint8_t value) {
  dac[dacWriteIndex * 3 + dacWriteComponent] = value & 63;
  screenChanged = true;
  if (++dacWriteComponent == 3) {
    dacWriteComponent = 0;
    dacWriteIndex = (dacWriteIndex + 1) & 255;
  }
}

uint8_t DacReadData() {
  const uint8_t value = dac[dacReadIndex * 3 + dacReadComponent];
  if (++dacReadComponent == 3) {
    dacReadComponent = 0;
    dacReadIndex = (dacReadIndex + 1) & 255;
  }
  return value;
}

const uint8_t* DacTable() { return dac.data(); }

// Each answer to the game passes the recorder, or comes from the replay.
bool RetraceActive() {
  if (tape::replayer) return tape::replayer->Retrace();
  const bool on = timing::RetraceAt(ActiveBackend().NowNs());
  if (tape::recorder) tape::recorder->Retrace(on);
  return on;
}

// ---- Time ----------------------------------------------------------------

TimeOfDay GetTimeOfDay() {
  if (tape::replayer) return tape::replayer->Clock();
  Backend& backend = ActiveBackend();
  if (dayReadFrom != &backend) {
    dayReading = dayClock.At(backend.DayNs());
    dayReadFrom = &backend;
  }
  if (tape::recorder) tape::recorder->Clock(dayReading);
  return dayReading;
}

// ---- Keyboard --------------------------------------------------------------

void SetKeyInterrupt(KeyInterrupt handler) { keyHandler = handler; }

uint8_t& BiosKeyFlags() { return biosKeyFlags; }

bool KeyBufferPeek(BufferedKey& key) {
  if (tape::replayer) return tape::replayer->Buffer(false, key);
  const bool present = !keyBuffer.empty();
  if (present) key = keyBuffer.front();
  if (tape::recorder) tape::recorder->Buffer(false, present, key);
  return present;
}

bool KeyBufferPop(BufferedKey& key) {
  if (tape::replayer) return tape::replayer->Buffer(true, key);
  const bool present = !keyBuffer.empty();
  if (present) {
    key = keyBuffer.front();
    keyBuffer.pop_front();
  } else {
    typedKeyWanted = true;
  }
  if (tape::recorder) tape::recorder->Buffer(true, present, key);
  return present;
}

uint32_t KeyPressCount() {
  if (tape::replayer) return tape::replayer->Presses();
  if (tape::recorder) tape::recorder->Presses(keyPresses);
  return keyPresses;
}

// ---- Sound -----------------------------------------------------------------

void SpeakerQueueTone(uint32_t hz, double milliseconds) {
  ActiveBackend().SpeakerTone(hz, milliseconds);
}

int SpeakerQueueLength() {
  if (tape::replayer) return tape::replayer->QueueLength();
  const int length = ActiveBackend().SpeakerQueueLength();
  if (tape::recorder) tape::recorder->QueueLength(length);
  return length;
}

// ---- Program end -------------------------------------------------------------

void Exit(int status) { throw ProgramEnd{status}; }

// Every yield of every host: the backend's, with the recording or the
// replay of its answers around it. (The page's backend sleeps in its yield;
// its build rewrites this function for that, see web/web.cmake.)
void Yield() {
  machine::YieldBegins();
  ActiveBackend().Yield();
  machine::YieldReturned();
  if (afterYield) afterYield();
}

namespace machine {

void YieldBegins() {
  yieldUnderWay = true;
  dayReadFrom = nullptr;
}

void YieldReturned() {
  yieldUnderWay = false;
  dayReadFrom = nullptr;
  if (tape::replayer)
    tape::replayer->EndOfYield(keyHandler);
  else if (tape::recorder)
    tape::recorder->Yield(ActiveBackend().RunNs());
}

void AfterYield(void (*hook)()) { afterYield = hook; }

void ProgramEnded(int status) {
  if (!yieldUnderWay) return;
  yieldUnderWay = false;
  if (tape::replayer)
    tape::replayer->Stopped();
  else if (tape::recorder)
    tape::recorder->EndedInYield(ActiveBackend().RunNs(), status);
}

void Reset() {
  ClearFatalMessage();
  screen.fill(0);
  std::memcpy(dac.data(), DefaultPalette(), dac.size());
  dacWriteIndex = dacReadIndex = dacWriteComponent = dacReadComponent = 0;
  keyHandler = nullptr;
  biosKeyFlags = 0;
  keyBuffer.clear();
  typedKeyWanted = false;
  keyPresses = 0;
  repeatCode = 0;
  repeatCharacter.reset();
  repeatTypesText = false;
  nextRepeatNs = -1;
  yieldUnderWay = false;
  dayReadFrom = nullptr;
  screenChanged = true;
}

bool TakeScreenChanged() {
  const bool changed = screenChanged;
  screenChanged = false;
  return changed;
}

// While a recording is replayed, the live keyboard reaches nothing.
void KeyPressed(uint16_t code, std::optional<uint8_t> character, bool typesText) {
  if (tape::replayer) return;
  DeliverPress(code, character, typesText);
  repeatCode = code;
  repeatCharacter = character;
  repeatTypesText = typesText;
  nextRepeatNs = typematicEnabled ? ActiveBackend().NowNs() + kTypematicDelayNs : -1;
}

bool TakeTypedKeyWanted() { return std::exchange(typedKeyWanted, false); }

void KeyReleased(uint16_t code) {
  if (tape::replayer) return;
  if (keyHandler) SendScanBytes(code, true);
  if (code == repeatCode) {
    repeatCode = 0;
    nextRepeatNs = -1;
  }
}

void CharacterTyped(uint8_t character) {
  if (!keyHandler && !tape::replayer) PushKey(character, repeatCode);
}

bool KeyHandlerInstalled() { return keyHandler != nullptr; }

void SetTypematic(bool enabled) { typematicEnabled = enabled; }

void RunTypematic(int64_t nowNs) {
  while (nextRepeatNs >= 0 && nextRepeatNs <= nowNs) {
    DeliverPress(repeatCode, repeatCharacter, repeatTypesText);
    nextRepeatNs += kTypematicPeriodNs;
  }
}

int64_t NextTypematicNs() { return nextRepeatNs; }

std::optional<uint8_t> CharacterOfKey(uint16_t code) {
  if (code & 0xE000) {
    if ((code & 0xFF) == 0x1C) return 13;  // keypad Enter
    return std::nullopt;
  }
  static constexpr char kRow1[] = "1234567890-=";  // codes 2..13
  static constexpr char kRow2[] = "qwertyuiop[]";  // 16..27
  static constexpr char kRow3[] = "asdfghjkl;'`";  // 30..41
  static constexpr char kRow4[] = "\\zxcvbnm,./";  // 43..53
  if (code >= 2 && code <= 13) return kRow1[code - 2];
  if (code >= 16 && code <= 27) return kRow2[code - 16];
  if (code >= 30 && code <= 41) return kRow3[code - 30];
  if (code >= 43 && code <= 53) return kRow4[code - 43];
  switch (code) {
    case 1:
      return 27;
    case 14:
      return 8;
    case 15:
      return 9;
    case 28:
      return 13;
    case 57:
      return ' ';
    case 55:
      return '*';
    case 74:
      return '-';
    case 78:
      return '+';
    default:
      return std::nullopt;
  }
}

}  // namespace machine
}  // namespace host
