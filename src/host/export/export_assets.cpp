#include "host/export/export_assets.h"

#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/common/host_error.h"
#include "host/output/output_file.h"
#include "intro/asset_block.h"
#include "png/png.h"
#include "run/cat.h"
#include "run/colour.h"
#include "run/program.h"

namespace tatitati {
namespace {

namespace fs = std::filesystem;

struct ExportedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::span<const uint8_t> Bytes(FarAddress at, std::size_t count) {
  return AssetBlockImage().subspan(at.offset, count);
}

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
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      p.pixels[y * kSide + x] = static_cast<uint8_t>((y / kSquare) * 16 + x / kSquare);
  return EncodeIndexedPng(p);
}

std::vector<ExportedFile> RenderAll() {
  const auto block = AssetBlockImage();
  std::vector<ExportedFile> files = {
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

}  // namespace

int ExportAssets(const fs::path& dir, bool force, const std::function<void(std::string_view)>& say,
                 bool (*stopped)()) {
  auto stop = [&] { return stopped && stopped(); };
  std::vector<ExportedFile> files;
  try {
    files = RenderAll();
  } catch (const PngError& e) {
    say(Cat("--export-assets: ", e.what()));
    return 1;
  }

  std::error_code ec;
  // The folder is made if it is missing, as a recording's file is, but not the folders above
  // it: a missing one is refused, as --record refuses it. One made here is removed again on a
  // failure.
  std::vector<fs::path> made;
  auto remove_made = [&] {
    for (const fs::path& p : made) fs::remove(p, ec);
  };
  if (!fs::exists(fs::symlink_status(dir, ec))) {
    if (fs::create_directory(dir, ec)) made.push_back(dir);
  }
  if (ec || !fs::is_directory(dir)) {
    say(Cat("--export-assets: cannot create the directory ", dir.string(), ": ",
            ec ? ec.message() : "a file of that name is in the way"));
    remove_made();
    return 1;
  }

  // Everything that is in the way is reported before anything is written.
  std::vector<std::string> blocked;
  for (const auto& f : files) {
    const auto status = fs::symlink_status(dir / f.name, ec);
    if (fs::exists(status) && (!force || !fs::is_regular_file(status)))
      blocked.push_back((dir / f.name).string());
  }
  if (!blocked.empty()) {
    // One line: the first in the way, how many more, and what to do.
    const std::string more = blocked.size() == 1
                                 ? std::string()
                                 : " (and " + std::to_string(blocked.size() - 1) + " more)";
    if (force)
      say(Cat("--export-assets: ", blocked.front(), more,
              " is not a regular file; nothing written"));
    else
      say(Cat("--export-assets: ", blocked.front(), more,
              " already exists; nothing written (--force overwrites)"));
    remove_made();
    return 1;
  }

  // Each file is written whole under a temporary name; all are put in place only when every
  // one is complete.
  try {
    std::vector<OutputFile> outputs;
    outputs.reserve(files.size());
    for (const auto& f : files) {
      if (stop()) throw HostError("stopped");
      OutputFile& file = outputs.emplace_back((dir / f.name).string(), force);
      file.Write(f.bytes.data(), f.bytes.size());
      file.Close();
    }
    if (stop()) throw HostError("stopped");
    for (OutputFile& file : outputs) file.Commit();
  } catch (const HostError& e) {
    remove_made();
    if (!stop()) say(Cat("--export-assets: ", e.what(), "; nothing written"));
    return 1;
  }
  // The same last line as every output's, on standard error.
  uint64_t bytes = 0;
  for (const auto& f : files) bytes += f.bytes.size();
  say(Cat("wrote ", files.size(), " files to ", dir.string(), " (", FormatBytes(bytes), ")"));
  return 0;
}

}  // namespace tatitati
