#include "options/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "run/cat.h"
#include "run/program.h"
#include "run/run_map.h"
#include "run/time_point.h"
#include "run/viewer_keys.h"

namespace tatitati {
namespace {

#ifdef __EMSCRIPTEN__
constexpr bool kIsWeb = true;
#else
constexpr bool kIsWeb = false;
#endif

// Reads an option's value into the options; returns what is wrong with it, or "" when it is
// good. `value` is empty for a flag.
using Setter = std::string (*)(Options& o, std::string_view value);

// What a run does, by the options that choose it: --export-assets, else --flash-report, else
// --record, else --explain, else --headless, else a window. Every other option says in which of
// them it does something; given in another it is refused, so that nothing on a command line is
// silently ignored.
enum Mode : unsigned {
  kWindow = 1,
  kHeadless = 2,
  kRecord = 4,
  kExport = 8,
  kReport = 16,
  kExplain = 32,
  kTexts = 64,
  kPlays = kWindow | kHeadless | kRecord | kReport,
  kRuns = kPlays | kExplain | kTexts,
};

struct OptionRow {
  std::string_view name;   // "--trace"
  std::string_view value;  // what it takes, e.g. "FILE"; empty for a flag
  std::string_view help;
  bool web;  // the browser build takes it too
  unsigned modes;
  Setter set;
};

constexpr std::string_view kModeNames[] = {"a window",        "--headless",     "--record",
                                           "--export-assets", "--flash-report", "--explain",
                                           "--texts"};

// "a window or --headless", for a mask of modes.
std::string ModeList(unsigned modes) {
  std::string list;
  for (unsigned i = 0; i < std::size(kModeNames); ++i) {
    if (!(modes & (1u << i))) continue;
    const bool last = (modes >> (i + 1)) == 0;
    list += Cat(list.empty() ? "" : last ? " or " : ", ", kModeNames[i]);
  }
  return list;
}

#ifndef __EMSCRIPTEN__
// ", did you mean X?" for the known word closest to `given` (letters compared without case
// when `fold_case`), when it is near enough to be what was meant: at most one edit (a letter
// left out, added, changed, or two swapped) in four letters of the word; "" when none is. The
// page's build says no more than what is wrong, as its page is kept small, and has none.
std::string DidYouMean(std::string_view given, const std::vector<std::string_view>& known,
                       bool fold_case = false) {
  const auto same = [&](char a, char b) {
    if (fold_case && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (fold_case && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    return a == b;
  };
  // Edits from `a` to `b`, a swap of neighbours counting as one (optimal string alignment).
  const auto distance = [&](std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
      for (std::size_t j = 1; j <= b.size(); ++j) {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                            d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
        if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    return d[a.size()][b.size()];
  };
  std::string_view best;
  std::size_t best_distance = 0;
  for (std::string_view word : known) {
    const std::size_t edits = distance(given, word);
    if (edits <= std::max<std::size_t>(1, word.size() / 4) &&
        (best.empty() || edits < best_distance)) {
      best = word;
      best_distance = edits;
    }
  }
  return best.empty() ? std::string() : Cat("; did you mean ", best, "?");
}
#endif

// What is wrong with a value that is neither of the two words a choice takes, and what was
// likely meant.
std::string NotAChoice(std::string_view text, std::string_view first, std::string_view second) {
  std::string error = Cat("'", text, "' is neither ", first, " nor ", second);
#ifndef __EMSCRIPTEN__
  error += DidYouMean(text, {first, second});
#endif
  return error;
}

// A count or size in plain decimal digits, within [low, high].
template <typename T>
std::string ReadNumber(std::string_view text, T low, T high, T& out) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '+' || text[0] == '-' || error != std::errc() ||
      end != text.data() + text.size() || value < low || value > high)
    return Cat("'", text, "' is not a whole number from ", low, " to ", high);
  out = value;
  return "";
}

// A count from 1 to `most`, given.
std::string ReadCount(std::string_view text, int most, std::optional<int>& out) {
  int n = 0;
  std::string error = ReadNumber(text, 1, most, n);
  if (error.empty()) out = n;
  return error;
}

std::string ReadTime(std::string_view text, std::optional<TimePoint>& out) {
  out = ParseTimePoint(std::string(text));
  if (out) return "";
#ifdef __EMSCRIPTEN__
  return Cat("'", text, "' is not a time");
#else
  // A scene's name mistyped, alone or before a time into it ("greet+5").
  const std::vector<std::string_view> scenes(std::begin(kSceneNames), std::end(kSceneNames));
  const auto plus = text.find('+');
  std::string_view name = text.substr(0, plus);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string hint = DidYouMean(name, scenes, true);
  if (!hint.empty() && plus != std::string_view::npos)
    hint = Cat(hint.substr(0, hint.size() - 1), text.substr(name.size()), "?");
  if (const std::string nearest = NearestTimePoint(text); hint.empty() && !nearest.empty())
    hint = Cat("; did you mean ", nearest, "?");
  return Cat(
      "'", text,
      "' is not a time: seconds (12.5, 12s), m:ss.mmm (1:05.250), h:mm:ss (0:01:05), a scene "
      "(greets), a time into one (greets+5, warp+0:02.5), a frame (f3750) or where a run "
      "stopped (0:34.120 (greets + 2.226 s))",
      hint);
#endif
}

#ifndef __EMSCRIPTEN__
// A speed: a number or a fraction (0.5, 1/4) from kSlowest to kFastest.
std::string ReadSpeed(std::string_view text, double& out) {
  // A plain decimal number (digits and one dot: no sign, exponent or locale's comma).
  auto number = [](std::string_view s, double& n) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos ||
        s.find('.') != s.rfind('.') || s == ".")
      return false;
    n = std::strtod(std::string(s).c_str(), nullptr);
    return true;
  };
  double value = 0;
  const auto slash = text.find('/');
  bool good = number(text.substr(0, slash), value);
  if (good && slash != std::string_view::npos) {
    double below = 0;
    good = number(text.substr(slash + 1), below) && below > 0;
    if (good) value /= below;
  }
  if (!good || !(value >= kSlowest && value <= kFastest))
    return Cat("'", text, "' is not a speed from 1/16 to 4 (0.5, 1/4, 2)");
  out = value;
  return "";
}

// "A,B": two times, the A-B loop's start and end.
std::string ReadLoopSpan(std::string_view text,
                         std::optional<std::pair<TimePoint, TimePoint>>& out) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return Cat("'", text, "' is not A,B (two times)");
  std::optional<TimePoint> a, b;
  if (std::string error = ReadTime(text.substr(0, comma), a); !error.empty()) return error;
  if (std::string error = ReadTime(text.substr(comma + 1), b); !error.empty()) return error;
  out = std::pair(*a, *b);
  return "";
}

