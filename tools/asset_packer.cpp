// The asset packer: reads the four committed indexed pictures, checks every property the scenes
// rely on, and writes a C++ source holding the program's asset block as one constant array.
//
//   tatitati_asset_packer --title T.png --warp W.png --logo L.png --greets G.png --out BLOCK.cpp
//
// Each picture carries its palette as its PNG colour table (6-bit components widened to 8 bits):
// the title its own, the warp and the logo the warp palette, the greets picture its own. On any
// fault the packer lists every one it finds, writes nothing and exits with status 1.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "intro/asset_block.h"
#include "png/png.h"
#include "run/cat.h"
#include "run/colour.h"

namespace tatitati {
namespace {

using Rgb = std::array<uint8_t, 3>;
using Palette6 = std::array<Rgb, 256>;

constexpr int kTitleWidth = 160, kTitleHeight = 101;
constexpr int kWarpWidth = 160, kWarpHeight = 101;
constexpr int kLogoWidth = 47, kLogoHeight = 50;
constexpr int kGreetsWidth = 130, kGreetsHeight = 201;
constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kVertexTableBytes = 48;

// Offsets of the items, each directly after the one before.
constexpr std::size_t kTitleAt = 2;
constexpr std::size_t kTitlePaletteAt = kTitleAt + kTitleWidth * kTitleHeight;
constexpr std::size_t kVerticesAt = kTitlePaletteAt + kPaletteBytes;
constexpr std::size_t kWarpAt = kVerticesAt + kVertexTableBytes;
constexpr std::size_t kWarpPaletteAt = kWarpAt + kWarpWidth * kWarpHeight;
constexpr std::size_t kLogoAt = kWarpPaletteAt + kPaletteBytes;
constexpr std::size_t kGapAt = kLogoAt + kLogoWidth * kLogoHeight;
constexpr std::size_t kGreetsAt = kGapAt + 8;
constexpr std::size_t kGreetsPaletteAt = kGreetsAt + kGreetsWidth * kGreetsHeight;
constexpr std::size_t kEnd = kGreetsPaletteAt + kPaletteBytes;

static_assert(kTitleAt == TitlePicture.offset && kTitlePaletteAt == TitlePalette.offset &&
                  kVerticesAt == CubeVertexTable.offset && kWarpAt == WarpPicture.offset &&
                  kWarpPaletteAt == WarpPalette.offset && kLogoAt == LogoPicture.offset &&
                  kGreetsAt == GreetsPicture.offset && kGreetsPaletteAt == GreetsPalette.offset,
              "the packed layout must match the catalogue's addresses");
static_assert(kEnd == kAssetBlockBytes, "the items must fill the block exactly");

// The cube of edge 20 about the origin: corners 0..3 round the face z = -10, 4..7 the same way
// round z = 10.
constexpr int16_t kCubeCorners[8][3] = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10},
                                        {-10, 10, -10},  {-10, -10, 10}, {10, -10, 10},
                                        {10, 10, 10},    {-10, 10, 10}};
constexpr uint8_t kGapBytes[8] = {0, 0, 42, 0, 42, 0, 0, 0};

// The warp pattern's indices.
const std::set<int> kWarpIndices = {1,   15,  16,  17,  18,  19,  20,  48,  49,  50,  51,
                                    56,  64,  65,  66,  67,  160, 161, 176, 192, 193, 194,
                                    195, 196, 197, 198, 199, 200, 202, 203, 204, 205, 255};
constexpr int kGreetsIndexCount = 153;
constexpr std::size_t kGreetsBlackTail = 577;
constexpr int kGreetsBrightest = 56;

// Collects every fault found, each prefixed with the file it concerns.
class Faults {
 public:
  void Add(const std::string& file, const std::string& what) {
    list_.push_back(Cat(file, ": ", what));
  }
  bool empty() const { return list_.empty(); }
  const std::vector<std::string>& list() const { return list_; }

 private:
  std::vector<std::string> list_;
};

