#!/usr/bin/env bash
# One check of the installed program (tests/install/install.cmake):
#
#   check.sh play|record|modules|man|desktop|deb BUILD_DIR DESTDIR SOURCE_DIR
#
# installs BUILD_DIR under DESTDIR with the prefix /usr, then checks one thing there. Exit code
# 77 (skipped) when a tool it needs is missing.
set -euo pipefail
check=$1 build=$2 dest=$3 source=$4

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null || skip "no $1 here; scripts/install-deps test installs it ($2)"
}

rm -rf "$dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
program=$dest/usr/bin/tatitati
module=$dest/usr/lib/tatitati/tatitati-encoder.so
[[ -x $program && -f $module ]] || fail "the program or its module is not installed under $dest"

case "$check" in
  play)
    # Headless, from the installed tree, in a folder that is not the build tree.
    (cd "$dest" && "$program" --headless --to 2) || fail "the installed program did not play"
    ;;
  record)
    # The module the installed program opens must be the installed one, ../lib/tatitati/
    # relative to the program. It is loaded from its descriptor (/proc/self/fd/N), so the
    # kernel's map of the process says which file is mapped: read while the recording waits on
    # a pipe that is never read.
    video=$dest/two-seconds.mp4
    (cd "$dest" && "$program" --quiet --record "$video" --to 2) ||
      fail "the installed program did not record $video"
    [[ -s $video ]] || fail "no video written"
    pipe=$dest/unread.mkv
    rm -f "$pipe"
    mkfifo "$pipe"
    (cd "$dest" && exec "$program" --quiet --record "$pipe" --to 60 2>/dev/null) &
    running=$!
    exec 3<"$pipe"
    opened=
    for _ in $(seq 400); do
      opened=$(grep -o '/[^ ]*tatitati-encoder.so$' "/proc/$running/maps" 2>/dev/null | sort -u) || true
      [[ -n $opened ]] && break
      sleep 0.05
    done
    kill -TERM "$running" 2>/dev/null || true
    wait "$running" || true
    exec 3<&-
    rm -f "$pipe"
    [[ $opened == "$module" ]] ||
      fail "the installed program did not open the installed module $module, but: ${opened:-none}"
    ;;
  modules)
    # A module the installed program cannot trust or use is refused with one line naming it,
    # and no other module is tried in its place (the build tree's is never opened).
    folder=$dest/usr/lib/tatitati
    whole=$dest/whole.so
    cp "$module" "$whole"
    refused() { # what, expected words
      local out status=0
      out=$(cd "$dest" && "$program" --quiet --record "$dest/m.mp4" --to 1 --force 2>&1) || status=$?
      [[ $status == 1 ]] || fail "$1: exit $status, not 1: $out"
      [[ $out == *"$2"* ]] || fail "$1: says '$out', not '$2'"
      [[ $(wc -l <<<"$out") == 1 ]] || fail "$1: more than one line: $out"
      [[ ! -e $dest/m.mp4 ]] || fail "$1: a recording was made"
    }
    head -c "$(($(stat -c %s "$whole") / 2))" "$whole" >"$module"
    refused "a module cut short" "tatitati-encoder.so is damaged: it is"
    head -c 64 /dev/zero >"$module"
    refused "a module that is no ELF file" "tatitati-encoder.so is damaged: it is not"
    cp "$whole" "$module"
    chmod o+w "$folder"
    refused "a folder anyone may write" "$folder may be written by other users"
    chmod o-w "$folder"
    chmod g+w,o+w "$module"
    refused "a module anyone may write" "$module may be written by other users"
    chmod go-w "$module"
    if [[ $(id -u) == 0 ]]; then
      chown 65534 "$module"
      refused "a module of another user" "belongs to another user (uid 65534)"
      chown 0 "$module"
    fi
    rm "$module"
    refused "a missing module" "$module: No such file or directory"
    # A copy of the program alone in a folder outside the build tree looks beside itself for
    # nothing.
    alone=$(mktemp -d)
    trap 'rm -rf "$alone"' EXIT
    cp "$whole" "$alone/tatitati-encoder.so"
    cp "$program" "$alone/tatitati"
    out=$(cd "$alone" && ./tatitati --quiet --record m.mp4 --to 1 2>&1) &&
      fail "a program copied alone loaded the module beside it"
    [[ $out == *"lib/tatitati/tatitati-encoder.so: No such file"* ]] ||
      fail "a program copied alone says: $out"
    cp "$whole" "$module"
    ;;
  man)
    need man man-db
    page=$dest/usr/share/man/man6/tatitati.6
    [[ -f $page ]] || fail "no manual page at $page"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "the manual page has warnings: $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    # Every option of --help is in the page, and the exit codes and keys.
    for option in $("$program" --help | grep -o '^  --[a-z-]*'); do
      grep -q -- "$option" <<<"$text" || fail "the manual page leaves out $option"
    done
    for word in "EXIT STATUS" "KEYS" "Space" "Esc" "F11" "Alt+Enter" "EXAMPLES" "greets+5"; do
      grep -q -- "$word" <<<"$text" || fail "the manual page has no '$word'"
    done
    # The note after the keys is a paragraph of its own, not part of the last key's entry.
    grep -Eq -- "Esc, q.*A +move" <<<"$text" && fail "the note on moves is glued to the Esc entry"
    grep -Eq -- "^       A +move +shows" <<<"$text" || fail "the note on moves is not a paragraph"
    ;;
  desktop)
    need desktop-file-validate desktop-file-utils
    entry=$dest/usr/share/applications/tatitati.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate finds faults in $entry"
    for size in 16 32 48 64 128 256; do
      icon=$dest/usr/share/icons/hicolor/${size}x${size}/apps/tatitati.png
      [[ -f $icon ]] || fail "no icon at $icon"
    done
    ;;
  deb)
    need dpkg-deb dpkg
    # The package that `make deb` made of this source tree, if there is one: it is built on its
    # own (a clean build of its own), so this test does not build it.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    deb=$source/build/tatitati_${version}_$(dpkg --print-architecture).deb
    [[ -f $deb ]] || skip "no $deb here; make deb builds it"
    # The package's files are the install tree's, with Debian's own documents and the manual
    # page compressed.
    expected=$(cd "$dest" && find usr -type f | sed 's#share/man/man6/tatitati.6$#&.gz#' | sort)
    actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./##' |
      grep -v '^usr/share/doc/tatitati/\(copyright\|changelog.gz\)$' | sort)
    diff <(echo "$expected") <(echo "$actual") || fail "the package's files differ from the install tree's"
    # Its copyright file carries the project's licence, the MIT licence (Debian's "Expat").
    copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tatitati/copyright)
    grep -q '^License: Expat$' <<<"$copyright" || fail "the package's copyright names no licence"
    grep -q 'Permission is hereby granted' <<<"$copyright" || fail "the package's copyright has not the licence's text"
    ;;
  *) fail "no check '$check'" ;;
esac
echo "install_$check: passed"
