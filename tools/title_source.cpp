/*
 * Paints the title picture from a text script onto a page of palette indices and converts between
 * that page and the stored image data. RenderTitle reads one step a line: a Steps object takes the
 * arguments apart and the Draw functions paint through Canvas::Plot, so later steps cover earlier
 * ones. When all steps are done, the surroundings of the menu cursor are checked. TitleImageData
 * and TitleScreen leave out and put back the start of the page.
 */
#include "title_source.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "asset_error.h"
#include "sprite_source.h"

namespace assets {
namespace {

// The state the steps share: the page, colour 0 until painted, and the font and sheet named last.
// Naming another file replaces the earlier set for the steps that follow and leaves what is
// already painted.
struct Canvas {
  std::vector<uint8_t> page = std::vector<uint8_t>(kPageBytes, 0);
  std::vector<SpriteSource> font;
  std::vector<SpriteSource> sheet;

  // All drawing ends here, and this test is the clipping for it: the shapes may start at negative
  // positions or run over an edge without checks of their own.
  void Plot(int x, int y, uint8_t colour) {
    if (x >= 0 && x < kPageWidth && y >= 0 && y < kPageHeight) page[y * kPageWidth + x] = colour;
  }
  uint8_t At(int x, int y) const {
    if (x < 0 || x >= kPageWidth || y < 0 || y >= kPageHeight) return 0;
    return page[y * kPageWidth + x];
  }
};

// Reads one script line from left to right. Each call consumes its words, so the order of the
// calls is the syntax of the step, and every error carries the path and line kept here.
class Steps {
 public:
  Steps(const std::string& path, int line, const std::string& text)
      : path_(path), line_(line), in_(text) {
    // The verb is taken at once, so the first Int or Word call already meets the first argument.
    in_ >> verb_;
  }
  const std::string& Verb() const { return verb_; }
  // The word must be a number to its last character and lie within lo..hi, both included; what
  // names the argument in the message.
  int Int(const char* what, int lo, int hi) {
    std::string word;
    int value = 0;
    if (!(in_ >> word)) Fail(path_, line_, std::string("'") + verb_ + "' needs " + what);
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size() || value < lo || value > hi)
      Fail(path_, line_,
           std::string(what) + " '" + word + "' is not a number " + std::to_string(lo) + ".." +
               std::to_string(hi));
    return value;
  }
  // Skipping blanks first makes those at the end of the line count as nothing; otherwise a loop on
  // More would go on to ask for a word that is not there.
  bool More() {
    in_ >> std::ws;
    return !in_.eof();
  }
  std::string Word(const char* what) {
    std::string word;
    if (!(in_ >> word)) Fail(path_, line_, std::string("'") + verb_ + "' needs " + what);
    return word;
  }
  // Uses up the rest of the line, so it has to be the last read of a step. The text runs from the
  // first quote to the last, which lets it hold quotes itself: "a "b" c" gives a "b" c. A single
  // quote is an error, an empty pair an empty text.
  std::string Quoted() {
    std::string rest;
    std::getline(in_, rest);
    const size_t open = rest.find('"');
    const size_t close = rest.rfind('"');
    if (open == std::string::npos || close == open)
      Fail(path_, line_, "'" + verb_ + "' needs a text in double quotes");
    return rest.substr(open + 1, close - open - 1);
  }
  void End() {
    if (More()) Fail(path_, line_, "too many words for '" + verb_ + "'");
  }
  [[noreturn]] void Error(const std::string& message) { Fail(path_, line_, message); }

