#include "host/record/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "host/output/output_file.h"
#include "run/colour.h"

namespace tatitati {
namespace {

constexpr int kMaxCode = 4095;  // codes are at most 12 bits

// Packs codes of growing width, least significant bit first, into sub-blocks of 255 bytes.
class CodeStream {
 public:
  explicit CodeStream(std::vector<uint8_t>& out) : out_(out) {}
  void Put(int code, int bits) {
    accumulator_ |= static_cast<uint32_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      Byte(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      filled_ -= 8;
    }
  }
  void End() {
    if (filled_ > 0) Byte(static_cast<uint8_t>(accumulator_));
    if (block_size_ > 0) FlushBlock();
    out_.push_back(0);
  }

 private:
  void Byte(uint8_t b) {
    block_[block_size_++] = b;
    if (block_size_ == 255) FlushBlock();
  }
  void FlushBlock() {
    out_.push_back(static_cast<uint8_t>(block_size_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + block_size_);
    block_size_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint32_t accumulator_ = 0;
  int filled_ = 0;
  std::array<uint8_t, 255> block_{};
  int block_size_ = 0;
};

// The string table: (code of a prefix, next pixel) -> code, open addressing.
class CodeTable {
 public:
  void Clear() { keys_.fill(kEmpty); }
  int Find(uint32_t key) const {
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (keys_[slot] == kEmpty) return -1;
      if (keys_[slot] == key) return codes_[slot];
    }
  }
  void Insert(uint32_t key, int code) {
    uint32_t slot = Hash(key);
    while (keys_[slot] != kEmpty) slot = (slot + 1) & kMask;
    keys_[slot] = key;
    codes_[slot] = static_cast<uint16_t>(code);
  }

 private:
  static constexpr uint32_t kSize = 8192, kMask = kSize - 1, kEmpty = 0xFFFFFFFF;
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }
  std::array<uint32_t, kSize> keys_{};
  std::array<uint16_t, kSize> codes_{};
};

int BitsFor(int colours) {
  int bits = 1;
  while ((1 << bits) < colours) ++bits;
  return bits;
}

void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Hundredths of a second, to the nearest.
int64_t Centiseconds(Ticks t) {
  return (t * 100 + kTicksPerSecond / 2) / kTicksPerSecond;
}

class GifWriter final : public FrameWriter {
 public:
  GifWriter(const Placement& place, const std::string& target, bool overwrite);

  void Add(const RecordedFrame& frame) override;
  void Finish(Ticks length) override;
  void Commit() override { file_.Commit(); }
  std::optional<Stored> stored() const override {
    return Stored{images_, centiseconds_ * (kTicksPerSecond / 100)};
  }

 private:
  struct Image {
    int64_t start;               // centiseconds from the recording's start
    std::vector<uint8_t> bytes;  // image descriptor, colour table and data
  };
  void Encode(const RecordedFrame& frame, int x0, int y0, int x1, int y1, Image& image);
  void WriteImage(const Image& image, int64_t delay);
  void Flush();

  Placement place_;
  NearestScaler scaler_;
  OutputFile file_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> scaled_;
  std::vector<uint8_t> pixels_;
  std::vector<uint32_t> shown_;            // the colours on the canvas, at the source's resolution
  std::vector<int> first_x_, first_y_;     // the first output column (row) of each source one
  std::optional<Image> previous_, last_;   // not yet written: their delays may still change
  int64_t images_ = 0, centiseconds_ = 0;  // written so far, and their delays in all
};

GifWriter::GifWriter(const Placement& place, const std::string& target, bool overwrite)
    : place_(place),
      scaler_(place),
      file_(target, overwrite),
      scaled_(static_cast<std::size_t>(place.width) * place.height),
      shown_(kScreenBytes) {
  // Which output columns and rows show each source one: the nearest-neighbour map inverted.
  auto firsts = [](int source, int out) {
    std::vector<int> first(source + 1, out);
    for (int i = out - 1; i >= 0; --i) first[NearestSource(i, source, out)] = i;
    for (int s = source - 1; s >= 0; --s) first[s] = std::min(first[s], first[s + 1]);
    return first;
  };
  first_x_ = firsts(kScreenWidth, place.w);
  first_y_ = firsts(kScreenHeight, place.h);

  const uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
  buffer_.insert(buffer_.end(), std::begin(header), std::end(header));
  PutWord(buffer_, place.width);
  PutWord(buffer_, place.height);
  buffer_.insert(buffer_.end(), {0x00, 0x00, 0x00});  // no global colour table
  // Loop for ever.
  const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                          'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  buffer_.insert(buffer_.end(), std::begin(loop), std::end(loop));
}

void GifWriter::Add(const RecordedFrame& frame) {
  if (frame.repeat && last_) return;
  // The part of the picture whose colours change, at the source's resolution.
  const auto colours = PackedPalette(frame.palette);
  int x0 = kScreenWidth, y0 = kScreenHeight, x1 = -1, y1 = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = frame.indices + y * kScreenWidth;
    uint32_t* shown = shown_.data() + y * kScreenWidth;
    int first = -1, end = -1;
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint32_t c = colours[row[x]];
      if (c != shown[x] || !last_) {
        if (first < 0) first = x;
        end = x;
        shown[x] = c;
      }
    }
    if (first >= 0) {
      x0 = std::min(x0, first), x1 = std::max(x1, end);
      y0 = std::min(y0, y), y1 = y;
    }
  }
  if (x1 < 0) return;  // the same picture: the last image just lasts longer

