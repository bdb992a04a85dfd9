#!/usr/bin/env python3
"""Fails if a header is first read inside the AVX region of a source file:
between avx_begin.h's target switch and avx_end.h's, every file the
preprocessor enters must be one of the tracker's own region headers
(src/*_impl.h, src/lanes*.h, avx_end.h). A header read there for the first
time would be compiled for AVX, and an inline function or template of it
could then be picked by the baseline copy as well.

usage: check_isa_region.py SOURCE -- COMPILER [ARGUMENT...]

The compiler is run with -E on SOURCE; its line markers say which file each
line comes from and where a file is entered.
"""
import os
import re
import subprocess
import sys

MARKER = re.compile(r'^# (\d+) "(.*)"((?: \d)*)$')
BEGIN = re.compile(r'^#pragma (GCC target|clang attribute push)\b')
END = re.compile(r'^#pragma (GCC pop_options|clang attribute pop)\b')
REGION_HEADER = re.compile(r'(_impl\.h|lanes[a-z0-9_]*\.h|avx_end\.h|kernels\.h)$')


def main():
    if "--" not in sys.argv:
        print(__doc__)
        return 2
    split = sys.argv.index("--")
    source = sys.argv[1]
    command = sys.argv[split + 1:] + ["-E", source]
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    inside, regions, problems, current = False, 0, [], ""
    for line in text.splitlines():
        m = MARKER.match(line)
        if m:
            current = m.group(2)
            # Flag 1: the file is entered here.
            if inside and "1" in m.group(3).split() and \
                    not REGION_HEADER.search(os.path.basename(current)):
                problems.append(current)
            continue
        # The system's own headers switch targets too; the region is the
        # switch avx_begin.h makes, up to the one avx_end.h makes.
        if BEGIN.match(line) and current.endswith("avx_begin.h"):
            inside, regions = True, regions + 1
        elif END.match(line) and current.endswith("avx_end.h"):
            inside = False
    name = os.path.basename(source)
    if regions == 0:
        print(f"{name}: no AVX region found (was the target switch renamed?)")
        return 1
    for p in problems:
        print(f"{name}: {p} is first read inside the AVX region")
    if problems:
        return 1
    print(f"{name}: every header is read before the AVX region")
    return 0


if __name__ == "__main__":
    sys.exit(main())