 private:
  std::string path_;
  int line_;
  std::istringstream in_;
  std::string verb_;
};

// Walks over the target pixels and divides back to the source. At scale 2 a sprite 3 wide takes
// columns 0 0 1 1 2 2, mirrored 2 2 1 1 0 0. Colour 0 is left out, so the page shows through.
void DrawSprite(Canvas& c, const SpriteSource& s, int x0, int y0, int scale, bool mirror = false) {
  for (int y = 0; y < s.height * scale; ++y)
    for (int x = 0; x < s.width * scale; ++x) {
      const int column = x / scale;
      const uint8_t colour =
          s.pixels[(y / scale) * s.width + (mirror ? s.width - 1 - column : column)];
      if (colour != 0) c.Plot(x0 + x, y0 + y, colour);
    }
}

// Bresenham's line for all directions, with dy held negative so that one error term serves both
// axes. From (0,0) to (2,1) it plots (0,0), (1,1) and (2,1).
void DrawLine(Canvas& c, int x1, int y1, int x2, int y2, uint8_t colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  for (int error = dx + dy;;) {
    c.Plot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    // Both tests use the value from before either change, which is what allows a diagonal step.
    // Testing error afresh after the first change would bend the line.
    const int twice = 2 * error;
    if (twice >= dy) error += dy, x1 += sx;
    if (twice <= dx) error += dx, y1 += sy;
  }
}

// The same scatter on every build, so the picture does not change when the
// source does not: a small fixed-seed generator per step.
uint32_t Scatter(uint32_t& state) {
  // The unsigned product wraps by definition, so the sequence is the same everywhere. The result
  // comes from the upper bits because the low bits of such a generator repeat after a few steps.
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFF;
}

// A grid of 2x2 windows, about half of them lit, picked by position so that
// a building keeps its pattern when another one moves.
void DrawWindows(Canvas& c, int x0, int y0, int w, int h, int stepX, int stepY, uint8_t lit,
                 uint8_t dark) {
  // Only whole windows are drawn: with h = 10 and a step of 4, rows start at 0, 4 and 8, while h =
  // 9 stops after 4.
  for (int y = 0; y + 2 <= h; y += stepY)
    for (int x = 0; x + 2 <= w; x += stepX) {
      uint32_t state = static_cast<uint32_t>((x0 + x) * 7919 + (y0 + y) * 104729);
      // The first value is thrown away to mix the seed, which differs little between neighbouring
      // windows.
      Scatter(state);
      const uint8_t colour = Scatter(state) % 100 < 45 ? lit : dark;
      for (int py = 0; py < 2; ++py)
        for (int px = 0; px < 2; ++px) c.Plot(x0 + x + px, y0 + y + py, colour);
    }
}

// A filled disc in colour bands from top to bottom.
void DrawDisc(Canvas& c, int cx, int cy, int r, const std::vector<uint8_t>& bands) {
  // Adding r to the square of the radius fills out the edge: radius 2 allows sums up to 6, so
  // (2,1) with 5 is in and (2,2) with 8 is out, a 5x5 square without its corners.
  for (int y = -r; y <= r; ++y)
    for (int x = -r; x <= r; ++x)
      if (x * x + y * y <= r * r + r) {
        // Spreads the 2r + 1 rows over the bands and stays below their count. With radius 2 and
        // two bands, rows 0 to 2 get the first and rows 3 and 4 the second.
        const size_t band =
            static_cast<size_t>(y + r) * bands.size() / static_cast<size_t>(2 * r + 1);
        c.Plot(cx + x, cy + y, bands[band]);
      }
}

// A mask sprite made solid in colour bands from top to bottom, standing
// depth pixels deep on a side of its own colour, with a ring of outline
// colour around it all and a shadow offset down and right.
struct LogoLook {
  uint8_t outline = 0, shadow = 0, side = 0;
  int depth = 0;
  std::vector<uint8_t> bands;
};

// Paints in three passes from back to front: shadow, outline, then face and side. Each pass covers
// parts of the one before, so their order must stay.
void DrawLogo(Canvas& c, const SpriteSource& s, int x0, int y0, int scale, const LogoLook& look) {
  const int w = s.width * scale, h = s.height * scale, d = look.depth;
  // True where the scaled mask has a pixel. The bounds come first because the other passes ask
  // about positions outside the sprite.
  auto face = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && s.pixels[(y / scale) * s.width + x / scale] != 0;
  };
  // The mask drawn out downwards: a position belongs to the body if a face pixel lies at most d
  // rows above it. With depth 0 this is the face alone.
  auto solid = [&](int x, int y) {
    for (int k = 0; k <= d; ++k)
      if (face(x, y - k)) return true;
    return false;
  };
  // The shadow is the body moved by 2 and by 3 pixels both ways. It has to reach further than the
  // ring, which is 1 wide, to show beside it; the loop limits leave room for the 3.
  for (int y = -2; y < h + d + 4; ++y)
    for (int x = -2; x < w + 4; ++x)
      if (solid(x - 2, y - 2) || solid(x - 3, y - 3)) c.Plot(x0 + x, y0 + y, look.shadow);
  for (int y = -1; y <= h + d; ++y)
    for (int x = -1; x <= w; ++x) {
      // Looks at the position and its eight neighbours, so the ring also closes around corners.
      // Positions inside the body are painted too and covered again by the next pass.
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || solid(x + dx, y + dy);
      if (near) c.Plot(x0 + x, y0 + y, look.outline);
    }
  for (int y = 0; y < h + d; ++y)
    for (int x = 0; x < w; ++x)
      if (face(x, y)) {
        // Each source pixel keeps its own colour unless it is the mask's 1.
        const uint8_t own = s.pixels[(y / scale) * s.width + x / scale];
        const size_t band = static_cast<size_t>(y) * look.bands.size() / static_cast<size_t>(h);
        c.Plot(x0 + x, y0 + y, own == 1 ? look.bands[band] : own);
      } else if (solid(x, y)) {
        c.Plot(x0 + x, y0 + y, look.side);
      }
}

