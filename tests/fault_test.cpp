// Runs the program against the faults a user's machine can throw at it: a full disk, a file
// size limit, a folder it may not write, a pipe, a planted link, a rival run, signals, closed
// and full standard streams, and command lines that would silently do less than they say.
// Every case checks the exit code and the message, that the user's file is byte for byte as it
// was, and that nothing of ours is left in the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "run_program.h"

namespace tatitati {
namespace {

namespace fs = std::filesystem;

// The exact 20 bytes that `keep` writes and the test later compares. RunScript pastes this text
// between double quotes in a shell function, so it may hold an apostrophe and a newline, but a
// dollar sign, backquote, backslash or double quote would be changed by the shell. The FullDisk
// script spells the same words out itself, because its inner `sh -c` does not see the `keep`
// function; change the two together.
constexpr const char* kUsersFile = "the user's own file\n";

// One row of kCases: a script, what its run must show, and what the machine must offer for it to
// run. The rows and the macros fill the fields by position, so a new field belongs at the end, or
// the values after it shift. A row that sets `needs` has to spell out the fields before it, which
// is why the macros end in `"", ".", 0, FaultCase::kDisplay`. FullDisk, for example, reads: exit
// code 1, "No space left on device", `t.gif` unchanged, looked for in `after`, no hidden entry,
// root needed.
struct FaultCase {
  // Also the last part of the test's name and of its folder's name. GoogleTest takes only letters,
  // digits and underscores here and refuses two equal names in one suite, so a macro used for
  // several signals pastes the signal in: SIGNAL_CASE(INT, 2) gives SignalINT.
  const char* name;
  // A shell script run in a fresh folder. $T is the program; `keep NAME` makes NAME a file of
  // the user's, which must be unchanged afterwards.
  const char* script;
  // The exit code of the whole script, so of its last command or its `exit`. A stop by a signal is
  // 128 plus its number, as a shell reports it: 143 is SIGTERM (15), 153 is SIGXFSZ (25), 137 is
  // SIGKILL (9). Behind CLOSED_PIPE the two ways to end differ: a program that SIGPIPE kills gives
  // -13 in Python, which modulo 256 is 243, while one that handles the signal and exits with 128 +
  // 13 gives the 141 those rows expect.
  int exit_code;
  // One piece of text to find anywhere in standard output and standard error together. An empty
  // text is found in whatever was printed, so such a row rests on its other checks. That suits the
  // rows that close standard error or send it to /dev/full, where no message can reach the test.
  const char* says;          // in what it prints
  // A path inside `folder`, not inside the folder the script starts in: ReadOnlyFolder keeps
  // `ro/t.gif` but names it `t.gif`, since its `folder` is `ro`. Most such rows pass --force, so
  // that the run gets past the refusal to overwrite and the file is really at stake when the fault
  // comes.
  const char* kept = "";     // the user's file, which must be as it was
  const char* made = "";     // a file the run must have made
  // The FullDisk script mounts its small disk in a mount namespace that ends with the script, so
  // the test could not look at it afterwards. The script copies the disk to `after` first, with
  // `cp -a disk/.`, which takes hidden files along, so that a temporary left on the disk is copied
  // too.
  const char* folder = ".";  // where to look afterwards (a copy, for a private mount)
  // An upper bound and not an exact count. SIGKILL cannot be caught, so a run killed that way has
  // no chance to tidy up; whether its hidden entry is there depends on how far it had come, and
  // both 0 and 1 pass for that row.
  int hidden_left = 0;       // hidden entries the case may leave (a killed run: at most one)
  // kDisplay: an X server of its own (Xvfb), for a window; kKeys: that and keys pressed on it
  // (XTest, through python3's ctypes); kUnprivilegedWindow: a window run as a user who is not
  // root; kNoSanitizer: a release build (a sanitizer's shadow memory leaves no room for
  // `ulimit -v`, nor its runtime for LD_PRELOAD).
  enum Needs {
    // What a row gets when it stops before this field; being last, `needs` can be left out by the
    // rows that run on a plain machine.
    kNothing,
    // For a mount: the disk that fills up is a tmpfs of 32 KB in a mount namespace of its own, so
    // no other process sees it and it goes away with the script.
    kRoot,
    // Root may write into a folder whatever its permission bits say, so a folder of mode 555 is no
    // obstacle to it. A row of this kind puts `$RUN_AS` before `$T`; under root that becomes a
    // command that gives up root, and for an ordinary user it is empty and the program runs
    // directly.
    kUnprivilegedFolder,
    kDisplay,
    kNoSanitizer,
    kKeys,
    // Needs both an X server and a user who is not root: the state file in that row has mode 000,
    // which root would read all the same.
    kUnprivilegedWindow
  } needs = kNothing;
};

// The whole file as bytes. A file that is missing or cannot be opened gives an empty string rather
// than an exception, so a user's file that the run deleted compares unequal to kUsersFile and
// fails the case like a changed one.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names directly in the folder, hidden ones included, without those in folders below it. The
// iterator leaves out `.` and `..`, so a leading dot in the result is a real entry. A folder that
// cannot be opened gives an empty set, because the error goes into `ignored` instead of being
// thrown.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(folder, ignored))
    names.insert(e.path().filename().string());
  return names;
}

// Runs a case's script in its folder with `$T` and `keep` ready, and returns its exit code and
// output. Naming bash here gives the scripts the same shell whatever shell RunCommand itself goes
// through.
testing::ProgramResult RunScript(const fs::path& folder, const std::string& script) {
  // The `cd` comes first, so the program's path has to be absolute: a relative one would be looked
  // up from the case's folder. T is exported because some scripts start a shell of their own, as
  // FullDisk does with `sh -c`, and use `$T` in there. `keep` prints with '%s', which adds no
  // newline of its own, so the file holds exactly the bytes of kUsersFile.
  const std::string command = "cd '" + folder.string() + "' && T='" + TATITATI_BINARY +
                              "' && export T && keep() { printf '%s' \"" + kUsersFile +
                              "\" > \"$1\"; } && " + script;
  // The command becomes one single-quoted word for `bash -c`. A single quote cannot stand inside
  // single quotes, so each one closes the word, adds an escaped quote and opens it again: `user's`
  // turns into `user'\''s`. Without this the apostrophe in kUsersFile alone would end the word
  // early, and the outer shell would expand `$T` and `$?` before bash saw them.
  std::string quoted;
  for (char c : command) quoted += c == '\'' ? "'\\''" : std::string(1, c);
  // The `2>&1` stands outside the quotes, so it applies to the whole bash, with the messages of
  // its background jobs. A redirection within the script still wins for its own command, as `2>&-`
  // does in ClosedStandardErrorOnAFailure.
  return testing::RunCommand("bash -c '" + quoted + "' 2>&1");
}

// Records a video that takes seconds to make, and signals it once its temporary file is there:
// part way, however fast the machine is.
#define SIGNAL_CASE(SIG, N)                                                                   \
  FaultCase {                                                                                 \
    "Signal" #SIG,                                                                            \
        "keep t.webm; set -m; $T --record t.webm --force --quiet & p=$!; "                    \
        "for i in $(seq 100); do ls -A | grep -q '^[.]t[.]webm' && break; sleep 0.05; done; " \
        "sleep 0.2; kill -" #SIG " $p; wait $p",                                              \
        128 + N, "stopped by SIG" #SIG "; t.webm not written", "t.webm"                       \
  }

// A window on an X server of the case's own, with a trace, signalled once the trace's temporary
// file is there.
#define WINDOW_SIGNAL_CASE(SIG, N)                                                               \
  FaultCase {                                                                                    \
    "WindowWithATrace" #SIG,                                                                     \
        "keep t.jsonl; set -m; Xvfb -displayfd 3 -screen 0 1024x768x24 3>display 2>/dev/null & " \
        "x=$!; for i in $(seq 100); do [ -s display ] && break; sleep 0.05; done; "              \
        "DISPLAY=:$(cat display) $T --trace t.jsonl --force & p=$!; "                            \
        "for i in $(seq 100); do ls -A | grep -q '^[.]t[.]jsonl' && break; sleep 0.05; done; "   \
        "sleep 0.3; kill -" #SIG " $p; wait $p; r=$?; kill $x; wait $x; rm display; exit $r",    \
        128 + N, "stopped by SIG" #SIG "; t.jsonl not written", "t.jsonl", "", ".", 0,           \
        FaultCase::kDisplay                                                                      \
  }

// A recording into a pipe that no one opens, or that its reader never reads: a stop signal
// ends it (a run still there after 10 s is killed, and the case fails on its exit code).
#define PIPE_SIGNAL_CASE(NAME, READER, SIG, N)                                           \
  FaultCase {                                                                            \
    NAME #SIG,                                                                           \
        "set -m; mkfifo p.mkv; " READER                                                  \
        " $T --record p.mkv --machine instant --quiet & p=$!; "                          \
        "sleep 1; kill -" #SIG                                                           \
        " $p; for i in $(seq 200); do kill -0 $p 2>/dev/null || break; "                 \
        "sleep 0.05; done; kill -KILL $p 2>/dev/null; wait $p; r=$?; rm p.mkv; exit $r", \
        128 + N, "stopped by SIG" #SIG "; p.mkv not written"                             \
  }

// An X server of the case's own, its display in DISPLAY; STOP_X ends it.
#define START_X                                                            \
  "Xvfb -displayfd 3 -screen 0 1024x768x24 3>display 2>/dev/null & x=$!; " \
  "for i in $(seq 100); do [ -s display ] && break; sleep 0.05; done; "    \
  "export DISPLAY=:$(cat display); "
// Relies on what START_X leaves behind in the same shell: the server's process in `$x` and the
// file `display`. Its commands overwrite `$?`, so a script saves the program's code first, as in
// `r=$?; " STOP_X "...; exit $r`. The `wait` holds the script until the server has gone, so no
// server outlives its case.
#define STOP_X "kill $x; wait $x; rm display; "

// Runs the rest of the line with its standard output a pipe whose reader has already gone: the
// first write meets SIGPIPE, whenever it comes. Exits with the program's code (a signal that
// killed it is 256 - its number).
#define CLOSED_PIPE                                                         \
  "python3 -c 'import os, subprocess, sys; r, w = os.pipe(); os.close(r); " \
  "sys.exit(subprocess.call(sys.argv[1:], stdout=w) % 256)' "

// A shim before the C library's write: the first write to a temporary of ours (a ".part-" file)
// raises signal $SIG first, so that the signal comes while the output is being written, at the
// same moment on every machine.
#define SIGNAL_AT_FIRST_WRITE                                                                   \
  "printf '%s\\n' '#define _GNU_SOURCE' '#include <dlfcn.h>' '#include <signal.h>' "            \
  "'#include <stdio.h>' '#include <stdlib.h>' '#include <string.h>' '#include <unistd.h>' "     \
  "'ssize_t write(int fd, const void* b, size_t n) {' "                                         \
  "'  static int raised; char link[64], name[4096]; snprintf(link, 64, \"/proc/self/fd/%d\", "  \
  "fd);' "                                                                                      \
  "'  ssize_t l = readlink(link, name, sizeof name - 1); name[l > 0 ? l : 0] = 0;' "            \
  "'  if (!raised && strstr(name, \".part-\")) { raised = 1; raise(atoi(getenv(\"SIG\"))); }' " \
  "'  ssize_t (*real)(int, const void*, size_t) = dlsym(RTLD_NEXT, \"write\");' "               \
  "'  return real(fd, b, n); }' > shim.c && cc -shared -fPIC -o shim.so shim.c -ldl && rm "     \
  "shim.c; "

// The flash report's JSON (or a trace of --explain), signalled while it is written.
#define REPORT_SIGNAL_CASE(SIG, N)                                                   \
  FaultCase {                                                                        \
    "FlashReportSignal" #SIG,                                                        \
        "keep r.json; " SIGNAL_AT_FIRST_WRITE "SIG=" #N                              \
        " LD_PRELOAD=./shim.so $T --flash-report r.json --force; r=$?; rm shim.so; " \
        "exit $r",                                                                   \
        128 + N, "stopped by SIG" #SIG "; r.json not written", "r.json", "", ".", 0, \
        FaultCase::kNoSanitizer                                                      \
  }
// The counterpart for --explain, whose explanation goes to /dev/null here, so that what the test
// reads is what the program says on standard error. The signal goes in twice: by name for the
// test's name and the message, by number for the shim, which passes `$SIG` through atoi.
// EXPLAIN_SIGNAL_CASE(TERM, 15) runs with SIG=15 and expects code 143 and "stopped by SIGTERM;
// t.jsonl not written". The program's code is saved in `r` before the shim is removed, as `rm`
// would replace it.
#define EXPLAIN_SIGNAL_CASE(SIG, N)                                                    \
  FaultCase {                                                                          \
    "ExplainWithATraceSignal" #SIG,                                                    \
        "keep t.jsonl; " SIGNAL_AT_FIRST_WRITE "SIG=" #N                               \
        " LD_PRELOAD=./shim.so $T --explain 100,100 --from 5 --trace t.jsonl --force " \
        ">/dev/null; r=$?; rm shim.so; exit $r",                                       \
        128 + N, "stopped by SIG" #SIG "; t.jsonl not written", "t.jsonl", "", ".", 0, \
        FaultCase::kNoSanitizer                                                        \
  }

// A key pressed in the X server's focused window (XTest through ctypes), for keys.py NAME....
#define KEYS_PY                                                                            \
  "printf '%s\\n' 'import ctypes, sys' 'x = ctypes.CDLL(\"libX11.so.6\")' "                \
  "'t = ctypes.CDLL(\"libXtst.so.6\")' 'x.XOpenDisplay.restype = ctypes.c_void_p' "        \
  "'x.XStringToKeysym.restype = ctypes.c_ulong' 'x.XKeysymToKeycode.argtypes = "           \
  "[ctypes.c_void_p, ctypes.c_ulong]' 't.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, "  \
  "ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]' 'x.XFlush.argtypes = [ctypes.c_void_p]' " \
  "'d = x.XOpenDisplay(None)' 'for k in sys.argv[1:]:' "                                   \
  "'    c = x.XKeysymToKeycode(d, x.XStringToKeysym(k.encode()))' "                        \
  "'    t.XTestFakeKeyEvent(d, c, 1, 0); t.XTestFakeKeyEvent(d, c, 0, 0)' 'x.XFlush(d)' "  \
  "> keys.py; "

// The program installed in d/ (d/bin, and the encoder module in d/lib/tatitati/), in folders
// that only their owner may write, from / down.
#define INSTALL_IN_D                                             \
  "mkdir -p d/bin d/lib/tatitati && cp $T d/bin/ && "            \
  "cp \"$(dirname $T)/tatitati-encoder.so\" d/lib/tatitati/ && " \
  "chmod 755 . d d/bin d/lib d/lib/tatitati && "

// The rows do not depend on each other or on their order, since the test gives each a fresh
// folder. A script that cleans up after the program keeps its code in `r` and ends with `exit $r`;
// otherwise the code of the clean-up would be the one compared. Where a script finds something out
// by itself, it can turn that into a code the row does not expect: DanglingLinkAtTheTarget exits
// with 99 if the run created `nowhere` through the link, and the row wants 1. A file made with
// `keep` makes a run without --force refuse, so rows that go further pass it.
const FaultCase kCases[] = {
    {"ExistingTargetRefused", "keep t.mkv; $T --record t.mkv --machine instant --to 1 --quiet", 1,
     "t.mkv: it exists (--force overwrites it)", "t.mkv"},
    {"TraceAndRecordingOfOneName",
     "keep keep.mkv; $T --trace keep.mkv --record keep.mkv --force --quiet", 2,
     "--trace: names the same file as --record", "keep.mkv"},
    {"FileSizeLimitOnRecording",
     "keep t.mkv; ulimit -f 200; $T --record t.mkv --machine instant --to 5 --force --quiet", 153,
     "stopped by SIGXFSZ; t.mkv not written", "t.mkv"},
    {"FileSizeLimitOnHeadlessTrace",
     "keep t.jsonl; ulimit -f 200; $T --headless --trace t.jsonl --force", 153,
     "stopped by SIGXFSZ; t.jsonl not written", "t.jsonl"},
    {"FullDisk",
     "mkdir disk after && unshare -m sh -c 'mount -t tmpfs -o size=32k tmpfs disk && keep() { "
     "printf \"%s\" \"the user'\\''s own file\n\" > \"$1\"; } && keep disk/t.gif; "
     "$T --record disk/t.gif --machine instant --to 3 --force --quiet; r=$?; cp -a disk/. after/;"
     " exit $r'",
     1, "No space left on device", "t.gif", "", "after", 0, FaultCase::kRoot},
    {"ReadOnlyFolder",
     "mkdir ro && keep ro/t.gif && chmod 555 ro && $RUN_AS $T --record ro/t.gif --machine "
     "instant --to 1 --force --quiet",
     1, "Permission denied", "t.gif", "", "ro", 0, FaultCase::kUnprivilegedFolder},
    {"PlantedLinksAtTemporaryNames",
     "keep victim; for s in part part-XXXXXX tmp; do ln -s victim .t.mkv.$s; done; "
     "$T --record t.mkv --machine instant --to 1 --quiet",
     0, "", "victim", "t.mkv"},
    {"LongFileName",
     "$T --record "
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.gif --machine instant --to 1 "
     "--quiet",
     0, "", "", ""},
    {"MkvToAPipe",
     "mkfifo p.mkv; head -c 4 p.mkv | od -An -tx1 > got & $T --record p.mkv --machine instant "
     "--to 2 --quiet 2>/dev/null; wait; cat got; rm p.mkv got; exit 0",
     0, "1a 45 df a3"},
    {"Mp4ToAPipe",
     "mkfifo p.mp4; head -c 8 p.mp4 | od -An -c > got & $T --record p.mp4 --machine instant "
     "--to 2 --quiet; wait; cat got; rm p.mp4 got",
     0, "f   t   y   p"},
    {"GifToAPipe",
     "mkfifo p.gif; head -c 6 p.gif > got & $T --record p.gif --machine instant --to 2 --quiet; "
     "wait; cat got; rm p.gif got",
     0, "GIF89a"},
    {"TwoRunsToOneName",
     "$T --record t.mkv --to 30 --quiet & p=$!; $T --record t.mkv --to 30 --quiet; r=$?; wait $p; "
     "exit $((r + $?))",
     1, "appeared while the run was writing; it is kept", "", "t.mkv"},
    SIGNAL_CASE(INT, 2),
    SIGNAL_CASE(TERM, 15),
    SIGNAL_CASE(HUP, 1),
    SIGNAL_CASE(QUIT, 3),
    {"KilledPngSequenceLeavesOneHiddenEntry",
     "keep f-00000.png; set -m; $T --record f-%05d.png --force --quiet & p=$!; sleep 0.7; "
     "kill -KILL $p; wait $p",
     137, "", "f-00000.png", "", ".", 1},
    {"InterruptedPngSequence",
     "keep f-00000.png; set -m; $T --record f-%05d.png --force --quiet & p=$!; sleep 0.7; "
     "kill -TERM $p; wait $p",
     143, "f-%05d.png not written", "f-00000.png"},
    {"ClosedStandardStreams",
     "$T --headless --machine instant --to 1 --trace t.jsonl <&- >&- 2>&-; r=$?; "
     "grep -c tatitati t.jsonl; exit $r",
     0, "0", "", "t.jsonl"},
    {"ClosedStandardErrorOnAFailure", "keep t.mkv; $T --record t.mkv --to 1 2>&-", 1, "", "t.mkv"},
    {"FullStandardErrorOnAFailure", "keep t.mkv; $T --record t.mkv --to 1 2>/dev/full", 1, "",
     "t.mkv"},
    {"HelpToAFullOutput", "$T --help >/dev/full", 1, ""},
    {"VersionToAFullOutput", "$T --version >/dev/full", 1, ""},
    {"EmptyRecordName", "$T --record ''", 2, "--record: needs a FILE, not nothing"},
    {"EmptyTraceName", "$T --headless --trace ''", 2, "--trace: needs a FILE"},
    {"OptionTakenAsValue", "$T --trace --headless", 2, "--trace: needs a FILE, not the option"},
    {"DashIsAValue", "$T --headless --machine instant --to 1 --trace - >/dev/null", 0, ""},
    {"SizeWithoutRecording", "$T --headless --size 960x720", 2, "--size: does nothing"},
    {"FpsWithoutRecording", "$T --headless --fps 30", 2, "--fps: does nothing"},
    {"QuietWithoutRecording", "$T --quiet", 2, "--quiet: does nothing in a window"},
    {"ScaleWithRecording", "$T --record t.mkv --scale 2", 2, "--scale: does nothing with --record"},
    {"FullscreenHeadless", "$T --headless --fullscreen", 2, "--fullscreen: does nothing"},
    {"RecordWithExport", "$T --export-assets d --record t.mkv", 2,
     "--record and --export-assets are two kinds of run: choose one"},
    {"TraceWithExport", "$T --export-assets d --trace t.jsonl", 2, "--trace: does nothing"},
    {"ForceWithNothingToOverwrite", "$T --headless --force", 2, "--force"},
    {"FromAfterTheEnd", "$T --headless --from 70", 2, "--from"},
    {"TraceNamesTheRecordingAnotherWay",
     "keep x.mkv; $T --record x.mkv --trace ./x.mkv --to 0.1 --force --quiet", 2,
     "--trace: names the same file as --record", "x.mkv"},
    {"TraceNamesAFrameOfTheSequence",
     "$T --record f-%05d.png --trace f-00003.png --machine instant --to 0.1 --force --quiet; "
     "r=$?; ls; exit $r",
     2, "--trace: names the same file as --record"},
    {"TraceIsAFrameByAHardLink",
     "keep a.jsonl; ln a.jsonl f-00002.png; $T --record f-%05d.png --trace a.jsonl --machine "
     "instant --to 0.1 --force --quiet",
     2, "--trace: names the same file as --record", "a.jsonl"},
    {"ForceOverALongerSequence",
     "$T --record f-%05d.png --machine instant --to 2 --size 320x200 --quiet && keep f-001.png && "
     "$T --record f-%05d.png --machine instant --to 1 --size 320x200 --force --quiet; r=$?; "
     "echo frames: $(ls f-[0-9][0-9][0-9][0-9][0-9].png | wc -l) last: $(ls "
     "f-[0-9][0-9][0-9][0-9][0-9].png | tail -1); "
     "exit $r",
     0, "frames: 70 last: f-00069.png", "f-001.png", "f-00069.png"},
    {"LaterFrameOfTheSequenceFoundBeforeTheRun",
     "keep f-00050.png; $T --record f-%05d.png --to 1 --quiet; r=$?; ls; exit $r", 1,
     "f-00050.png: it exists (--force overwrites it)", "f-00050.png"},
    WINDOW_SIGNAL_CASE(INT, 2),
    WINDOW_SIGNAL_CASE(TERM, 15),
    WINDOW_SIGNAL_CASE(HUP, 1),
    WINDOW_SIGNAL_CASE(QUIT, 3),
    WINDOW_SIGNAL_CASE(XFSZ, 25),
    {"TraceToAClosedStandardOutput", "$T --headless --machine instant --to 1 --trace - >&-", 1,
     "cannot write standard output: it is closed"},
    {"TraceToAClosedDevStdout", "$T --headless --machine instant --to 1 --trace /dev/stdout >&-", 1,
     "cannot write standard output: it is closed"},
    {"RecordingToAClosedStandardOutput",
     "$T --record - --format mkv --machine instant --to 1 --quiet >&-", 1,
     "cannot write standard output: it is closed"},
    {"LinkToAClosedStandardOutput",
     "ln -s /dev/stdout so.mkv; $T --record so.mkv --machine instant --to 1 --quiet >&-", 1,
     "cannot write standard output: it is closed"},
    PIPE_SIGNAL_CASE("PipeWithoutAReader", "", INT, 2),
    PIPE_SIGNAL_CASE("PipeWithoutAReader", "", TERM, 15),
    PIPE_SIGNAL_CASE("PipeNeverRead", "sleep 30 < p.mkv & r=$!;", INT, 2),
    PIPE_SIGNAL_CASE("PipeNeverRead", "sleep 30 < p.mkv & r=$!;", TERM, 15),
    {"LinkAtTheTargetRefused",
     "keep precious.txt; ln -s precious.txt x.mkv; $T --record x.mkv --machine instant --to 0.5 "
     "--quiet",
     1, "x.mkv: it is a link to another file (--force replaces the link)", "precious.txt"},
    {"LinkAtTheTargetReplacedAsMvWould",
     "keep precious.txt; ln -s precious.txt x.mkv; $T --record x.mkv --force --machine instant "
     "--to 0.5 --quiet; r=$?; [ -L x.mkv ] && echo still a link; exit $r",
     0, "", "precious.txt", "x.mkv"},
    {"DanglingLinkAtTheTarget",
     "ln -s nowhere t.mkv; $T --record t.mkv --to 1 --quiet; r=$?; [ -e nowhere ] && exit 99; "
     "exit $r",
     1, "t.mkv: it is a link to a missing file (--force replaces the link)"},
    {"ExportUnderAFileSizeLimit",
     "ulimit -f 50; $T --export-assets a; r=$?; [ -e a ] && echo a was left; exit $r", 153,
     "stopped by SIGXFSZ; nothing written to a"},
    {"StreamToStandardOutput",
     "$T --record - --format mkv --machine instant --to 1 --quiet | ffprobe -v error "
     "-show_entries stream=codec_name -of csv -",
     0, "stream,ffv1"},
    {"StreamToDevStdout",
     "$T --record /dev/stdout --format webm --machine instant --to 1 --quiet | ffprobe -v error "
     "-show_entries stream=codec_name -of csv -",
     0, "stream,vp9"},
    {"StreamWithoutAKind", "$T --record - --to 1", 2, "give it with --format"},
    {"LinkToStandardOutputInAPipe",
     "ln -s /dev/stdout so.mkv; $T --record so.mkv --machine instant --to 1 --quiet | head -c 4 "
     "| od -An -tx1",
     0, "1a 45 df a3"},
    {"RepeatedOption", "keep a.jsonl; $T --headless --trace a.jsonl --trace b.jsonl --force", 2,
     "--trace: is given twice", "a.jsonl"},
    {"BothTimesPastTheEnd", "$T --headless --from 1000 --to 2000", 2,
     "--from (1000.000 s) is after the end of the run: its last frame is f4613 (1:05.831), which "
     "--from f4613 shows"},
    {"FromJustAfterTheLastFrame", "$T --headless --from 65.84", 2,
     "is after the end of the run: its last frame is f4613"},
    {"BothTimesPastTheEndOfARecording",
     "keep t.mkv; $T --record t.mkv --force --from 1000 --to 2000", 2, "its last frame is f4613",
     "t.mkv"},
    {"SizeFfv1CannotEncode", "keep t.mkv; $T --record t.mkv --force --size 5000x4000", 2,
     "--size: 5000x4000 is larger than FFV1 (.mkv) encodes; at that width at most 5000x3976",
     "t.mkv"},
    {"MemoryLimitTooSmallForTheModule",
     "ulimit -v 150000; $T --record t.mp4 --machine instant --to 1 --quiet", 1,
     "the memory limit of 146 MB (ulimit -v) leaves no room", "", "", ".", 0,
     FaultCase::kNoSanitizer},
    {"ThreadsTheAddressSpaceLimitCannotHold",
     "keep t.mp4; ulimit -v 600000; $T --record t.mp4 --force --to 1 --threads 15 --quiet", 1,
     "--threads 15: the mp4 at 960x720 maps about", "t.mp4", "", ".", 0, FaultCase::kNoSanitizer},
    {"APlanThatFitsTheAddressSpaceLimitRecords",
     // The plan for the processors, and the threads the refusal names, both fit and record.
     "ulimit -v 600000; for k in mp4 webm mkv; do $T --record t.$k --to 2 --quiet || exit 7; "
     "n=$($T --record u.$k --to 1 --threads 64 2>&1 | sed -n 's/.*; --threads \\([0-9]*\\) "
     "fits$/\\1/p'); [ -n \"$n\" ] || exit 8; $T --record u.$k --to 2 --threads $n --force "
     "|| exit 9; done",
     0, "--threads ", "", "u.mkv", ".", 0, FaultCase::kNoSanitizer},
    {"ThreadsTheMemoryCannotHold",
     "keep t.mp4; ulimit -v 20000000; $T --record t.mp4 --force --to 1 --threads 64 --size "
     "7680x7680",
     1, "--threads 64: the mp4 at 7680x7680 maps about", "t.mp4", "", ".", 0,
     FaultCase::kNoSanitizer},
    {"SignalWhileTheOutputsMoveIntoPlace",
     // Every rename into place takes a second (a shim before the C library's), and the signal
     // comes during the first: it waits until both files are in place, and says so.
     R"(printf '%s\n' '#define _GNU_SOURCE' '#include <dlfcn.h>' '#include <stdio.h>' \
        '#include <unistd.h>' \
        'int renameat2(int a, const char* b, int c, const char* d, unsigned f) {' \
        '  int (*real)(int, const char*, int, const char*, unsigned) = dlsym(RTLD_NEXT, "renameat2");' \
        '  int r = real(a, b, c, d, f); FILE* m = fopen("renamed", "a"); fclose(m); sleep(1);' \
        '  return r; }' > shim.c && cc -shared -fPIC -o shim.so shim.c -ldl && rm shim.c &&
      keep x.mkv && keep t.jsonl && set -m &&
      { LD_PRELOAD=./shim.so $T --record x.mkv --trace t.jsonl --machine instant --to 1 \
          --force --quiet & } && p=$! &&
      for i in $(seq 200); do [ -e renamed ] && break; sleep 0.05; done; kill -TERM $p; wait $p;
      r=$?; rm shim.so renamed; cmp -s x.mkv t.jsonl || echo two files; exit $r)",
     143, "stopped by SIGTERM; x.mkv and t.jsonl are in place", "", "t.jsonl", ".", 0,
     FaultCase::kNoSanitizer},
    {"TimeWhoseDescriptionContradictsIt",
     "keep t.jsonl; $T --headless --trace t.jsonl --force --to '0:23.456 (title + 99 s)'", 2,
     "--to: '0:23.456 (title + 99 s)' contradicts itself: title + 99 s is 1:39.000", "t.jsonl"},
    {"TimeWithItsOwnDescription",
     "$T --headless --to '0:23.456 (logo + 3.563 s)' --trace t.jsonl; r=$?; tail -c 40 t.jsonl; "
     "exit $r",
     0, "", "", "t.jsonl"},
    {"MissingShotsFolder", "$T --shots missing", 2, "--shots missing: No such file or directory"},
    {"ShotsFolderIsAFile", "keep f; $T --shots f", 2, "--shots f: it is not a folder", "f"},
    {"ReadOnlyShotsFolder", "mkdir ro && chmod 555 ro && $RUN_AS $T --shots ro", 2,
     "--shots ro: Permission denied", "", "", ".", 0, FaultCase::kUnprivilegedFolder},
    {"LinkLoopAtTheTarget", "ln -s b a; ln -s a b; $T --headless --trace a --machine instant", 1,
     "cannot write a: Too many levels of symbolic links"},
    {"FromAfterTheEndOfARecording", "keep t.mkv; $T --record t.mkv --force --from 66", 2, "--from",
     "t.mkv"},
    // The outputs of a run are one set: a screenshot never takes a name another output has.
    {"ScreenshotNeverTakesTheTracesName",
     START_X KEYS_PY
     "XDG_STATE_HOME=$PWD/st $T --trace tatitati-0001.png --keep-open --to 1 2>said & p=$!; "
     "for i in $(seq 300); do grep -q saved said && break; python3 keys.py s; sleep 0.1; done; "
     "for i in $(seq 300); do kill -0 $p 2>/dev/null || break; python3 keys.py Escape; "
     "sleep 0.1; done; wait $p; r=$?; " STOP_X
     "cat said; head -c 2 tatitati-0001.png | grep -q '{\"' || echo the trace is not there; "
     "rm -r keys.py said st; exit $r",
     0, "saved tatitati-0002.png", "", "tatitati-0002.png", ".", 0, FaultCase::kKeys},
    {"TraceNamesTheWindowsStateFile",
     "mkdir -p st/tatitati && keep st/tatitati/window && XDG_STATE_HOME=$PWD/st $T --trace "
     "st/tatitati/window --force",
     2, "--trace: names the window's state file", "st/tatitati/window"},
    // One signal and pipe discipline for every mode: SIGPIPE as the other signals.
    SIGNAL_CASE(PIPE, 13),
    {"RecordingWithItsTraceIntoAClosedPipe",
     "keep x.mkv; " CLOSED_PIPE "$T --record x.mkv --trace - --machine instant --to 1 --force "
     "--quiet",
     141, "stopped by SIGPIPE; x.mkv not written", "x.mkv"},
    {"HeadlessTraceIntoAClosedPipe", CLOSED_PIPE "$T --headless --trace -", 141,
     "stopped by SIGPIPE; the run did not end"},
    {"FlashReportTableIntoAClosedPipe", CLOSED_PIPE "$T --flash-report r.json", 141,
     "stopped by SIGPIPE; r.json is in place", "", "r.json"},
    {"FlashReportJsonIntoAClosedPipe", CLOSED_PIPE "$T --flash-report -", 141,
     "stopped by SIGPIPE; the report was not written"},
    {"ExplainIntoAClosedPipe",
     "keep t.jsonl; " CLOSED_PIPE "$T --explain 100,100 --from 5 --trace t.jsonl --force", 141,
     "stopped by SIGPIPE; t.jsonl not written", "t.jsonl"},
    REPORT_SIGNAL_CASE(INT, 2),
    REPORT_SIGNAL_CASE(TERM, 15),
    REPORT_SIGNAL_CASE(HUP, 1),
    REPORT_SIGNAL_CASE(QUIT, 3),
    REPORT_SIGNAL_CASE(PIPE, 13),
    EXPLAIN_SIGNAL_CASE(TERM, 15),
    EXPLAIN_SIGNAL_CASE(PIPE, 13),
    {"FileSizeLimitOnFlashReport", "keep r.json; ulimit -f 1; $T --flash-report r.json --force",
     153, "stopped by SIGXFSZ; r.json not written", "r.json"},
    {"StateFileIsAPipe",
     START_X "mkdir -p st/tatitati && mkfifo st/tatitati/window && XDG_STATE_HOME=$PWD/st "
             "timeout 60 $T --to 0.5; r=$?; " STOP_X "[ -p st/tatitati/window ] || echo replaced; "
             "rm -r st; exit $r",
     0, "st/tatitati/window (it is a named pipe, not a regular file)", "", "", ".", 0,
     FaultCase::kDisplay},
    {"StateFileIsADevice",
     START_X "mkdir -p st/tatitati && ln -s /dev/null st/tatitati/window && "
             "XDG_STATE_HOME=$PWD/st timeout 60 $T --to 0.5; r=$?; " STOP_X "rm -r st; exit $r",
     0, "/st/tatitati/window: it is a link to a device", "", "", ".", 0, FaultCase::kDisplay},
    // Exit codes that tell the truth.
    {"UnreadableStateFile",
     START_X
     "mkdir -p st/tatitati && echo 'tatitati window 1' > st/tatitati/window && "
     "chmod 000 st/tatitati/window && XDG_STATE_HOME=$PWD/st $RUN_AS $T --to 0.5; r=$?; " STOP_X
     "rm -r st; exit $r",
     0, "window (it cannot be read: Permission denied)", "", "", ".", 0,
     FaultCase::kUnprivilegedWindow},
    {"ExplainToAClosedStandardOutput", "$T --explain 100,100 --from 5 >&-", 1,
     "cannot write standard output: it is closed"},
    {"HelpToAClosedStandardOutput", "$T --help >&-", 1,
     "cannot write standard output: it is closed"},
    {"VersionToAClosedStandardOutput", "$T --version >&-", 1,
     "cannot write standard output: it is closed"},
    {"FlashReportToAClosedStandardOutput", "$T --flash-report r.json >&-", 1,
     "cannot write standard output: it is closed"},
    {"ScreenshotToStandardOutputWithAnEnd", "$T --record - --format png --to 1 >/dev/null", 2,
     "--to: a .png is one screenshot, the frame at --from"},
    {"NoFrameInTheSpan", "keep t.mkv; $T --record t.mkv --from 11.483 --to 11.484 --force --quiet",
     2, "--from (11.483 s) and --to (11.484 s): no frame falls between them", "t.mkv"},
    {"NoFrameInTheSpanOfAWindow", "$T --from 11.483 --to 11.484", 2,
     "--from (11.483 s) and --to (11.484 s): no frame falls between them"},
    {"NoFrameInTheSpanOfAFlashReport", "$T --flash-report --from 11.483 --to 11.484", 2,
     "--from (11.483 s) and --to (11.484 s): no frame falls between them"},
    // Modules loaded from what was checked.
    {"ModuleUnderAFolderOthersMayWrite",
     INSTALL_IN_D "chmod 777 d/lib && d/bin/tatitati --record m.mp4 --machine instant --to 1 "
                  "--quiet; r=$?; [ -e m.mp4 ] && echo recorded; rm -r d; exit $r",
     1, "/d/lib may be written by other users; only its owner and root may (chmod go-w)"},
    {"ModuleFolderSwappedAtTheLoad",
     // The worst moment: the module's folder is swapped for another's at the call that loads
     // it, after every check. What is loaded is the file checked; the other never runs.
     INSTALL_IN_D
     R"(mkdir d/lib/planted && printf '%s\n' \
        '#include <stdio.h>' 'static void planted(void) __attribute__((constructor));' \
        'static void planted(void) { fclose(fopen("planted-ran", "w")); }' > planted.c &&
      cc -shared -fPIC -o d/lib/planted/tatitati-encoder.so planted.c && \
      printf '%s\n' '#define _GNU_SOURCE' '#include <dlfcn.h>' '#include <stdio.h>' \
        'void* dlopen(const char* name, int flags) {' \
        '  static int swapped; void* (*real)(const char*, int) = dlsym(RTLD_NEXT, "dlopen");' \
        '  if (!swapped) { swapped = 1; rename("d/lib/tatitati", "d/lib/checked");' \
        '    rename("d/lib/planted", "d/lib/tatitati"); }' \
        '  return real(name, flags); }' > shim.c && cc -shared -fPIC -o shim.so shim.c -ldl &&
      LD_PRELOAD=./shim.so d/bin/tatitati --record m.mp4 --machine instant --to 1 --quiet; r=$?;
      [ -d d/lib/checked ] || echo the folder was not swapped; [ -e planted-ran ] && r=99;
      rm -r d planted.c shim.c shim.so; exit $r)",
     0, "", "", "m.mp4", ".", 0, FaultCase::kNoSanitizer},
    {"ModuleDamagedWhereTheLoaderAsserts",
     // Its relocations' entry size (DT_RELAENT) made wrong: the loader would end the program in
     // an assertion of its own.
     INSTALL_IN_D
     R"(python3 -c '
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
phoff, = struct.unpack_from("<Q", b, 32)
phnum, = struct.unpack_from("<H", b, 56)
for i in range(phnum):
    kind, _, offset = struct.unpack_from("<IIQ", b, phoff + 56 * i)
    while kind == 2:
        tag, = struct.unpack_from("<q", b, offset)
        if tag == 0: break
        if tag == 9: struct.pack_into("<Q", b, offset + 8, 23)
        offset += 16
open(sys.argv[1], "wb").write(b)' d/lib/tatitati/tatitati-encoder.so &&
      d/bin/tatitati --record m.mp4 --machine instant --to 1 --quiet; r=$?; rm -r d; exit $r)",
     1, "tatitati-encoder.so is damaged: its contents are not those the build made; reinstall"},
    {"ExplainAfterAFailedMemoryCheck", "$T --explain 100,100 --from 5 --free-memory 1000", 4,
     "pixel 100,100 of frame"},
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// FaultCase. Without it a failure would show the row as a dump of the struct's bytes, mostly
// pointers, instead of its name.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

