// Writes the manual page tatitati(6), in roff, to the file named on the command line: the
// options from the program's own option table, the machines and the scenes' start times from
// the intro itself, so the page says what the program does.
//
//   make_man OUTPUT VERSION DATE
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "intro/demo.h"
#include "machine/machine.h"
#include "machine/profile.h"
#include "options/options.h"
#include "run/cat.h"
#include "run/program.h"
#include "run/run_map.h"
#include "run/time_point.h"
#include "run/viewer_keys.h"

namespace {

using tatitati::Cat;
using tatitati::OptionInfo;

// Text made safe for roff: a backslash doubled, a minus sign written \-, a line's leading dot or
// quote escaped.
std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // A backslash goes out as \e, which roff prints as its escape character; left alone it would
    // start an escape sequence and swallow the text after it.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // This runs after the loop, which would otherwise escape the backslash of \& itself. \& prints
  // nothing but keeps the dot or quote out of column one, where roff would read the line as a
  // request. Only the first character of the whole text is checked, so callers pass one line at a
  // time.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// An option's value in italics, "|" kept upright: "vga|square" -> \fIvga\fR|\fIsquare\fR.
std::string Value(std::string_view value) {
  std::string out = "\\fI";
  // Each character passes through Roff alone, so a dot inside a value also gets \& in front; that
  // has no width and the printed value is unchanged.
  for (const char c : value) out += c == '|' ? std::string("\\fR|\\fI") : Roff(std::string(1, c));
  out += "\\fR";
  return out;
}

// Takes raw text and escapes it here; text already passed through Roff would have its backslashes
// escaped twice. It ends by switching to roman, not to the font before, so it can't be nested
// inside italics.
std::string Bold(std::string_view text) {
  return Cat("\\fB", Roff(text), "\\fR");
}

// A phrase of the program's own as a sentence of the page: its first letter a capital, each
// option named in it in bold ("see --free-memory)" -> "see \fB\-\-free\-memory\fR)").
std::string Sentence(std::string_view phrase) {
  std::string out;
  while (!phrase.empty()) {
    const std::size_t start = phrase.find("--");
    // With no "--" left, start is npos and substr takes the whole rest. The break must then come
    // before remove_prefix, which may not be given more than the view's length.
    out += Roff(phrase.substr(0, start));
    if (start == std::string_view::npos) break;
    phrase.remove_prefix(start);
    // Starting past the two dashes means each round consumes at least two characters, so even a
    // bare "--" can't stall the loop.
    std::size_t end = 2;
    // The name runs over letters, digits and dashes: in "--free-memory)" it stops at the bracket,
    // which stays in roman. The cast is needed because isalnum is undefined for a negative char.
    while (end < phrase.size() &&
           (std::isalnum(static_cast<unsigned char>(phrase[end])) || phrase[end] == '-'))
      ++end;
    out += Bold(phrase.substr(0, end));
    phrase.remove_prefix(end);
  }
  // A phrase that opens with an option now starts with the backslash of \fB, which toupper leaves
  // alone, so the option keeps its spelling.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string Page(std::string_view version, std::string_view date) {
  std::string p;
  // Ends every piece with a newline. Roff knows a request only at the start of a line, so each
  // request needs its own call.
  auto add = [&p](std::string_view line) {
    p += line;
    p += '\n';
  };
  add(Cat(".TH TATITATI 6 \"", date, "\" \"tatitati ", version, "\" \"Games Manual\""));
  add(".SH NAME");
  // \(:A is roff's name for A with two dots, which keeps the page in plain ASCII.
  add("tatitati \\- the 1997 DOS intro T\\(:ATIT\\(:ATI by Vortami, on a virtual PC");
  add(".SH SYNOPSIS");
  add(".B tatitati");
  add("[\\fIoptions\\fR]");
  add(".SH DESCRIPTION");
  add(".B tatitati");
  add("plays a re\\-creation of a short DOS intro of 1997: a title with a stretched photograph, a");
  add("swirling warp, a blinking logo and a trembling wire\\-frame cube with greetings.");
  add("It runs on its own virtual PC (VGA memory, DAC, retrace, BIOS and DOS services driven");
  add("by a virtual clock), so every frame is exactly what a mid\\-1990s PC showed, on every run.");
  add(".PP");
  add("With no options it opens a window and plays the intro in real time from start to end,");
  add("then exits with the intro's exit code.");
  add("Where no window can be opened it says so and exits with code 1; use");
  add(".B \\-\\-headless");
  add("or");
  add(".B \\-\\-record");
  add("there.");
  add(".SH OPTIONS");
  add("An option's value follows it as the next argument or after an equals sign");
  add("(\\fB\\-\\-from=warp\\fR).");
  for (const OptionInfo& option : tatitati::OptionTable()) {
    // .TP takes the next line as the tag and the text after it as the indented body, so the tag
    // must stay on a single line.
    add(".TP");
    add(option.value.empty() ? Bold(option.name)
                             : Cat(Bold(option.name), " ", Value(option.value)));
    // The full stop is added here, so the table's help texts must come without one.
    add(Cat(Roff(option.help), "."));
  }
  add(".TP");
  add("\\fB\\-\\-help\\fR");
  add("Show the options, the machines and the scenes' start times, and exit.");
  add(".TP");
  add("\\fB\\-\\-version\\fR");
  add("Show the program's version and exit.");
  add(".SS Machines");
  add("The PCs that \\fB\\-\\-machine\\fR emulates:");
  for (const tatitati::Profile& profile : tatitati::Profiles()) {
    add(".TP");
    add(Bold(profile.name));
    add(Cat(Roff(profile.description), "."));
  }
  add(".SS Scenes");
  add("A \\fITIME\\fR is seconds (\\fB12.5\\fR), minutes and seconds (\\fB0:31.9\\fR), a "
      "scene's");
  add("name (\\fBgreets\\fR), a time into a scene (\\fBgreets+5\\fR, \\fBwarp+0:02.5\\fR), or "
      "where a");
  add("run stopped, as the program says it (\\fB\\(dq0:34.120 (greets + 2.226 s)\\(dq\\fR).");
  add("The scenes start, on the default machine, at:");
  // The times come from mapping a run with the default machine and memory, so they follow changes
  // to the intro; starts and kSceneNames share one index.
  const auto starts = tatitati::SceneStartTimes(
      tatitati::MapRun(tatitati::DefaultProfile(), tatitati::kDefaultFreeMemoryBytes));
  for (int i = 0; i < tatitati::kSceneCount; ++i) {
    add(".TP");
    add(Bold(tatitati::kSceneNames[i]));
    add(Roff(tatitati::FormatClock(starts[i])));
  }
  add(".SH KEYS");
  add("In the window (and the web page):");
  for (const tatitati::KeyHelp& key : tatitati::kViewerKeys) {
    add(".TP");
    add(Bold(key.keys));
    add(Cat(Roff(key.what), "."));
  }
  add(".PP");
  add("A move shows exactly the frame of that retrace; a screenshot is a PNG of the frame on");
  add("screen, each pixel 5 x 6 (1600 x 1200), in the current folder, never overwriting a file.");
  add(".SH FLASHING");
  // The times and rates in this section are fixed text, unlike the scene starts above, and must be
  // updated by hand if the timing changes.
  add("On every machine but \\fBinstant\\fR the intro breaks the flash thresholds for");
  add("photosensitive epilepsy (WCAG 2.2, success criterion 2.3.1): for under a second in the "
      "title");
  add("(from 0:06.3 on the default machine) and, on the faster machines, for seconds in the warp");
  add("(0:11.9 to 0:20.7 on the default machine, about ten flashes a second), whether the picture");
  add("fills a 1024 x 768 screen or a large one.");
  add("\\fB\\-\\-flash\\-report\\fR measures every frame and prints the spans;");
  add("with \\fB\\-\\-flashes reduce\\fR it measures the reduced\\-flash picture, which passes on");
  add("every machine.");
  add("In the window \\fB\\-\\-flashes reduce\\fR shows the reduced\\-flash picture, and");
  add("\\fBh\\fR switches between it and the original while it plays.");
  add(".SH EXIT STATUS");
  for (const tatitati::ExitCodeMeaning& exit : tatitati::kExitCodes) {
    add(".TP");
    add(Cat(".B ", exit.code));
    // Sentence rather than Roff, so that options named in a meaning come out bold.
    add(Cat(Sentence(exit.meaning), "."));
  }
  add(".SH ENVIRONMENT");
  add("The variables of SDL apply to the window:");
  add(".B SDL_VIDEODRIVER");
  add("picks the video driver,");
  add(".B SDL_RENDER_DRIVER");
  add("the renderer.");
  add(".SH FILES");
  add(".TP");
  add(".I ../lib/tatitati/tatitati\\-encoder.so");
  add("The video encoder (FFmpeg), beside the program or here relative to its folder; opened");
  add("only to record a video (\\fB.mp4\\fR, \\fB.mkv\\fR, \\fB.webm\\fR). Without it the program");
  add("still plays, and records GIF and PNG.");
  add(".SH EXAMPLES");
  add("Play the intro from the greetings on:");
  add(".PP");
  add(".RS");
  add(".B tatitati \\-\\-from greets");
  add(".RE");
  add(".PP");
  add("Play it unseen, as fast as possible, on a slow PC, writing the call trace:");
  add(".PP");
  add(".RS");
  add(".B tatitati \\-\\-headless \\-\\-machine 386sx\\-16 \\-\\-trace trace.jsonl");
  add(".RE");
  add(".PP");
  add("Record the whole intro as a video for any player, and the warp as a small GIF:");
  add(".PP");
  add(".RS");
  // Without .nf roff would be free to join the two commands on one line; .fi turns filling back
  // on.
  add(".nf");
  add(".B tatitati \\-\\-record tatitati.mp4");
  add(".B tatitati \\-\\-record warp.gif \\-\\-from warp \\-\\-to 14 \\-\\-size 320x240");
  add(".fi");
  add(".RE");
  add(".PP");
  add("A screenshot 15 seconds in:");
  add(".PP");
  add(".RS");
  add(".B tatitati \\-\\-record shot.png \\-\\-from 15");
  add(".RE");
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_man OUTPUT VERSION DATE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << Page(argv[2], argv[3]);
  // Closing flushes the last buffered bytes, so the test after it also catches a disk that fills
  // up at the end. A failed open shows there too, because the stream stays in its failed state.
  out.close();
  if (!out) {
    std::cerr << "make_man: cannot write " << argv[1] << "\n";
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
