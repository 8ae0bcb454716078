#!/usr/bin/env python3
"""Copies the page, filling in the hash of its inline style sheet for the Content-Security-Policy.

    style_hash.py SOURCE TARGET [SITE_URL]

The policy allows styles only by hash, so the hash has to match the <style> element's text
exactly; computing it while the site is built keeps the two together. With SITE_URL (the address
the site is served from), the link previews' poster is given as an absolute address, as their
readers want it; without, beside the page.
"""
import base64
import hashlib
import re
import sys


def main() -> int:
    source, target = sys.argv[1], sys.argv[2]
    site_url = sys.argv[3] if len(sys.argv) > 3 else ""
    with open(source, encoding="utf-8") as f:
        page = f.read()
    styles = re.findall(r"<style>(.*?)</style>", page, re.S)
    if len(styles) != 1 or page.count("STYLE_HASH") != 1:
        print(f"{source}: expected one <style> element and one STYLE_HASH", file=sys.stderr)
        return 1
    digest = hashlib.sha256(styles[0].encode("utf-8")).digest()
    page = page.replace("STYLE_HASH", "'sha256-" + base64.b64encode(digest).decode("ascii") + "'")
    if site_url:
        poster = site_url.rstrip("/") + "/poster.png"
        page = page.replace('content="poster.png"', 'content="' + poster.replace('"', "%22") + '"')
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
