/*
 * Turns the command line into a Command: either filled-in Options with exit code 0, or no options
 * and the code to exit with. CLI11 checks simple values while parsing and stores them straight
 * into the Options. The machine, times, aspect and size arrive as text and are converted
 * afterwards, since they need lookups or parsing of their own. Help and version requests also
 * leave through the parser's exception, so they end before that conversion.
 */
#include "host/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <cmath>

#include "host/scene_times.h"

namespace tatitati {
namespace {

constexpr int kUsageError = 2;

// The separator goes in front of each name but the first, which is recognised by the string still
// being empty.
std::string ProfileNames() {
  std::string names;
  for (const Profile& p : Profiles())
    names += fmt::format("{}{}", names.empty() ? "" : ", ", p.name);
  return names;
}

std::string Footer() {
  std::string text = "Machine profiles (--machine):\n";
  for (const Profile& p : Profiles()) text += fmt::format("  {:<13} {}\n", p.name, p.description);
  text += "\nScenes (for --from and --to), with their start on the default profile:\n";
  const auto starts = SceneStartTimes(DefaultProfile(), kDefaultFreeMemoryBytes);
  for (int i = 0; i < 4; ++i) {
    // Split into minutes and seconds by hand: 65.25 s gives 65.25 / 60 cut to 1 and a remainder of
    // 5.25, printed as 1:05.250. The width of 6 counts the point and the three decimals, which
    // keeps the leading zero.
    const double s = Seconds(starts[i]);
    text += fmt::format("  {:<7} {:>2}:{:06.3f}\n", kSceneNames[i], static_cast<int>(s / 60),
                        std::fmod(s, 60.0));
  }
  text +=
      "\nExit codes: 0 the intro ended, 4 the intro's memory check failed (see --free-memory),\n"
      "1 the program failed (a message says why), 2 a bad command line.\n";
  return text;
}

}  // namespace

Command ParseCommandLine(int argc, const char* const* argv) {
  Options o;
  CLI::App app{
      "tatitati: the 1997 DOS intro 'TÄTITÄTI' by Vortami, played frame for frame on a virtual\n"
      "mid-1990s PC. With no options it plays in a window.",
      "tatitati"};
  app.set_version_flag("--version", std::string("tatitati ") + TATITATI_VERSION);
  // Passed as a function, not as its result, so the scene times are worked out only when the help
  // text is built.
  app.footer(Footer);

  // These variables hold the raw text of options converted after parsing. CLI11 keeps references
  // to them, so they must outlive the parse call, and their values here are the defaults that the
  // help shows where capture_default_str is used.
  std::string machine = std::string(DefaultProfile().name);
  std::string from, to, aspect = "vga", size;

  app.add_flag("--headless", o.headless, "Run without a window, as fast as possible");
  app.add_option("--trace", o.trace_path,
                 "Write the call trace (JSON Lines) to FILE; - for standard output")
      ->type_name("FILE");
  app.add_option("--machine", machine, "The PC to emulate: " + ProfileNames())
      ->type_name("NAME")
      ->capture_default_str();
  // The upper bound is 640 * 1024 bytes; 0 is accepted too.
  app.add_option("--free-memory", o.free_memory_bytes, "Bytes of memory DOS reports free")
      ->type_name("BYTES")
      ->capture_default_str()
      ->check(CLI::Range(uint32_t{0}, uint32_t{655360}));
  app.add_option("--from", from, "Start showing at TIME: seconds, mm:ss, or a scene name")
      ->type_name("TIME");
  app.add_option("--to", to, "End the run at TIME: seconds, mm:ss, or a scene name")
      ->type_name("TIME");
  app.add_option("--scale", o.scale,
                 "Window size as a multiple of 320 x 240 (320 x 200 with --aspect square)")
      ->type_name("N")
      ->check(CLI::Range(1, 16));
  app.add_flag("--fullscreen", o.fullscreen, "Start the window in fullscreen");
  app.add_option("--aspect", aspect, "Pixel shape: vga (4:3 screen) or square")
      ->type_name("vga|square")
      ->check(CLI::IsMember({"vga", "square"}))
      ->capture_default_str();
  app.add_option("--record", o.record_path,
                 "Render the run to FILE (.mp4, .mkv, .webm, .gif, .png) instead of showing it")
      ->type_name("FILE");
  app.add_option("--fps", o.fps, "Frames per second of a recording (default: the VGA's 70.086)")
      ->type_name("N")
      ->check(CLI::Range(1, 240));
  app.add_option("--size", size, "Size of a recording, e.g. 960x720")->type_name("WxH");
  app.add_flag("--quiet", o.quiet, "No progress line while recording");
  app.add_flag("--force", o.force, "Overwrite existing files");
  app.add_option("--export-assets", o.export_assets_dir,
                 "Write the built-in pictures, palettes and data to DIR and exit")
      ->type_name("DIR");

  auto usage_error = [&](const std::string& message) {
    fmt::print(stderr, "tatitati: {}\nRun with --help for more information.\n", message);
    return Command{std::nullopt, kUsageError};
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with exit code 0. app.exit prints their
    // text, while real errors get this program's own message and code 2.
    if (e.get_exit_code() == 0) return Command{std::nullopt, app.exit(e)};
    return usage_error(e.what());
  }

  o.profile = FindProfile(machine);
  if (!o.profile)
    return usage_error(
        fmt::format("--machine: unknown machine '{}' (known: {})", machine, ProfileNames()));
  // An empty string stands for an option not given, so only other text is parsed. The assignment
  // inside the condition stores the result and tests it at once.
  if (!from.empty() && !(o.from = ParseTimePoint(from)))
    return usage_error(
        fmt::format("--from: '{}' is not a time (seconds, mm:ss) or a scene name", from));
  if (!to.empty() && !(o.to = ParseTimePoint(to)))
    return usage_error(
        fmt::format("--to: '{}' is not a time (seconds, mm:ss) or a scene name", to));
  // The parser has already limited the text to vga or square, so what is not square must be vga.
  o.aspect = aspect == "square" ? Aspect::Square : Aspect::Vga;
  if (!size.empty()) {
    Size s;
    const auto x = size.find('x');
    // The whole text must be a number: from_chars skips no spaces and takes no plus sign, and the
    // end check refuses trailing characters. A negative number parses but falls below 16.
    auto parse = [](std::string_view v, int& out) {
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
      return ec == std::errc() && end == v.data() + v.size() && out >= 16 && out <= 7680;
    };
    // Splits at the first x, so 960x720 gives 960 and 720, while 960x720x2 fails because the
    // second part, 720x2, is not read to its end. The missing x is tested first, as x + 1 would
    // otherwise wrap round to 0.
    if (x == std::string::npos || !parse(std::string_view(size).substr(0, x), s.width) ||
        !parse(std::string_view(size).substr(x + 1), s.height))
      return usage_error(fmt::format("--size: '{}' is not WIDTHxHEIGHT (16 to 7680 each)", size));
    o.size = s;
  }
  return Command{o, 0};
}

}  // namespace tatitati