  // The same part of the scaled picture (a change between the pixels a smaller picture shows
  // is no change).
  const int left = first_x_[x0], top = first_y_[y0], right = first_x_[x1 + 1],
            bottom = first_y_[y1 + 1];
  if (left >= right || top >= bottom) return;

  Image image{Centiseconds(frame.time), {}};
  Encode(frame, left, top, right, bottom, image);
  if (previous_) WriteImage(*previous_, last_->start - previous_->start);
  previous_ = std::move(last_);
  last_ = std::move(image);
  if (buffer_.size() >= (1 << 20)) Flush();
}

void GifWriter::Encode(const RecordedFrame& frame, int x0, int y0, int x1, int y1, Image& image) {
  scaler_.ScaleIndices(frame.indices, scaled_.data(), place_.width);
  // The colours this part uses, each once, in the order of the palette.
  std::array<bool, 256> used{};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = scaled_.data() + static_cast<std::size_t>(y) * place_.width;
    for (int x = x0; x < x1; ++x) used[row[x]] = true;
  }
  const auto wide = WidePalette(frame.palette);
  std::array<uint8_t, 256> remap{};
  std::vector<uint8_t> table;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    int found = 0;
    const int count = static_cast<int>(table.size() / 3);
    while (found < count && std::memcmp(&table[3 * found], &wide[3 * i], 3) != 0) ++found;
    if (found == count) table.insert(table.end(), &wide[3 * i], &wide[3 * i] + 3);
    remap[i] = static_cast<uint8_t>(found);
  }
  const int bits = BitsFor(static_cast<int>(table.size() / 3));
  table.resize(3u << bits, 0);

  pixels_.clear();
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = scaled_.data() + static_cast<std::size_t>(y) * place_.width;
    for (int x = x0; x < x1; ++x) pixels_.push_back(remap[row[x]]);
  }

  std::vector<uint8_t>& out = image.bytes;
  out.push_back(0x2C);
  PutWord(out, x0);
  PutWord(out, y0);
  PutWord(out, x1 - x0);
  PutWord(out, y1 - y0);
  out.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));  // a local colour table of 2^bits
  out.insert(out.end(), table.begin(), table.end());
  const int min_code_size = std::max(2, bits);
  out.push_back(static_cast<uint8_t>(min_code_size));
  GifCompress(pixels_, min_code_size, out);
}

void GifWriter::WriteImage(const Image& image, int64_t delay) {
  // Graphic control: keep the image when the next comes (it may cover only a part), the delay.
  const auto d = static_cast<int>(std::min<int64_t>(delay, 0xFFFF));
  ++images_;
  centiseconds_ += d;
  buffer_.insert(buffer_.end(), {0x21, 0xF9, 0x04, 0x04});
  PutWord(buffer_, d);
  buffer_.insert(buffer_.end(), {0x00, 0x00});
  buffer_.insert(buffer_.end(), image.bytes.begin(), image.bytes.end());
}

void GifWriter::Flush() {
  file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void GifWriter::Finish(Ticks length) {
  const int64_t end = Centiseconds(length);
  if (last_) {
    // A last image shorter than a GIF can show is left out; the one before lasts to the end.
    if (end - last_->start < 2 && previous_) last_.reset();
    if (previous_) WriteImage(*previous_, (last_ ? last_->start : end) - previous_->start);
    if (last_) WriteImage(*last_, std::max<int64_t>(2, end - last_->start));
  }
  buffer_.push_back(0x3B);  // the end
  Flush();
  file_.Close();
}

}  // namespace

void GifCompress(std::span<const uint8_t> pixels, int min_code_size, std::vector<uint8_t>& out) {
  CodeStream stream(out);
  CodeTable table;
  table.Clear();
  const int clear = 1 << min_code_size, end_of_data = clear + 1;
  int bits = min_code_size + 1, limit = 1 << bits, next = end_of_data + 1;
  auto put = [&](int code) {
    stream.Put(code, bits);
    // The decoder, one code behind, widens its codes once the table reaches the limit.
    if (next >= limit && bits < 12) limit = 1 << ++bits;
  };
  stream.Put(clear, bits);
  if (pixels.empty()) {
    stream.Put(end_of_data, bits);
    stream.End();
    return;
  }
  int current = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const uint8_t pixel = pixels[i];
    const uint32_t key = static_cast<uint32_t>(current) << 8 | pixel;
    if (const int code = table.Find(key); code >= 0) {
      current = code;
      continue;
    }
    put(current);
    current = pixel;
    if (next >= kMaxCode) {
      stream.Put(clear, bits);
      table.Clear();
      bits = min_code_size + 1, limit = 1 << bits, next = end_of_data + 1;
    } else {
      table.Insert(key, next++);
    }
  }
  put(current);
  stream.Put(end_of_data, bits);
  stream.End();
}

std::unique_ptr<FrameWriter> MakeGifWriter(const Placement& place, const std::string& target,
                                           bool overwrite) {
  return std::make_unique<GifWriter>(place, target, overwrite);
}

}  // namespace tatitati