// Turns a number counted from 1 into a sprite of the current sheet. The reference points into the
// canvas's list and holds only until another 'sheet' step replaces that list.
const SpriteSource& Pick(Steps& step, const std::vector<SpriteSource>& sprites, int number) {
  if (sprites.empty()) step.Error("no 'sheet' named before '" + step.Verb() + "'");
  if (number < 1 || number > static_cast<int>(sprites.size()))
    step.Error("the sheet has no sprite " + std::to_string(number));
  return sprites[static_cast<size_t>(number - 1)];
}

// The menu draws its cursor, a disc of radius 2, at x 17 on five rows and
// erases it with a fill of colour 24 that stops only at colour 24; unless the
// picture is colour 24 all round the disc, that fill eats into the picture.
// The 5x5 disc needs a 7x7 patch; 9x9 leaves a pixel to spare.
void CheckCursorSpots(const Canvas& c, const std::string& path) {
  constexpr int kCursorX = 17, kReach = 4;
  // With a reach of 4 this covers x 13 to 21 and, for the first row, y 130 to 138. The rows are 9
  // apart, so the patches join into one strip down to y 174.
  for (const int row : {134, 143, 152, 161, 170})
    for (int y = row - kReach; y <= row + kReach; ++y)
      for (int x = kCursorX - kReach; x <= kCursorX + kReach; ++x)
        if (c.At(x, y) != 24)
          Fail(path, 0,
               "the menu cursor at (" + std::to_string(kCursorX) + ", " + std::to_string(row) +
                   ") needs colour 24 all round it, but (" + std::to_string(x) + ", " +
                   std::to_string(y) + ") is colour " + std::to_string(c.At(x, y)));
}

}  // namespace