// Empty because a case keeps its state on disk, in its own folder, and its expectations in the
// parameter. The parameter is a copy of the row, but its pointers lead to string literals, which
// live as long as the program.
class Fault : public ::testing::TestWithParam<FaultCase> {};

// Goes through a case in a fixed order: skip it if the machine cannot stage the fault, make a
// fresh folder, run the script, look at what is left, and remove the folder. GTEST_SKIP returns
// from the test at once, so the skips come before anything is created. The checks after the run
// are EXPECT and not ASSERT: a failed one lets the others report too, and the clean-up at the end
// still happens.
TEST_P(Fault, KeepsTheUsersFilesAndSaysWhy) {
  const FaultCase& c = GetParam();
  // Asked for two opposite reasons: FullDisk cannot run without root, while the rows about
  // permissions prove nothing with it.
  const bool root = ::geteuid() == 0;
  // Stays empty when the row does not care who runs it, and also when the tests already run as an
  // ordinary user.
  std::string run_as;
  if (c.needs == FaultCase::kRoot && !root)
    GTEST_SKIP() << "a private tmpfs needs root (unshare -m)";
  // Being root is not enough: in a container root may be denied a new mount namespace. Trying the
  // real command on `true` answers that, where a look at the user id could not.
  if (c.needs == FaultCase::kRoot && std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m fails)";
  // The three kinds whose scripts start a server with START_X. Without this check the script would
  // wait for a `display` file that is never filled, and then fail for a reason that has nothing to
  // do with the program.
  if ((c.needs == FaultCase::kDisplay || c.needs == FaultCase::kKeys ||
       c.needs == FaultCase::kUnprivilegedWindow) &&
      std::system("command -v Xvfb >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb is not installed";
  // Comes after the check for Xvfb, which kKeys needs as well. find_library gives None when the
  // library is missing; `not None` is True, and sys.exit(True) ends with 1, so the case is
  // skipped. A library that is found gives False and so 0. A machine without python3 also gives a
  // code other than 0 and is skipped the same way.
  if (c.needs == FaultCase::kKeys &&
      std::system("python3 -c 'import ctypes.util, sys; sys.exit(not "
                  "ctypes.util.find_library(\"Xtst\"))' 2>/dev/null") != 0)
    GTEST_SKIP() << "no XTest (libxtst6) for python3 to press keys with";
#if defined(__SANITIZE_ADDRESS__)
  // Decided when the tests are compiled: a build without AddressSanitizer does not contain this
  // check and runs these rows.
  if (c.needs == FaultCase::kNoSanitizer)
    GTEST_SKIP() << "a sanitizer's runtime takes no ulimit -v and no LD_PRELOAD";
#endif
  // An ordinary user skips this block and runs the row directly, with `run_as` left empty; root
  // first has to become someone else.
  if ((c.needs == FaultCase::kUnprivilegedFolder || c.needs == FaultCase::kUnprivilegedWindow) &&
      root) {
    // A trial with the same options as the real prefix below, so keep the two alike: a container
    // may hold root but forbid a change of user or of groups.
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
      GTEST_SKIP() << "cannot become an unprivileged user (setpriv)";
    // The scripts write `$RUN_AS` without quotes, so that bash splits it into a command and its
    // options; no option here may hold a space. `$RUN_AS $T --shots ro` becomes `setpriv ... $T
    // --shots ro`, and with an empty value just `$T --shots ro`. Clearing the groups matters too,
    // since root's own supplementary groups could otherwise still open a file or folder to the
    // program.
    run_as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  // One folder a case, named after it, so cases can run side by side in several processes without
  // meeting each other's files.
  const fs::path dir = fs::path(::testing::TempDir()) / ("fault-" + std::string(c.name));
  // Takes the errors that are expected here, such as a `ro` folder that most cases do not have;
  // the overloads without it would throw.
  std::error_code ignored;
  // A run that was cut short may have left `ro` without write permission, and an ordinary user
  // cannot delete files from such a folder. The owner's rights come back first, or remove_all
  // would stop there and the case would start among old files.
  fs::permissions(dir / "ro", fs::perms::owner_all, ignored);
  fs::remove_all(dir, ignored);
  // Without an error code on purpose of the check: if the folder cannot be made, this throws and
  // the case fails here, rather than running its script in some other place.
  fs::create_directories(dir);
  // Sets the mode itself, so the umask does not narrow it as it does for a folder just created.
  // INSTALL_IN_D takes the write permission of others away again with `chmod 755 .`, because its
  // cases are about who may write the folders above the module.
  fs::permissions(dir, fs::perms::all);  // the unprivileged user reaches it too
  // The value needs its quotes, as it is several words; RunScript escapes them along with those of
  // the script.
  const std::string script = run_as.empty() ? c.script : "RUN_AS='" + run_as + "'; " + c.script;
  // RUN_AS is set in both cases, to nothing if need be, so a value from the tester's own
  // environment cannot slip in. The semicolon matters as well: RunScript joins its preparations to
  // the script with `&&`, and a script that starts with a background job, like TwoRunsToOneName,
  // would otherwise take the `cd` and the setting of T into the background with it, leaving its
  // second `$T` empty.
  const auto r = RunScript(dir, std::string(run_as.empty() ? "RUN_AS=; " : "") + script);
  // For most rows this is `dir` itself, as `folder` is "." unless the row says otherwise.
  const fs::path folder = dir / c.folder;
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  if (*c.kept) {
    // Compared within EXPECT_TRUE so that a failure prints the file's name alone; EXPECT_EQ would
    // print both contents, and a file that was overwritten can be a whole video.
    EXPECT_TRUE(Read(folder / c.kept) == kUsersFile) << c.kept << " was changed";
  }
  if (*c.made) {
    EXPECT_GT(fs::file_size(folder / c.made, ignored), 0u) << c.made;
  }
  // The program's temporaries start with a dot followed by the name of the target, which is what
  // the `grep` in SIGNAL_CASE waits for, so hidden names are the ones to count.
  int hidden = 0;
  for (const std::string& name : Entries(folder))
    if (name[0] == '.' && name.find(".t.mkv.") != 0) ++hidden;  // planted links aside
  EXPECT_LE(hidden, c.hidden_left) << "a temporary was left behind";
  // The same step as before the run, now for the `ro` folder this script may have made.
  fs::permissions(dir / "ro", fs::perms::owner_all, ignored);
  // The folder goes even when a check failed, so the output printed with the failure is what
  // remains to study; to look at the files themselves, hold this line back for a while. An error
  // here does not fail the case, and the next run clears the folder again before it starts.
  fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(RunFaults, Fault, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tatitati
