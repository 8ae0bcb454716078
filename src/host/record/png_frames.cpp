#include "host/record/png_frames.h"

#include <cstring>

#include "host/output/output_file.h"
#include "png/png.h"
#include "run/colour.h"
#include "run/host_error.h"

namespace tatitati {
namespace {

class PngWriter final : public FrameWriter {
 public:
  PngWriter(const Placement& place, const std::string& target, bool overwrite)
      : place_(place), scaler_(place), target_(target), overwrite_(overwrite) {
    if (FrameFileName(target, 0)) {
      sequence_ = true;
    } else {
      files_.emplace_back(target, overwrite);  // refused or failing now, not after the run
    }
  }

  void Add(const RecordedFrame& frame) override {
    if (Done()) return;
    const std::vector<uint8_t> bytes = EncodeIndexedPng(Picture(frame));
    if (sequence_) {
      OutputFile& file = files_.emplace_back(*FrameFileName(target_, frame.index), overwrite_);
      file.Write(bytes.data(), bytes.size());
      file.Close();
    } else {
      files_.back().Write(bytes.data(), bytes.size());
      files_.back().Close();
      done_ = true;
    }
  }
  bool Done() const override { return done_; }
  void Finish(Ticks) override {}
  void Commit() override {
    for (OutputFile& file : files_) file.Commit();
  }

 private:
  IndexedPicture Picture(const RecordedFrame& frame) const {
    IndexedPicture picture;
    picture.width = place_.width;
    picture.height = place_.height;
    picture.pixels.assign(static_cast<std::size_t>(place_.width) * place_.height, 0);
    scaler_.ScaleIndices(frame.indices, picture.pixels.data(), place_.width);
    const auto wide = WidePalette(frame.palette);
    picture.palette.resize(256);
    for (int i = 0; i < 256; ++i)
      picture.palette[i] = {wide[3 * i], wide[3 * i + 1], wide[3 * i + 2]};
    picture.pixel_width = place_.sar_num;
    picture.pixel_height = place_.sar_den;
    return picture;
  }

  Placement place_;
  NearestScaler scaler_;
  std::string target_;
  bool overwrite_;
  bool sequence_ = false;
  bool done_ = false;
  std::vector<OutputFile> files_;
};

}  // namespace

std::optional<std::string> FrameFileName(const std::string& pattern, int64_t n) {
  std::string name;
  bool found = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    std::size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '%') {
      name += '%';
      i = j;
      continue;
    }
    int width = 0;
    const bool zeros = j < pattern.size() && pattern[j] == '0';
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100)
      width = width * 10 + (pattern[j++] - '0');
    if (j >= pattern.size() || pattern[j] != 'd' || found || width > 18)
      throw HostError(
          "--record: a numbered PNG name has one %d (or %05d and the like) and no "
          "other %; write %% for a % sign");
    found = true;
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width)
      digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeros ? '0' : ' ');
    name += digits;
    i = j;
  }
  if (!found) return std::nullopt;
  return name;
}

std::unique_ptr<FrameWriter> MakePngWriter(const Placement& place, const std::string& target,
                                           bool overwrite) {
  return std::make_unique<PngWriter>(place, target, overwrite);
}

}  // namespace tatitati