std::vector<uint8_t> RenderTitle(const std::string& path) {
  // Font and sheet names in the script are relative to the script's own folder, not to the
  // directory the tool is started in.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::vector<std::string> lines = SplitLines(ReadTextFile(path));
  Canvas c;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t first = lines[i].find_first_not_of(" \t");
    if (first == std::string::npos || lines[i][first] == '#') continue;
    Steps step(path, static_cast<int>(i) + 1, lines[i]);
    const std::string& verb = step.Verb();
    if (verb == "font" || verb == "sheet") {
      const std::string file = step.Word("a file name");
      step.End();
      (verb == "font" ? c.font : c.sheet) = ReadSpriteSourceFile((folder / file).string());
    } else if (verb == "fill" || verb == "bands") {
      // Each value is read in a declaration of its own, because declarators are evaluated in
      // written order. As arguments of one call the reads could happen in any order and mix up the
      // words.
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      const int w = step.Int("width", 1, 320), h = step.Int("height", 1, 200);
      std::vector<uint8_t> colours;
      while (step.More()) colours.push_back(static_cast<uint8_t>(step.Int("colour", 0, 255)));
      // 'fill' is 'bands' with exactly one colour, so both share the loop below, which needs at
      // least one.
      if (colours.empty() || (verb == "fill" && colours.size() != 1))
        step.Error(verb == "fill" ? "'fill' needs one colour" : "'bands' needs colours");
      // Rows are shared out evenly from the top: 10 rows and 3 colours give rows 0 to 3, 4 to 6
      // and 7 to 9.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          c.Plot(x0 + x, y0 + y, colours[static_cast<size_t>(y) * colours.size() / h]);
    } else if (verb == "frame") {
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      const int w = step.Int("width", 2, 320), h = step.Int("height", 2, 200);
      const auto light = static_cast<uint8_t>(step.Int("light colour", 0, 255));
      const auto dark = static_cast<uint8_t>(step.Int("dark colour", 0, 255));
      step.End();
      for (int x = 0; x < w; ++x) c.Plot(x0 + x, y0, light), c.Plot(x0 + x, y0 + h - 1, dark);
      // Leaves out the first and last row, whose corners belong to the horizontal edges: the top
      // right one stays light, the bottom left one dark.
      for (int y = 1; y < h - 1; ++y) c.Plot(x0, y0 + y, light), c.Plot(x0 + w - 1, y0 + y, dark);
    } else if (verb == "text") {
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      const std::string text = step.Quoted();
      if (c.font.empty()) step.Error("no 'font' named before 'text'");
      int x = x0;
      for (const char ch : text) {
        // The font begins with the blank, character 32, as glyph 1, so 'A' (65) is glyph 34. The
        // cast keeps characters above 127 from turning negative.
        const int glyph = static_cast<unsigned char>(ch) - 31;
        if (glyph < 1 || glyph > static_cast<int>(c.font.size()))
          step.Error(std::string("the font has no glyph for '") + ch + "'");
        const SpriteSource& g = c.font[static_cast<size_t>(glyph - 1)];
        DrawSprite(c, g, x, y0, 1);
        // Moves on by the glyph's own width, so letters may differ in width and any gap between
        // them has to be part of the glyph.
        x += g.width;
      }
    } else if (verb == "sprite") {
      const int number = step.Int("a sprite number", 1, 1000);
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      int scale = 1;
      bool mirror = false;
      // Scale and 'mirror' may come in either order; if a scale is given twice, the last one
      // counts.
      while (step.More()) {
        const std::string word = step.Word("a scale or 'mirror'");
        if (word == "mirror") {
          mirror = true;
        } else {
          auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), scale);
          if (ec != std::errc() || ptr != word.data() + word.size() || scale < 1 || scale > 16)
            step.Error("scale '" + word + "' is not a number 1..16 nor 'mirror'");
        }
      }
      DrawSprite(c, Pick(step, c.sheet, number), x0, y0, scale, mirror);
    } else if (verb == "line") {
      // The ends may lie beyond the right and bottom edges as well, so a line can leave the page
      // and keep its slope; points outside are dropped one by one.
      const int x1 = step.Int("x1", -320, 640), y1 = step.Int("y1", -200, 400);
      const int x2 = step.Int("x2", -320, 640), y2 = step.Int("y2", -200, 400);
      const auto colour = static_cast<uint8_t>(step.Int("colour", 0, 255));
      step.End();
      DrawLine(c, x1, y1, x2, y2, colour);
    } else if (verb == "disc") {
      const int cx = step.Int("x", -320, 640), cy = step.Int("y", -200, 400);
      const int r = step.Int("radius", 1, 200);
      std::vector<uint8_t> bands;
      while (step.More()) bands.push_back(static_cast<uint8_t>(step.Int("colour", 0, 255)));
      if (bands.empty()) step.Error("'disc' needs colours");
      DrawDisc(c, cx, cy, r, bands);
    } else if (verb == "stars") {
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      const int w = step.Int("width", 1, 320), h = step.Int("height", 1, 200);
      const int count = step.Int("count", 1, 10000);
      std::vector<uint8_t> colours;
      while (step.More()) colours.push_back(static_cast<uint8_t>(step.Int("colour", 0, 255)));
      if (colours.empty()) step.Error("'stars' needs colours");
      // The seed depends on the area alone: raising the count adds stars to those already there,
      // and other colours leave the positions as they are.
      uint32_t state = static_cast<uint32_t>(x0 * 31 + y0 * 977 + w * 7 + h);
      for (int k = 0; k < count; ++k) {
        // Every star uses three values in a fixed order, x, y and colour. Adding or leaving out
        // one would shift all stars after it.
        const int x = static_cast<int>(Scatter(state)) % w,
                  y = static_cast<int>(Scatter(state)) % h;
        c.Plot(x0 + x, y0 + y, colours[Scatter(state) % colours.size()]);
      }
    } else if (verb == "windows") {
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      const int w = step.Int("width", 1, 320), h = step.Int("height", 1, 200);
      // Windows are 2 pixels wide and high, so a step of at least 3 keeps a gap between them.
      const int stepX = step.Int("column step", 3, 40), stepY = step.Int("row step", 3, 40);
      const auto lit = static_cast<uint8_t>(step.Int("lit colour", 0, 255));
      const auto dark = static_cast<uint8_t>(step.Int("dark colour", 0, 255));
      step.End();
      DrawWindows(c, x0, y0, w, h, stepX, stepY, lit, dark);
    } else if (verb == "logo") {
      const int number = step.Int("a sprite number", 1, 1000);
      const int x0 = step.Int("x", -320, 320), y0 = step.Int("y", -200, 200);
      const int scale = step.Int("scale", 1, 16);
      LogoLook look;
      look.outline = static_cast<uint8_t>(step.Int("outline colour", 0, 255));
      look.shadow = static_cast<uint8_t>(step.Int("shadow colour", 0, 255));
      while (step.More()) {
        const std::string word = step.Word("a colour");
        // 'depth' closes the list of band colours: its two numbers must follow and nothing after
        // them. Without it, depth stays 0 and no side is visible.
        if (word == "depth") {
          look.depth = step.Int("depth", 1, 16);
          look.side = static_cast<uint8_t>(step.Int("side colour", 0, 255));
          step.End();
          break;
        }
        // Parsed here and not by Int because the word has already been taken from the line to
        // compare it with 'depth'.
        int colour = 0;
        auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), colour);
        if (ec != std::errc() || ptr != word.data() + word.size() || colour < 0 || colour > 255)
          step.Error("colour '" + word + "' is not a number 0..255 nor 'depth'");
        look.bands.push_back(static_cast<uint8_t>(colour));
      }
      // DrawLogo picks a band for each row by position in this list and cannot work with an empty
      // one.
      if (look.bands.empty()) step.Error("'logo' needs band colours");
      DrawLogo(c, Pick(step, c.sheet, number), x0, y0, scale, look);
    } else {
      step.Error("unknown step '" + verb + "'");
    }
  }
  // Comes after the last step, since a later step may still cover or repair what an earlier one
  // painted there.
  CheckCursorSpots(c, path);
  return c.page;
}

// The first kTitleOffset bytes are not stored, so whatever a script paints there is lost; page
// must be at least that long.
std::vector<uint8_t> TitleImageData(const std::vector<uint8_t>& page) {
  return std::vector<uint8_t>(page.begin() + kTitleOffset, page.end());
}

std::vector<uint8_t> TitleScreen(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> screen(kPageBytes, 0);
  // Data too short leave the rest of the screen at 0, and data too long are cut at its end.
  for (size_t k = 0; k < data.size() && kTitleOffset + k < screen.size(); ++k)
    screen[kTitleOffset + k] = data[k];
  // The top row shows colour 0 from column 300 on, whatever the data hold there.
  for (int x = 300; x < kPageWidth; ++x) screen[x] = 0;
  return screen;
}

}  // namespace assets
