// Windows speaks UTF-16; the game's texts and the machine's strings are
// UTF-8. The conversions between them, and the system's messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host::windows {

std::string Utf8Of(std::wstring_view text);
std::wstring Utf16Of(std::string_view text);
// The message Windows has for an error code, without its line end.
std::string SystemMessage(unsigned long error);

}  // namespace host::windows
