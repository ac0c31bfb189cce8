// What every fuzz target needs: a headless machine whose data folder the
// target fills with the input, and a guard that turns the program's fatal
// end into a normal return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace fuzz {

// Starts the machine on the first call; later calls only reset the devices.
void StartMachine();

// Writes the input as a data file of that name.
void PutDataFile(std::string_view name, const uint8_t* data, size_t size);

// Runs game code; a fatal error (the expected outcome of most bad input)
// ends it quietly.
void RunGuarded(const std::function<void()>& code);

}  // namespace fuzz
