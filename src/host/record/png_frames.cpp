#include "host/record/png_frames.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/common/host_error.h"
#include "host/output/output_file.h"
#include "host/record/screenshot.h"
#include "look/crt_look.h"
#include "png/png.h"
#include "run/colour.h"

namespace tatitati {
namespace {

[[noreturn]] void Fail(const std::string& target, const std::string& what) {
  throw HostError(fmt::format("cannot write {}: {}", target, what));
}

// The frames of a numbered sequence, written into one hidden folder of our own beside them
// and moved into place together at the end: however the run ends (even by SIGKILL), at most
// that one hidden entry is left behind, and no frame of an earlier sequence is touched
// before the whole new one is made.
class FrameFolder {
 public:
  FrameFolder(const std::string& pattern, bool overwrite)
      : pattern_(pattern), overwrite_(overwrite) {
    namespace fs = std::filesystem;
    const fs::path first = *FrameFileName(pattern, 0);
    if (first.parent_path() != fs::path(*FrameFileName(pattern, 1)).parent_path())
      Fail(pattern, "the number goes in the file's name, not in a folder's");
    folder_ = first.parent_path().empty() ? "." : first.parent_path().string();
    // The frames of the pattern already there, any number: refused now, or (with --force)
    // replaced by the new sequence, those beyond its end removed once it is in place.
    std::error_code listing;
    for (fs::directory_iterator it(folder_, listing), end; !listing && it != end;
         it.increment(listing)) {
      const std::string name = it->path().filename().string();
      if (!FrameIndexOf(pattern, name)) continue;
      if (!overwrite)
        Fail((first.parent_path() / name).string(), "it exists (--force overwrites it)");
      std::error_code kind;
      if (!it->is_directory(kind)) old_.push_back(name);
    }
    std::string base = first.filename().string();
    if (base.size() > NAME_MAX - 20) base.resize(NAME_MAX - 20);
    std::string name = (fs::path(folder_) / fmt::format(".{}.part-XXXXXX", base)).string();
    if (!::mkdtemp(name.data())) Fail(pattern, std::strerror(errno));
    temporary_ = name;
    dir_ = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) {
      const int error = errno;
      ::rmdir(temporary_.c_str());
      Fail(pattern, std::strerror(error));
    }
    mode_ = ::umask(0);
    ::umask(mode_);
    mode_ = 0666 & ~mode_;
  }
  ~FrameFolder() {
    for (const std::string& name : names_) ::unlinkat(dir_, name.c_str(), 0);
    ::close(dir_);
    ::rmdir(temporary_.c_str());
  }
  FrameFolder(const FrameFolder&) = delete;
  FrameFolder& operator=(const FrameFolder&) = delete;

  void Add(int64_t index, const std::vector<uint8_t>& bytes) {
    const std::string target = *FrameFileName(pattern_, index);
    std::string name = std::filesystem::path(target).filename().string();
    const int fd = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
    if (fd < 0) Fail(target, std::strerror(errno));
    names_.push_back(std::move(name));
    const uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        Fail(target, std::strerror(error));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) Fail(target, std::strerror(errno));
  }

  void Commit() {
    if (::syncfs(dir_) != 0) Fail(pattern_, std::strerror(errno));
    // Every name is checked before any frame moves, so a refusal moves none.
    const int into = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (into < 0) Fail(pattern_, std::strerror(errno));
    struct stat info;
    if (!overwrite_)
      for (const std::string& name : names_)
        if (::fstatat(into, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
          ::close(into);
          Fail(name,
               "it appeared while the run was writing; it is kept and the frames were not "
               "written");
        }
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const char* name = names_[i].c_str();
      if (::renameat2(dir_, name, into, name, overwrite_ ? 0 : RENAME_NOREPLACE) != 0 &&
          (overwrite_ || (errno != EINVAL && errno != ENOSYS) ||
           ::linkat(dir_, name, into, name, 0) != 0 || ::unlinkat(dir_, name, 0) != 0)) {
        const int error = errno;
        ::close(into);
        names_.erase(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(i));
        Fail(names_.front(), std::strerror(error));
      }
    }
    // The old sequence's frames beyond the new one's end, now that the new one is in place.
    for (const std::string& name : old_)
      if (std::find(names_.begin(), names_.end(), name) == names_.end())
        (void)::unlinkat(into, name.c_str(), 0);
    names_.clear();
    (void)::fsync(into);
    ::close(into);
  }