std::string Str(const Rgb& c) {
  return Cat('(', +c[0], ", ", +c[1], ", ", +c[2], ')');
}

struct Loaded {
  std::string file;
  IndexedPicture picture;
  Palette6 palette{};  // valid only if palette_ok
  bool palette_ok = false;
};

// Reads a picture, checks its size and turns its colour table back into 6-bit entries.
std::optional<Loaded> Load(const std::string& role, const std::string& file, int width, int height,
                           Faults& faults) {
  Loaded l;
  l.file = file;
  try {
    l.picture = ReadIndexedPng(file);
  } catch (const PngError& e) {
    faults.Add(file, Cat("cannot be read as the ", role, " picture: ", e.what()));
    return std::nullopt;
  }
  if (l.picture.width != width || l.picture.height != height) {
    faults.Add(file, Cat("the ", role, " picture is ", l.picture.width, " x ", l.picture.height,
                         ", it must be ", width, " x ", height));
    return std::nullopt;
  }
  if (l.picture.palette.size() != 256) {
    faults.Add(file, Cat("its colour table has ", l.picture.palette.size(),
                         " entries, the palette needs all 256"));
    return l;
  }
  l.palette_ok = true;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t c8 = l.picture.palette[i][c];
      const uint8_t c6 = NarrowComponent(c8);
      if (WidenComponent(c6) != c8) {
        faults.Add(file, Cat("colour table entry ", i, ' ', Str(l.picture.palette[i]),
                             " is not a 6-bit colour widened as the screen shows it "
                             "((c << 2) | (c >> 4))"));
        l.palette_ok = false;
        break;
      }
      l.palette[i][c] = c6;
    }
  }
  return l;
}

void RequireEntry(Faults& faults, const Loaded& l, const char* palette_name, int index,
                  const Rgb& want) {
  if (l.palette[index] != want)
    faults.Add(l.file, Cat(palette_name, " entry ", index, " is ", Str(l.palette[index]),
                           ", it must be ", Str(want)));
}

// Reports the first pixel in [begin, end) that fails `ok`, and how many fail.
template <typename Ok>
void RequirePixels(Faults& faults, const Loaded& l, std::size_t begin, std::size_t end, Ok ok,
                   const std::string& rule) {
  std::size_t bad = 0, first = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!ok(l.picture.pixels[i])) {
      if (bad++ == 0) first = i;
    }
  }
  if (bad == 0) return;
  const auto w = static_cast<std::size_t>(l.picture.width);
  faults.Add(l.file,
             Cat("pixel (", first % w, ", ", first / w, ") is index ", +l.picture.pixels[first],
                 ", but ", rule, bad > 1 ? Cat(" (", bad, " pixels break this)") : std::string()));
}

void CheckTitle(Faults& faults, const Loaded& l) {
  const std::size_t shown = static_cast<std::size_t>(kTitleWidth) * 100;
  RequirePixels(
      faults, l, 0, shown, [](uint8_t v) { return v <= 14; },
      "the title picture uses only the grey steps 0..14");
  RequirePixels(
      faults, l, shown, l.picture.pixels.size(), [](uint8_t v) { return v == 0; },
      "row 100 of the title picture is all index 0");
  if (!l.palette_ok) return;
  for (int i = 0; i < 256; ++i) {
    Rgb want{0, 0, 0};
    if (i < 16) want.fill(static_cast<uint8_t>(17 * i / 4));
    if (i == 255) want.fill(63);
    RequireEntry(faults, l, "title palette", i, want);
  }
}

const std::map<int, Rgb>& WarpFixedEntries() {
  static const std::map<int, Rgb> entries = {
      {0, {0, 0, 0}},     {1, {63, 41, 28}},  {2, {39, 39, 0}},   {3, {63, 31, 63}},
      {4, {63, 61, 16}},  {5, {42, 0, 42}},   {6, {42, 21, 0}},   {7, {42, 42, 42}},
      {8, {21, 21, 21}},  {9, {21, 21, 63}},  {10, {21, 63, 21}}, {11, {21, 63, 63}},
      {12, {63, 21, 21}}, {13, {63, 21, 63}}, {14, {63, 63, 21}}, {15, {63, 63, 63}},
      {255, {63, 63, 63}}};
  return entries;
}

