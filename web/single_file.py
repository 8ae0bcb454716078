#!/usr/bin/env python3
"""Writes the page as one file that plays offline, opened from the file system.

    single_file.py SITE_DIR START_SCRIPT OUTPUT

The site's index.html with its scripts inline: first START_SCRIPT (web/offline.js), which hands
the module to Emscripten's start (Module.instantiateWasm) from a deflate-compressed copy in the
page itself (in base 85), unpacked by the browser's DecompressionStream, so that nothing is
fetched; then each script the page loads (tatitati.js). The page's Content-Security-Policy is
kept, with its scripts allowed by their hashes alone (no 'self', no eval; a script the page has
inline keeps the hash it has) and nothing to connect to. The same site always gives the same bytes.
"""
import base64
import hashlib
import os
import re
import sys
import zlib

PACKED_MODULE = "PACKED_MODULE"
# The packed module is written in base 85, five characters for four bytes (base64 takes six
# for four and a half): the printable ASCII characters but for the three that could change how
# the script around it is read (' ends its string, \ escapes, < may begin "</script" or
# "<!--"), the first 85 of them in order. offline.js reads it with the same alphabet.
ALPHABET = "".join(c for c in map(chr, range(33, 127)) if c not in "'\\<")[:85]


def base85(data: bytes) -> str:
    """`data` in base 85 (ALPHABET), each four bytes, big-endian, as five digits, the most
    significant first; the last group is padded with zero bytes, and the text says the length."""
    padded = data + bytes(-len(data) % 4)
    digits = []
    for i in range(0, len(padded), 4):
        n = int.from_bytes(padded[i : i + 4], "big")
        group = []
        for _ in range(5):
            n, d = divmod(n, 85)
            group.append(ALPHABET[d])
        digits.extend(reversed(group))
    return f"{len(data)}:" + "".join(digits)


def script_hash(text: str) -> str:
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def inline_safe(name: str, text: str) -> str:
    # Inside <script>, only "</script" and "<!--" change how the rest is read.
    lowered = text.lower()
    if "</script" in lowered or "<!--" in lowered:
        raise ValueError(f"{name} holds </script or <!--, which cannot stand inline")
    return text


def main() -> int:
    site, start_path, output = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        page = f.read()
    with open(start_path, encoding="utf-8") as f:
        start = f.read()
    with open(os.path.join(site, "tatitati.wasm"), "rb") as f:
        module = f.read()

    # Raw deflate (what DecompressionStream("deflate-raw") reads), at the highest level.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    packed = packer.compress(module) + packer.flush()
    if ALPHABET not in start:
        print(f"{start_path}: expected the base-85 alphabet {ALPHABET}", file=sys.stderr)
        return 1
    if start.count(PACKED_MODULE) != 1:
        print(f"{start_path}: expected one {PACKED_MODULE}", file=sys.stderr)
        return 1
    start = start.replace(PACKED_MODULE, base85(packed))

    scripts = [inline_safe(start_path, start)]

    def inline(match: re.Match) -> str:
        name = match.group(1)
        with open(os.path.join(site, name), encoding="utf-8") as f:
            scripts.append(inline_safe(name, f.read()))
        return "<script>" + scripts[-1] + "</script>"

    loads = re.compile(r'<script src="([^"/]+)"></script>')
    if not loads.search(page):
        print(f"{site}/index.html: no <script src=...> to put inline", file=sys.stderr)
        return 1
    first = loads.search(page).start()
    page = page[:first] + "<script>" + scripts[0] + "</script>" + loads.sub(inline, page[first:])

    policy = re.search(r'(<meta http-equiv="Content-Security-Policy" content=")([^"]*)(")', page)
    if not policy:
        print(f"{site}/index.html: no Content-Security-Policy", file=sys.stderr)
        return 1
    directives = [d.strip() for d in policy.group(2).split(";") if d.strip()]
    kept = [d for d in directives if d.split()[0] not in ("script-src", "connect-src")]
    # Scripts the page has inline already stay allowed by the hashes it gives them.
    own = next((d.split()[1:] for d in directives if d.split()[0] == "script-src"), [])
    hashes = [t for t in own if re.match(r"'sha(256|384|512)-", t)]
    allowed = " ".join(hashes + [script_hash(s) for s in scripts])
    kept.insert(1, f"script-src {allowed} 'wasm-unsafe-eval'")
    page = page[: policy.start(2)] + "; ".join(kept) + page[policy.end(2) :]

    with open(output + ".part", "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(output + ".part", output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
