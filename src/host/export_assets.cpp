/*
 * Turns the built-in asset block into PNG pictures, palette swatches and a raw copy, and puts them
 * in a folder as one set. RenderAll encodes everything in memory first, so an encoding error
 * surfaces before the disk is touched. ExportAssets then makes the folder, looks for names already
 * taken, writes the files under temporary names and renames them one after another. Writing must
 * stay ahead of the first rename, so that a full disk cannot leave some of the final names
 * replaced.
 */
#include "host/export_assets.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/asset_block.h"
#include "host/colour_scale.h"
#include "host/host_error.h"
#include "host/indexed_png.h"

namespace tatitati {
namespace {

namespace fs = std::filesystem;

struct OutputFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Only the offset of the address picks the bytes. The range must lie within the block, because
// subspan does not check it.
std::span<const uint8_t> Bytes(FarAddress at, std::size_t count) {
  return AssetBlockImage().subspan(at.offset, count);
}

// An entry takes three bytes, hence 768 for 256 entries: entry 2 comes from bytes 6, 7 and 8, each
// passed through WidenComponent.
std::vector<std::array<uint8_t, 3>> WidenedPalette(FarAddress at) {
  const auto p = Bytes(at, 768);
  std::vector<std::array<uint8_t, 3>> entries(256);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) entries[i][c] = WidenComponent(p[3 * i + c]);
  return entries;
}

std::vector<uint8_t> Picture(FarAddress at, int width, int height, FarAddress palette) {
  const auto px = Bytes(at, static_cast<std::size_t>(width) * height);
  return EncodeIndexedPng({width, height, {px.begin(), px.end()}, WidenedPalette(palette)});
}

std::vector<uint8_t> Swatch(FarAddress palette) {
  constexpr int kSquare = 16, kSide = 16 * kSquare;
  IndexedPicture p{kSide, kSide, std::vector<uint8_t>(kSide * kSide), WidenedPalette(palette)};
  // Square n shows entry n: the pixel at x 35, y 20 gets (20 / 16) * 16 + 35 / 16 = 18. The
  // largest value is 15 * 16 + 15 = 255, which still fits the byte.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      p.pixels[y * kSide + x] = static_cast<uint8_t>((y / kSquare) * 16 + x / kSquare);
  return EncodeIndexedPng(p);
}

std::vector<OutputFile> RenderAll() {
  const auto block = AssetBlockImage();
  std::vector<OutputFile> files = {
      {"title.png", Picture(TitlePicture, 160, 101, TitlePalette)},
      {"title-palette.png", Swatch(TitlePalette)},
      {"warp.png", Picture(WarpPicture, 160, 101, WarpPalette)},
      {"warp-palette.png", Swatch(WarpPalette)},
      {"logo.png", Picture(LogoPicture, 47, 50, WarpPalette)},
      {"greets.png", Picture(GreetsPicture, 130, 201, GreetsPalette)},
      {"greets-palette.png", Swatch(GreetsPalette)},
      {"assets.bin", {block.begin(), block.end()}},
  };
  return files;
}

// title.png becomes .title.png.part in the same folder, so the later rename stays within one
// directory and need not copy data.
fs::path TemporaryName(const fs::path& dir, const std::string& name) {
  return dir / ("." + name + ".part");
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so an error that shows only then, such as a full disk, still
  // reaches the state tested below.
  f.close();
  return static_cast<bool>(f);
}

}  // namespace

int ExportAssets(const fs::path& dir, bool force, std::ostream& out, std::ostream& err) {
  std::vector<OutputFile> files;
  try {
    files = RenderAll();
  } catch (const HostError& e) {
    err << "tatitati: --export-assets: " << e.what() << '\n';
    return 1;
  }

  std::error_code ec;
  // Asked before the folder is made; afterwards the answer would be yes either way, and a failed
  // run would leave its folder behind.
  const bool dir_existed = fs::exists(dir, ec);
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    err << "tatitati: --export-assets: cannot create the directory " << dir << ": "
        << (ec ? ec.message() : "a file of that name is in the way") << '\n';
    return 1;
  }

  // Everything that is in the way is reported before anything is written.
  std::vector<bool> existed;
  std::vector<std::string> blocked;
  for (const auto& f : files) {
    // Looks at a link itself, not at its target: a dangling link counts as in the way, and with
    // force a link is refused as not a regular file.
    const auto status = fs::symlink_status(dir / f.name, ec);
    const bool exists = fs::exists(status);
    // Kept in the order of files, so the roll-back below can look up existed[j] for files[j].
    existed.push_back(exists);
    if (exists && (!force || !fs::is_regular_file(status)))
      blocked.push_back((dir / f.name).string());
  }
  if (!blocked.empty()) {
    for (const auto& b : blocked)
      err << "tatitati: --export-assets: " << b
          << (force ? " is not a regular file" : " already exists") << '\n';
    if (!force) err << "tatitati: --export-assets: nothing written; use --force to overwrite\n";
    return 1;
  }

  // Undoes a failed run: the temporaries go, and so does the directory if this run made it.
  auto remove_temporaries = [&] {
    for (const auto& f : files) fs::remove(TemporaryName(dir, f.name), ec);
    if (!dir_existed) fs::remove(dir, ec);
  };
  for (const auto& f : files) {
    if (!WriteFile(TemporaryName(dir, f.name), f.bytes)) {
      remove_temporaries();
      err << "tatitati: --export-assets: cannot write " << (dir / f.name).string()
          << "; nothing written\n";
      return 1;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    fs::rename(TemporaryName(dir, files[i].name), dir / files[i].name, ec);
    if (ec) {
      // Copied first, because the removals below reuse ec and would overwrite the cause.
      const std::string reason = ec.message();
      // Take back the files this run added; the ones it replaced cannot be restored.
      for (std::size_t j = 0; j < i; ++j)
        if (!existed[j]) fs::remove(dir / files[j].name, ec);
      remove_temporaries();
      err << "tatitati: --export-assets: cannot write " << (dir / files[i].name).string() << ": "
          << reason << '\n';
      return 1;
    }
  }
  out << "Wrote " << files.size() << " files to " << dir.string() << '\n';
  return 0;
}

}  // namespace tatitati