void CheckWarp(Faults& faults, const Loaded& l) {
  std::set<int> used(l.picture.pixels.begin(), l.picture.pixels.end());
  std::string missing, extra;
  for (int i : kWarpIndices)
    if (!used.count(i)) missing += Cat(' ', i);
  for (int i : used)
    if (!kWarpIndices.count(i)) extra += Cat(' ', i);
  if (!extra.empty()) {
    RequirePixels(
        faults, l, 0, l.picture.pixels.size(), [](uint8_t v) { return kWarpIndices.count(v) != 0; },
        Cat("the warp pattern uses only its 33 indices (stray:", extra, ')'));
  }
  if (!missing.empty()) faults.Add(l.file, Cat("the warp pattern never uses index", missing));
  if (!l.palette_ok) return;
  for (const auto& [i, want] : WarpFixedEntries()) RequireEntry(faults, l, "warp palette", i, want);
}

void CheckLogo(Faults& faults, const Loaded& l, const Loaded* warp) {
  RequirePixels(
      faults, l, 0, l.picture.pixels.size(), [](uint8_t v) { return v == 1 || v == 2; },
      "the logo holds only index 1 (ground) and index 2 (lettering)");
  RequirePixels(
      faults, l, static_cast<std::size_t>(kLogoWidth) * 45, l.picture.pixels.size(),
      [](uint8_t v) { return v == 1; }, "rows 45 to 49 of the logo are all index 1");
  bool lettering = false;
  for (uint8_t v : l.picture.pixels) lettering |= v == 2;
  if (!lettering) faults.Add(l.file, "the logo has no lettering (index 2)");
  if (warp && l.palette_ok && warp->palette_ok && l.palette != warp->palette)
    faults.Add(l.file, Cat("the logo's colour table must be the warp palette, as in ", warp->file));
}

void CheckGreets(Faults& faults, const Loaded& l) {
  const auto& px = l.picture.pixels;
  std::set<int> used(px.begin(), px.end());
  if (used.size() != kGreetsIndexCount)
    faults.Add(l.file, Cat("the greets picture uses ", used.size(),
                           " different indices, it must use ", kGreetsIndexCount));
  RequirePixels(
      faults, l, 0, px.size(), [](uint8_t v) { return v != 255; },
      "index 255 (the cube's colour) never occurs in the greets picture");
  RequirePixels(
      faults, l, px.size() - kGreetsBlackTail, px.size(), [](uint8_t v) { return v == 0; },
      "the last 577 bytes of the greets picture are 0");
  if (!l.palette_ok) return;
  RequireEntry(faults, l, "greets palette", 0, {0, 0, 0});
  for (int i = 1; i <= 7; ++i) RequireEntry(faults, l, "greets palette", i, {54, 47, 36});
  RequireEntry(faults, l, "greets palette", 250, {51, 40, 26});
  RequireEntry(faults, l, "greets palette", 255, {54, 51, 45});
  for (int i = 0; i < 256; ++i) {
    if (std::max({l.palette[i][0], l.palette[i][1], l.palette[i][2]}) > kGreetsBrightest) {
      faults.Add(l.file, Cat("greets palette entry ", i, ' ', Str(l.palette[i]),
                             " is brighter than ", kGreetsBrightest));
    }
  }
}

void Put(std::vector<uint8_t>& block, std::size_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
}

void Put(std::vector<uint8_t>& block, std::size_t at, const Palette6& palette) {
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) block[at + 3 * i + c] = palette[i][c];
}