 private:
  std::string pattern_;
  bool overwrite_;
  std::string folder_;     // where the frames go
  std::string temporary_;  // the hidden folder they are made in
  int dir_ = -1;
  mode_t mode_ = 0644;
  std::vector<std::string> names_;  // the frames made so far, in the hidden folder
  std::vector<std::string> old_;    // frames of the pattern there before the run
};

class PngWriter final : public FrameWriter {
 public:
  PngWriter(const Placement& place, const std::string& target, bool overwrite, bool crt_look)
      : place_(place), scaler_(place) {
    if (crt_look) look_.emplace(place.w, place.h);
    if (FrameFileName(target, 0)) {
      frames_.emplace(target, overwrite);
    } else {
      file_.emplace(target, overwrite);  // refused or failing now, not after the run
    }
  }

  void Add(const RecordedFrame& frame) override {
    if (Done()) return;
    std::vector<uint8_t> bytes;
    if (look_) {
      CrtPicture(frame.indices, frame.palette, place_, *look_, scratch_, rgb_);
      bytes = EncodeRgbPng(rgb_);
    } else if (frame.pixels) {
      // The reduced-flash picture: RGB, scaled as the indices are.
      XrgbPicture(frame.pixels, place_, scaler_, scratch_, rgb_);
      bytes = EncodeRgbPng(rgb_);
    } else {
      bytes = EncodeIndexedPng(Picture(frame));
    }
    if (frames_) {
      frames_->Add(frame.index, bytes);
    } else {
      file_->Write(bytes.data(), bytes.size());
      file_->Close();
      done_ = true;
    }
  }
  bool Done() const override { return done_; }
  void Finish(Ticks) override {}
  void Commit() override {
    if (frames_) frames_->Commit();
    if (file_) file_->Commit();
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
  std::optional<CrtLook> look_;  // with the crt look
  std::vector<uint32_t> scratch_;
  RgbPicture rgb_;
  bool done_ = false;
  std::optional<FrameFolder> frames_;
  std::optional<OutputFile> file_;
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

std::optional<int64_t> FrameIndexOf(const std::string& pattern, const std::string& name) {
  const std::string own = std::filesystem::path(pattern).filename().string();
  const auto zero = FrameFileName(own, 0);
  if (!zero) return std::nullopt;
  // The characters of a frame's name before its number: the pattern's, with %% as one.
  std::size_t prefix = 0;
  for (std::size_t i = 0; i < own.size(); ++i, ++prefix) {
    if (own[i] != '%') continue;
    if (i + 1 >= own.size() || own[i + 1] != '%') break;
    ++i;
  }
  if (name.size() <= prefix || name.compare(0, prefix, *zero, 0, prefix) != 0) return std::nullopt;
  // The number (padded with spaces or zeros), then the name must be that frame's exactly.
  std::size_t at = prefix;
  while (at < name.size() && name[at] == ' ') ++at;
  const std::size_t digits = at;
  int64_t n = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digits < 18)
    n = n * 10 + (name[at++] - '0');
  if (at == digits || FrameFileName(own, n) != name) return std::nullopt;
  return n;
}

std::unique_ptr<FrameWriter> MakePngWriter(const Placement& place, const std::string& target,
                                           bool overwrite, bool crt_look) {
  return std::make_unique<PngWriter>(place, target, overwrite, crt_look);
}

}  // namespace tatitati
