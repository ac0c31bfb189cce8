// grimble-assets: compiles the art sources into the game's data files and
// helps people look at and change that art.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asset_error.h"
#include "build.h"
#include "sheet_tools.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  grimble-assets build ASSETS OUT\n"
    "      compile every data file of the game from the folder ASSETS into OUT\n"
    "  grimble-assets compile IN.sprites OUT.put\n"
    "      compile one sprite source into a sheet file\n"
    "  grimble-assets export FILE PALETTE OUT.png [--scale N] [--opaque]\n"
    "      draw a sheet or font as a contact sheet, or the title picture as the\n"
    "      menu shows it; PALETTE is a text palette, a binary one (1024 bytes)\n"
    "      or the word default (the VGA default palette)\n"
    "  grimble-assets export FILE PALETTE OUT.png --sprite N\n"
    "      write record N alone as an 8-bit indexed PNG to edit and import\n"
    "  grimble-assets map FILE.map SHEET PALETTE OUT.png [--scale N]\n"
    "      draw a map with the sheet's tiles; the unseen last column and row dimmed\n"
    "  grimble-assets icon SHEET PALETTE N SIZE OUT.png\n"
    "      draw record N as a square icon of SIZE pixels, colour 0 transparent\n"
    "  grimble-assets info FILE\n"
    "      list a sheet's records: number, width, height, start element\n"
    "  grimble-assets import IN.png OUT.sprites [--number N]\n"
    "      turn an 8-bit indexed PNG into a sprite source\n"
    "  grimble-assets --help\n";

// Hands back the status it is given so that Run can end with one return: asked-for help goes to
// stdout with 0, a wrong command line to stderr with 2.
int Usage(FILE* to, int status) {
  std::fputs(kUsage, to);
  return status;
}

// Flags of the form --name VALUE after the positional arguments.
bool TakeFlag(std::vector<std::string>& args, const std::string& name, std::string* value) {
  // Takes the first match and removes it, so that afterwards args.size() counts positional
  // arguments only. A repeated flag stays in the list and makes the caller's count fail.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (value != nullptr) {
      // Whatever follows the flag counts as its value, even another flag: "--scale --opaque"
      // yields the value "--opaque", which Number then refuses.
      if (i + 1 >= args.size()) throw assets::AssetError(name + " needs a value");
      *value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    } else {
      args.erase(args.begin() + static_cast<long>(i));
    }
    return true;
  }
  return false;
}

// Accepts a text only if stoi used all of it: for "12x" it stops after 2 of 3 characters. An empty
// text matches its length of 0, so it is refused only because value stays 0, below the lo of every
// caller.
int Number(const std::string& flag, const std::string& text, int lo, int hi) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < lo || value > hi)
    throw assets::AssetError(flag + " wants a number " + std::to_string(lo) + ".." +
                             std::to_string(hi) + ", not '" + text + "'");
  return value;
}

// Takes its own copy of the arguments because the command and the flags are cut out of it as they
// are recognised.
int Run(std::vector<std::string> args) {
  if (args.empty()) return Usage(stderr, 2);
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") return Usage(stdout, 0);

  if (command == "build" && args.size() == 2) {
    assets::BuildAll(args[0], args[1]);
    return 0;
  }
  if (command == "compile" && args.size() == 2) {
    assets::CompileSheet(args[0], args[1]);
    return 0;
  }
  if (command == "export") {
    std::string scale;
    assets::ExportOptions options;
    if (TakeFlag(args, "--scale", &scale)) options.scale = Number("--scale", scale, 1, 16);
    options.opaque = TakeFlag(args, "--opaque", nullptr);
    std::string sprite;
    if (TakeFlag(args, "--sprite", &sprite)) options.sprite = Number("--sprite", sprite, 1, 1000);
    // The flags have to be gone before this count; checked earlier, a valid call with "--scale 2"
    // would look like one with five arguments.
    if (args.size() != 3) return Usage(stderr, 2);
    assets::ExportPng(args[0], args[1], args[2], options);
    return 0;
  }
  if (command == "map") {
    std::string scale;
    assets::ExportOptions options;
    if (TakeFlag(args, "--scale", &scale)) options.scale = Number("--scale", scale, 1, 16);
    if (args.size() != 4) return Usage(stderr, 2);
    assets::ExportMapPng(args[0], args[1], args[2], args[3], options);
    return 0;
  }
  if (command == "icon" && args.size() == 5) {
    // The lower limit of 1 matters here: ExportIconPng checks only the upper end before it uses
    // number - 1 as a position.
    assets::ExportIconPng(args[0], args[1], Number("N", args[2], 1, 1000),
                          Number("SIZE", args[3], 8, 1024), args[4]);
    return 0;
  }
  if (command == "info" && args.size() == 1) {
    std::fputs(assets::SheetInfo(args[0]).c_str(), stdout);
    return 0;
  }
  if (command == "import") {
    // The default is kept as text so that it passes through the same Number check as a value from
    // the command line.
    std::string number = "1";
    TakeFlag(args, "--number", &number);
    if (args.size() != 2) return Usage(stderr, 2);
    assets::ImportPng(args[0], args[1], Number("--number", number, 1, 1000));
    return 0;
  }
  // Reached by an unknown command and also by a known one with the wrong number of arguments,
  // since the count is part of those conditions above.
  return Usage(stderr, 2);
}

}  // namespace

// Status 1 reports an AssetError, which includes a flag without its value or a number out of
// range; status 2 comes from Usage alone.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const assets::AssetError& e) {
    std::fprintf(stderr, "grimble-assets: %s\n", e.what());
    return 1;
  }
}