#endif

#ifndef __EMSCRIPTEN__
// "X,Y" (a pixel of the 320 x 200 picture) or "palette".
std::string ReadExplainTarget(std::string_view text, std::optional<ExplainTarget>& out) {
  if (text == "palette") return out = ExplainTarget{true, 0, 0}, std::string();
  const auto comma = text.find(',');
  ExplainTarget pixel;
  if (comma != std::string_view::npos &&
      ReadNumber(text.substr(0, comma), 0, kScreenWidth - 1, pixel.x).empty() &&
      ReadNumber(text.substr(comma + 1), 0, kScreenHeight - 1, pixel.y).empty()) {
    out = pixel;
    return "";
  }
  std::string error = "'";
  return error.append(text).append("' is neither X,Y (0..319, 0..199) nor palette");
}
#endif

std::string ProfileNames() {
  std::string names;
  for (const Profile& p : Profiles()) names += Cat(names.empty() ? "" : ", ", p.name);
  return names;
}

// The help of an option the page's build does not take: only the native program prints it, and
// the page's size is budgeted.
constexpr std::string_view NativeText(std::string_view text) {
  return kIsWeb ? std::string_view() : text;
}

constexpr auto kOptions = std::to_array<OptionRow>({
    {"--headless", "", "Run without a window, as fast as possible", true, kHeadless,
     [](Options& o, std::string_view) { return o.headless = true, std::string(); }},
    {"--trace", "FILE", "Write the call trace (JSON Lines) to FILE; - for standard output", true,
     kWindow | kHeadless | kRecord | kExplain,
     [](Options& o, std::string_view v) { return o.trace_path = v, std::string(); }},
    {"--machine", "NAME", "The PC to emulate (default 486dx2-66; the list is below)", true, kRuns,
     [](Options& o, std::string_view v) {
       o.profile = FindProfile(v);
       if (!o.profile) {
         std::string error = Cat("unknown machine '", v, "' (known: ", ProfileNames(), ")");
#ifndef __EMSCRIPTEN__
         std::vector<std::string_view> names;
         for (const Profile& p : Profiles()) names.push_back(p.name);
         error += DidYouMean(v, names);
#endif
         return error;
       }
       return std::string();
     }},
    {"--free-memory", "BYTES", kJoined<"Bytes of memory DOS reports free (default ", kDefaultFreeMemoryBytes, ", at most ",
             kMaxFreeMemoryBytes, ")">,
     true, kRuns,
     [](Options& o, std::string_view v) {
       return ReadNumber<uint32_t>(v, 0, kMaxFreeMemoryBytes, o.free_memory_bytes);
     }},
    {"--from", "TIME",
     NativeText("Start showing at TIME: seconds, mm:ss, a scene, a time into one (greets+5), "
                "or a frame (f3750)"),
     false, kRuns,
     [](Options& o, std::string_view v) { return o.from_text = v, ReadTime(v, o.from); }},
    {"--to", "TIME",
     NativeText("End the run at TIME: seconds, mm:ss, a scene, or a time into one"),
     false,
     kPlays | kTexts, [](Options& o, std::string_view v) { return o.to_text = v, ReadTime(v, o.to); }},
#ifndef __EMSCRIPTEN__  // the browser build has no --explain, and its page is kept small
    {"--explain", "X,Y|palette",
     NativeText("Print which calls made pixel X,Y (or every palette entry) of the frame at "
         "--from"),
     false,
     kExplain, [](Options& o, std::string_view v) { return ReadExplainTarget(v, o.explain); }},
#endif
    {"--scale", "N",
     NativeText(kJoined<"Window size: N times 320 x 240 (320 x 200 with --aspect square), 1 to ",
                        kMaxWindowScale>),
     false, kWindow,
     [](Options& o, std::string_view v) { return ReadCount(v, kMaxWindowScale, o.scale); }},
    {"--fullscreen", "",
     NativeText("Start the window in fullscreen"),
     false, kWindow,
     [](Options& o, std::string_view) { return o.fullscreen = true, std::string(); }},
    {"--video-sync", "MODE",
     NativeText("How frames meet the display's refreshes: auto (the default: exact where it "
                "shows every frame, else drop), exact, drop, blend or match"),
     false, kWindow,
     [](Options& o, std::string_view v) {
       const std::optional<VideoSync> sync = VideoSyncNamed(v);
       if (!sync) return Cat("'", v, "' is not one of auto, exact, drop, blend, match");
       return o.video_sync = *sync, std::string();
     }},
    {"--refresh", "HZ",
     NativeText("In fullscreen, switch the display to a mode at HZ: 70, 140, 210, 280, or auto "
                "(the multiple of 70 Hz it lists nearest its rate); put back after"),
     false, kWindow,
     [](Options& o, std::string_view v) {
       if (v == "auto") return o.refresh_hz = 0, std::string();
       int hz = 0;
       for (std::string_view rate : {"70", "140", "210", "280"})
         if (hz += 70; v == rate) return o.refresh_hz = hz, std::string();
       return Cat("'", v, "' is not one of 70, 140, 210, 280, auto");
     }},
    {"--keep-open", "",
     NativeText("At the end, stay on the last frame, paused, until Esc, q or closing"),
     false, kWindow,
     [](Options& o, std::string_view) { return o.keep_open = true, std::string(); }},
#ifndef __EMSCRIPTEN__  // the window's own, and the page's build is kept small
    {"--no-flash-warning", "",
     NativeText("No warning before the flashing: a window run from the start otherwise says for "
                "4 s where the intro flashes, and that h or --flashes reduce shows less of it "
                "(the state file's line \"flash-warning off\" does the same)"),
     false, kWindow,
     [](Options& o, std::string_view) { return o.flash_warning = false, std::string(); }},
    {"--no-osd-bar", "",
     NativeText("No seek bar over the picture on a move and while paused (mpv's name)"), false,
     kWindow, [](Options& o, std::string_view) { return o.osd_bar = false, std::string(); }},
    {"--speed", "X",
     NativeText("Play at X times real time, 1/16 to 4 (0.5, 1/4, 2); [ and ] halve and double "
                "it, Backspace goes back to 1"),
     false, kWindow,
     [](Options& o, std::string_view v) { return ReadSpeed(v, o.speed); }},
    {"--loop", "",
     NativeText("Play the run again and again (an A-B loop over all of it)"),
     false, kWindow,
     [](Options& o, std::string_view) { return o.loop = true, std::string(); }},
    {"--loop-span", "A,B",
     NativeText("Play from A to B (two times, both frames shown) again and again; l sets one"),
     false, kWindow,
     [](Options& o, std::string_view v) { return ReadLoopSpan(v, o.loop_span); }},
#endif
    {"--shots", "DIR",
     NativeText("Where the window's screenshots go (default: the current folder)"),
     false,
     kWindow, [](Options& o, std::string_view v) { return o.shots_dir = v, std::string(); }},
    {"--aspect", "vga|square",
     NativeText("Pixel shape: vga (a 4:3 screen, the default) or square"),
     false,
     kWindow | kRecord,
     [](Options& o, std::string_view v) {
       if (v == "vga") return o.aspect = Aspect::Vga, std::string();
       if (v == "square") return o.aspect = Aspect::Square, std::string();
       return NotAChoice(v, "vga", "square");
     }},
    {"--look", "sharp|crt",
     "The picture's look: sharp pixels (the default) or a VGA monitor's beam lines (crt)", true,
     kWindow | kRecord | kReport,
     [](Options& o, std::string_view v) {
       o.look_given = true;
       if (v == "sharp") return o.crt_look = false, std::string();
       if (v == "crt") return o.crt_look = true, std::string();
       return NotAChoice(v, "sharp", "crt");
     }},
    {"--record", "FILE",
     NativeText("Render the run to FILE (.mp4, .mkv, .webm, .gif, .png) instead of showing it"),
     false, kRecord,
     [](Options& o, std::string_view v) { return o.record_path = v, std::string(); }},
#ifndef __EMSCRIPTEN__  // the browser build records nothing
    {"--format", "KIND",
     NativeText("The recording's kind: mp4, mkv, webm, gif, png (needed for -)"),
     false,
     kRecord, [](Options& o, std::string_view v) { return o.record_format = v, std::string(); }},
#endif
    {"--fps", "N",
     NativeText(kJoined<"Frames per second of a recording, 1 to ", kMaxRecordFps,
                        " (default: the VGA's 70.086)">),
     false,
     kRecord, [](Options& o, std::string_view v) { return ReadCount(v, kMaxRecordFps, o.fps); }},
    {"--size", "WxH|4k",
     NativeText("Size of a recording, e.g. 960x720; 4k: 3200x2400, even VGA pixels (10 x 12)"),
     false, kRecord,
     [](Options& o, std::string_view v) {
       if (v == "4k") return o.site_size = true, std::string();
       const auto x = v.find('x');
       Size s;
       if (x == std::string_view::npos ||
           !ReadNumber(v.substr(0, x), kMinRecordSide, kMaxRecordSide, s.width).empty() ||
           !ReadNumber(v.substr(x + 1), kMinRecordSide, kMaxRecordSide, s.height).empty())
         return Cat("'", v, "' is not WIDTHxHEIGHT (", kMinRecordSide, " to ", kMaxRecordSide,
                    " each)");
       o.size = s;
       return std::string();
     }},
    {"--preset", "site",
     NativeText("A master for video sites: an .mp4 (tatitati.mp4 unless --record names one) at "
                "--size 4k and --fps 60, with chapters, unless they are given"),
     false, kRecord,
     [](Options& o, std::string_view v) {
       if (v != "site") return Cat("'", v, "' is not a preset (site)");
       return o.site_preset = true, std::string();
     }},
    {"--subtitles", "all|none",
     NativeText("A video's subtitles: the intro's words in Finnish and English, a track each "
                "(the default), or none"),
     false, kRecord,
     [](Options& o, std::string_view v) {
       if (v == "all") return o.subtitles = true, std::string();
       if (v == "none") return o.subtitles = false, std::string();
       return NotAChoice(v, "all", "none");
     }},
    {"--threads", "N",
     NativeText(kJoined<"A video's encoding threads in all, 1 to ", kMaxRecordThreads,
                        ", saying the memory they take (default: for the processors, within "
                        "min(600 MB, 5 % of memory))">),
     false, kRecord,
     [](Options& o, std::string_view v) { return ReadCount(v, kMaxRecordThreads, o.threads); }},
    {"--quiet", "",
     NativeText("No progress line while recording (the last line stays)"),
     false, kRecord,
     [](Options& o, std::string_view) { return o.quiet = true, std::string(); }},
    {"--force", "",
     NativeText("Overwrite existing files"),
     false, kRuns | kExport,
     [](Options& o, std::string_view) { return o.force = true, std::string(); }},
    {"--flash-report", "[FILE]",
     NativeText("Measure every frame against the photosensitivity (flash) thresholds and print "
         "the spans that break them; with FILE, write them there as JSON (- for "
         "standard output)"),
     false, kReport,
     [](Options& o, std::string_view v) {
       return o.flash_report = true, o.flash_report_path = v, std::string();
     }},
    {"--flashes", "original|reduce",
     NativeText("The original picture (the default), or one that changes brightness slowly "
         "where it flashes"),
     true, kWindow | kRecord | kReport,
     [](Options& o, std::string_view v) {
       if (v == "original") return o.reduce_flashes = false, std::string();
       if (v == "reduce") return o.reduce_flashes = true, std::string();
       return NotAChoice(v, "original", "reduce");
     }},
    {"--texts", "[plain|json]",
     NativeText("Print every text the intro writes, with its time and frame and an English "
         "translation beside the Finnish: a table, or JSON"),
     false, kTexts,
     [](Options& o, std::string_view v) {
       if (v.empty() || v == "plain") return o.texts = Options::Texts::Plain, std::string();
       if (v == "json") return o.texts = Options::Texts::Json, std::string();
       return NotAChoice(v, "plain", "json");
     }},
    {"--export-assets", "DIR",
     NativeText("Write the built-in pictures, palettes and data to DIR and exit"),
     false, kExport,
     [](Options& o, std::string_view v) { return o.export_assets_dir = v, std::string(); }},
});

