#!/usr/bin/env python3
"""Runs the page's link step and fails it when an Asyncify list names nothing in the module.

    asyncify_link.py NODE_PATH=DIRS COMMAND...

Asyncify instruments only the functions its list names (web/CMakeLists.txt). A name on it that
matches no function (a class renamed, a function moved) only draws a warning from Binaryen, and
the page then breaks the first time it waits inside that function; failing the build here says
which name to change. NODE_PATH, when not empty, is set for the command (Debian's Emscripten
finds its JavaScript parser through it).
"""
import os
import subprocess
import sys


def main() -> int:
    node_path, command = sys.argv[1].removeprefix("NODE_PATH="), sys.argv[2:]
    env = dict(os.environ)
    if node_path:
        env["NODE_PATH"] = node_path
    done = subprocess.run(command, env=env, stderr=subprocess.PIPE, text=True)
    sys.stderr.write(done.stderr)
    if done.returncode != 0:
        return done.returncode
    stale = [line for line in done.stderr.splitlines() if "Asyncify onlylist contained" in line]
    if stale:
        print(
            "the page's link: Asyncify's list (TATITATI_WAIT_PATH in web/CMakeLists.txt) names "
            "what the module does not have; change the name:",
            file=sys.stderr,
        )
        for line in stale:
            print("  " + line, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
