#!/usr/bin/env python3
"""Copies the icons and emoji images the app uses out of unpacked npm packages.

Usage: vendor_assets.py <phosphor-core package dir> <twemoji svg package dir>
(each the "package" folder of an `npm pack` tarball). Reads icons.txt and the emoji
table below, writes assets/icons/{regular,fill}/ and assets/emoji/, and regenerates
assets/assets.qrc. Run by hand when the lists change; nothing runs at build time.
"""
import os, shutil, sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)

def emoji_list():
    with open(os.path.join(HERE, "emoji.txt"), encoding="utf-8") as f:
        out = []
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                out.extend(line.split()[1:])  # first token is the tab emoji
        return out

def asset_name(emoji):
    cps = [c for c in emoji if ord(c) not in (0xFE0E, 0xFE0F)]
    return "emoji_u" + "_".join("%x" % ord(c) for c in cps) + ".svg"

def twemoji_candidates(emoji):
    full = "-".join("%x" % ord(c) for c in emoji)
    bare = "-".join("%x" % ord(c) for c in emoji if ord(c) not in (0xFE0E, 0xFE0F))
    return [bare + ".svg", full + ".svg"]

def main():
    phosphor, twemoji = sys.argv[1], sys.argv[2]
    names = [n.strip() for n in open(os.path.join(HERE, "icons.txt")) if n.strip() and not n.startswith("#")]
    missing = []
    for weight, suffix in (("regular", ""), ("fill", "-fill")):
        dst = os.path.join(ASSETS, "icons", weight)
        os.makedirs(dst, exist_ok=True)
        for n in names:
            src = os.path.join(phosphor, "assets", weight, n + suffix + ".svg")
            if os.path.exists(src):
                shutil.copyfile(src, os.path.join(dst, n + ".svg"))
            elif weight == "regular":
                missing.append(n)
    edst = os.path.join(ASSETS, "emoji")
    os.makedirs(edst, exist_ok=True)
    seen = set()
    for e in emoji_list():
        name = asset_name(e)
        if name in seen:
            continue
        seen.add(name)
        for cand in twemoji_candidates(e):
            src = os.path.join(twemoji, cand)
            if os.path.exists(src):
                shutil.copyfile(src, os.path.join(edst, name))
                break
        else:
            missing.append(e)
    files = []
    for sub in ("icons/regular", "icons/fill", "emoji", "patterns"):
        for f in sorted(os.listdir(os.path.join(ASSETS, sub))):
            if f.endswith(".svg"):
                files.append(sub + "/" + f)
    with open(os.path.join(ASSETS, "assets.qrc"), "w") as q:
        q.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/teamlume">\n')
        for f in sorted(os.listdir(os.path.join(ASSETS, "fonts"))):
            if f.endswith(".ttf"):
                q.write('  <file compress="0">fonts/%s</file>\n' % f)
        for f in files:
            q.write("  <file>%s</file>\n" % f)
        q.write("</qresource>\n</RCC>\n")
    if missing:
        print("missing:", " ".join(missing))

main()