// `text` padded with spaces to `width` characters.
std::string Padded(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Writes all of `text` to standard output; exit code 0, or 1 when it could not be written.
int PrintAll(const std::string& text) {
  const bool ok =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  return ok ? kExitOk : kExitFailure;
}

#ifndef __EMSCRIPTEN__
// mpv's and ffmpeg's names for options of the table: taken as the option they name here.
constexpr std::pair<std::string_view, std::string_view> kOtherNames[] = {
    {"--start", "--from"},    {"-ss", "--from"},  {"--end", "--to"},        {"-to", "--to"},
    {"--fs", "--fullscreen"}, {"-o", "--record"}, {"--output", "--record"}, {"-y", "--force"},
    {"-r", "--fps"},          {"-s", "--size"}};
// Their names for what the table has another way: suggested, not taken.
constexpr std::pair<std::string_view, std::string_view> kOtherWays[] = {
    {"--ab-loop-a", "--loop-span A,B"}, {"--ab-loop-b", "--loop-span A,B"},
    {"--loop-file", "--loop"},          {"--geometry", "--scale N"},
    {"--autofit", "--scale N"},         {"-t", "--to TIME (an end, where -t is a length)"}};

std::string_view OurName(std::string_view name) {
  for (const auto& [other, ours] : kOtherNames)
    if (name == other) return ours;
  return name;
}

std::string OtherWay(std::string_view name) {
  for (const auto& [other, ours] : kOtherWays)
    if (name == other) return Cat("; did you mean ", ours, "?");
  return "";
}
#else
// The page's build takes the table's own names only.
std::string_view OurName(std::string_view name) {
  return name;
}
std::string OtherWay(std::string_view) {
  return "";
}
#endif

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

std::vector<OptionInfo> OptionTable() {
  std::vector<OptionInfo> table;
  for (const OptionRow& row : kOptions)
    table.push_back({row.name, row.value, row.help, row.web, ModeList(row.modes)});
  return table;
}

std::string HelpText(Build build) {
  std::string text =
      "tatitati: the 1997 DOS intro 'TÄTITÄTI' by Vortami, played frame for frame\n"
      "on a virtual mid-1990s PC. With no options it plays in a window.\n\n"
      "Usage: tatitati [options]\n\n"
      "A run plays in a window, or with --headless, --record, --flash-report,\n"
      "--explain, --texts or --export-assets as they say. An option marked [...]\n"
      "goes only with those; the others go with every run but --export-assets. Any\n"
      "other mix is refused.\n\nOptions:\n";
  // An option and its help, the help wrapped at spaces within 80 columns, each further line
  // under the first.
  // (The page's build, which prints its help only under node, keeps each on one line: its
  // size is budgeted.)
  auto line = [&](std::string_view left, std::string_view help) {
    constexpr std::size_t kIndent = 28, kWidth = 80;
    std::string row = Cat("  ", Padded(left, kIndent - 2));
    while (!kIsWeb && help.size() > kWidth - row.size()) {
      const std::size_t cut = help.rfind(' ', kWidth - row.size());
      if (cut == std::string_view::npos) break;
      text += Cat(row, help.substr(0, cut), "\n");
      help.remove_prefix(cut + 1);
      row.assign(kIndent, ' ');
    }
    text += Cat(row, help, "\n");
  };
  for (const OptionRow& row : kOptions)
    if (build == Build::Native || row.web)
      line(row.value.empty() ? std::string(row.name) : Cat(row.name, " ", row.value),
           row.modes == kRuns || ModeList(row.modes) == row.name
               ? row.help
               : Cat(row.help, " [", ModeList(row.modes), "]"));
  line("--help", "Show this help and exit");
  line("--version", "Show the program's version and exit");
  text += "\nMachine profiles (--machine):\n";
  for (const Profile& p : Profiles())
    text += Cat("  ", Padded(p.name, 13), " ", p.description, "\n");
  text += "\nScenes (for --from and --to), with their start on the default profile:\n";
  const auto starts = SceneStartTimes(MapRun(DefaultProfile(), kDefaultFreeMemoryBytes));
  for (int i = 0; i < kSceneCount; ++i)
    text += Cat("  ", Padded(kSceneNames[i], 8), FormatClock(starts[i]), "\n");
  text +=
      "A TIME is seconds (12.5 or 12s), minutes and seconds (0:31.9; 0:00:31.9 with\n"
      "hours), a scene (greets), a time into one (greets+5, warp+0:02.5), a frame by\n"
      "its number (f3750), or where a run stopped, as the program says it (0:34.120\n"
      "(greets + 2.226 s)). It stands for the first frame at or after it; each time\n"
      "the program writes brings back the frame it names.\n";
  text += "\nKeys and the mouse, in the window and the page:\n";
  for (const KeyHelp& key : kViewerKeys) text += Cat("  ", Padded(key.keys, 19), key.what, "\n");
  text += "\nExit codes:\n";
  for (const ExitCodeMeaning& exit : kExitCodes)
    text += Cat("  ", exit.code, "  ", exit.meaning, "\n");
  return text;
}

namespace {

// Reads the option at argv[i] and its value (moving i past a value given apart) into `o`;
// returns what is wrong with them, or "".
std::string ReadOption(int argc, const char* const* argv, int& i, Build build, Options& o,
                       std::array<bool, kOptions.size()>& given) {
  std::string_view arg = argv[i];
#ifndef __EMSCRIPTEN__
  // "-o x.mp4": ffmpeg's single-dash names, as they are taken or suggested.
  const bool single = arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
                      (OurName(arg.substr(0, arg.find('='))) != arg.substr(0, arg.find('=')) ||
                       !OtherWay(arg).empty());
  if (arg.substr(0, 2) != "--" && !single) {
    std::string error = Cat("'", arg, "': not an option");
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && FindOption(Cat("-", arg)))
      error += Cat("; did you mean -", arg, "?");
    return error;
  }
#else
  if (arg.substr(0, 2) != "--") return Cat("'", arg, "': not an option");
#endif
  // "--name=value" or "--name value".
  std::optional<std::string_view> inline_value;
  if (const auto equals = arg.find('='); equals != std::string_view::npos) {
    inline_value = arg.substr(equals + 1);
    arg = arg.substr(0, equals);
  }
  const OptionRow* row = FindOption(OurName(arg));
  if (!row) {
    std::string error = Cat(arg, ": no such option");
    if (std::string other = OtherWay(arg); !other.empty()) return error + other;
#ifndef __EMSCRIPTEN__
    std::vector<std::string_view> names = {"--help", "--version"};
    for (const OptionRow& r : kOptions) names.push_back(r.name);
    error += DidYouMean(arg, names);
#endif
    return error;
  }
  if (build == Build::Web && !row->web) return Cat(arg, ": not in the browser build");
  std::string_view value;
  // A value in brackets may be left out: then the next argument, if it is an option, is not
  // taken for it.
  const bool optional_value = !row->value.empty() && row->value.front() == '[';
  if (row->value.empty()) {
    if (inline_value) return Cat(arg, ": takes no value");
  } else if (inline_value) {
    value = *inline_value;
  } else if (optional_value) {
    if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") value = argv[++i];
  } else if (i + 1 < argc) {
    value = argv[++i];
  } else {
    return Cat(arg, ": needs a ", row->value);
  }
  if (!row->value.empty() && !(optional_value && !inline_value && value.empty())) {
    if (value.empty()) return Cat(arg, ": needs a ", row->value, ", not nothing");
    // "-" alone is a value (standard output); anything else starting with "-" is an option
    // that a missing value let through.
    if (value.size() > 1 && value[0] == '-' && !(value[1] >= '0' && value[1] <= '9'))
      return Cat(arg, ": needs a ", row->value, ", not the option '", value, "'");
  }
  // Given twice, one of them would be silently ignored.
  const auto index = static_cast<std::size_t>(row - kOptions.data());
  if (given[index]) return Cat(arg, ": is given twice");
  if (std::string error = row->set(o, value); !error.empty()) return Cat(arg, ": ", error);
  given[index] = true;
  return "";
}

// The kind of run the options choose.
unsigned ModeOf(const Options& o) {
  return !o.export_assets_dir.empty()      ? kExport
         : o.flash_report                  ? kReport
         : o.texts != Options::Texts::None ? kTexts
         : !o.record_path.empty()          ? kRecord
         : kKeepsLedger && o.explain       ? kExplain
         : o.headless                      ? kHeadless
                                           : kWindow;
}

// Each option given goes with the kind of run chosen; returns what is wrong, or "".
std::string CheckModes(const std::array<bool, kOptions.size()>& given, unsigned mode) {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const OptionRow& row = kOptions[i];
    if (!given[i] || (row.modes & mode)) continue;
#ifndef __EMSCRIPTEN__  // the page's build takes one kind of run only, --headless
    // An option that chooses a kind of run, given with another that chooses one too.
    if (ModeList(row.modes) == row.name)
      return Cat(row.name, " and ", ModeList(mode), " are two kinds of run: choose one");
#endif
    return Cat(row.name, ": does nothing ",
               mode == kWindow ? "in a window" : Cat("with ", ModeList(mode)), "; it goes with ",
               ModeList(row.modes));
  }
  return "";
}