std::vector<uint8_t> Assemble(const Loaded& title, const Loaded& warp, const Loaded& logo,
                              const Loaded& greets) {
  std::vector<uint8_t> block(kAssetBlockBytes, 0);
  Put(block, kTitleAt, title.picture.pixels);
  Put(block, kTitlePaletteAt, title.palette);
  for (int corner = 0; corner < 8; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      const auto v = static_cast<uint16_t>(kCubeCorners[corner][axis]);
      block[kVerticesAt + 6 * corner + 2 * axis] = static_cast<uint8_t>(v & 0xFF);
      block[kVerticesAt + 6 * corner + 2 * axis + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  Put(block, kWarpAt, warp.picture.pixels);
  Put(block, kWarpPaletteAt, warp.palette);
  Put(block, kLogoAt, logo.picture.pixels);
  for (int i = 0; i < 8; ++i) block[kGapAt + i] = kGapBytes[i];
  Put(block, kGreetsAt, greets.picture.pixels);
  Put(block, kGreetsPaletteAt, greets.palette);
  return block;
}

std::string Source(const std::vector<uint8_t>& block) {
  std::ostringstream s;
  s << "// Generated by the asset packer from assets/pictures/. Do not edit: change the sources\n"
       "// and designs under assets/, run tools/make-assets and rebuild.\n\n"
       "#include \"intro/asset_block.h\"\n\n"
       "namespace tatitati {\nnamespace {\n\n"
       "constexpr uint8_t kImage[kAssetBlockBytes] = {\n";
  for (std::size_t i = 0; i < block.size(); ++i) {
    s << (i % 24 == 0 ? "    " : "") << static_cast<int>(block[i]) << ','
      << (i % 24 == 23 || i + 1 == block.size() ? "\n" : "");
  }
  s << "};\n\n}  // namespace\n\n"
       "std::span<const uint8_t, kAssetBlockBytes> AssetBlockImage() {\n"
       "  return std::span<const uint8_t, kAssetBlockBytes>(kImage);\n}\n\n"
       "}  // namespace tatitati\n";
  return s.str();
}

int Usage() {
  std::fprintf(stderr,
               "usage: tatitati_asset_packer --title PNG --warp PNG --logo PNG --greets PNG "
               "--out FILE.cpp\n");
  return 2;
}

int Run(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (i + 1 >= argc || key.rfind("--", 0) != 0) return Usage();
    args[key.substr(2)] = argv[i + 1];
  }
  for (const char* key : {"title", "warp", "logo", "greets", "out"})
    if (!args.count(key)) return Usage();
  if (args.size() != 5) return Usage();

  Faults faults;
  auto title = Load("title", args["title"], kTitleWidth, kTitleHeight, faults);
  auto warp = Load("warp", args["warp"], kWarpWidth, kWarpHeight, faults);
  auto logo = Load("logo", args["logo"], kLogoWidth, kLogoHeight, faults);
  auto greets = Load("greets", args["greets"], kGreetsWidth, kGreetsHeight, faults);
  if (title) CheckTitle(faults, *title);
  if (warp) CheckWarp(faults, *warp);
  if (logo) CheckLogo(faults, *logo, warp ? &*warp : nullptr);
  if (greets) CheckGreets(faults, *greets);
  if (!faults.empty()) {
    for (const auto& f : faults.list()) std::fprintf(stderr, "asset packer: %s\n", f.c_str());
    std::fprintf(stderr, "asset packer: %zu fault(s); the asset block was not written\n",
                 faults.list().size());
    return 1;
  }

  // Written under a temporary name and renamed, so that a failed run leaves no half a source
  // for the build to pick up.
  const std::filesystem::path out = args["out"];
  const std::filesystem::path tmp = out.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << Source(Assemble(*title, *warp, *logo, *greets));
    f.close();
    if (!f) {
      std::fprintf(stderr, "asset packer: %s: cannot be written\n", tmp.string().c_str());
      std::filesystem::remove(tmp);
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "asset packer: %s: %s\n", out.string().c_str(), ec.message().c_str());
    std::filesystem::remove(tmp, ec);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tatitati

int main(int argc, char** argv) {
  try {
    return tatitati::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset packer: %s\n", e.what());
    return 1;
  }
}