// The rules between options, beyond the kinds of run each goes with: when one is broken, and
// what the refusal says.
struct OptionRule {
  bool (*broken)(const Options& o, unsigned mode, Build build);
  std::string_view message;
};

constexpr OptionRule kOptionRules[] = {
    {[](const Options& o, unsigned mode, Build) {
       return kKeepsLedger && mode == kExplain && !o.from;
     },
     "--explain: needs --from TIME, the frame to explain"},
    // --force overwrites a file: a trace's, a recording's, a report's or exported assets.
    {[](const Options& o, unsigned mode, Build) {
       return o.force && (mode == kWindow || mode == kHeadless || mode == kExplain) &&
              (o.trace_path.empty() || o.trace_path == "-");
     },
     "--force: there is no file to overwrite (it goes with --trace FILE, --record, "
     "--flash-report FILE or --export-assets)"},
    {[](const Options& o, unsigned mode, Build) { return o.force && mode == kTexts; },
     "--force: there is no file to overwrite (--texts prints its list)"},
    {[](const Options& o, unsigned mode, Build) {
       return o.force && mode == kReport &&
              (o.flash_report_path.empty() || o.flash_report_path == "-");
     },
     "--force: there is no file to overwrite (--flash-report prints its table)"},
    {[](const Options& o, unsigned, Build build) {
       return build == Build::Web && !o.trace_path.empty() && o.trace_path != "-";
     },
     "--trace: the browser build writes a trace to standard output only (-)"},
    // Shown, recorded or measured (a headless run shows nothing; the page draws the reduced
    // picture sharp by itself).
    {[](const Options& o, unsigned mode, Build build) {
       return build == Build::Native && o.reduce_flashes && o.crt_look &&
              (mode == kWindow || mode == kRecord || mode == kReport);
     },
     "--flashes reduce: the reduced picture is RGB, and the crt look draws the frame's own 256 "
     "colours; use --look sharp with it"},
};

}  // namespace

Command ParseCommandLine(int argc, const char* const* argv, Build build, bool report_errors) {
  Options o;
  std::array<bool, kOptions.size()> given{};
  auto usage_error = [report_errors](const std::string& message) {
    return Command{std::nullopt, report_errors ? UsageError(message) : kExitUsage, message};
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return Command{std::nullopt, PrintAll(HelpText(build)), ""};
    if (arg == "--version")
      return Command{std::nullopt, PrintAll(Cat("tatitati ", TATITATI_VERSION, "\n")), ""};
    if (const std::string error = ReadOption(argc, argv, i, build, o, given); !error.empty())
      return usage_error(error);
  }
  // The preset for video sites fills in what the command line leaves out.
  if (o.site_preset) {
    if (o.record_path.empty()) o.record_path = "tatitati.mp4";
    if (!o.fps) o.fps = 60;
    if (!o.size) o.site_size = true;
  }
  if (o.site_size) o.size = SiteSize(o.aspect);
  const unsigned mode = ModeOf(o);
  if (const std::string error = CheckModes(given, mode); !error.empty()) return usage_error(error);
  for (const OptionRule& rule : kOptionRules)
    if (rule.broken(o, mode, build)) return usage_error(std::string(rule.message));
  return Command{o, kExitOk, ""};
}

}  // namespace tatitati
