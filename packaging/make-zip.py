#!/usr/bin/env python3
"""Writes a zip archive that depends on nothing but the files' contents:
entries in sorted order, every entry with the same fixed time and
permissions, no extra fields.

    make-zip.py ARCHIVE EPOCH DIRECTORY

stores DIRECTORY's files under DIRECTORY's own name, time-stamped EPOCH
(seconds since 1970, UTC; zip cannot hold times before 1980)."""
import os
import sys
import time
import zipfile


def main():
    archive, epoch, top = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    base = os.path.dirname(os.path.abspath(top))
    names = []
    for root, _dirs, files in os.walk(top):
        names += [os.path.relpath(os.path.join(root, f), base) for f in files]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(n.replace(os.sep, "/") for n in names):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            with open(os.path.join(base, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
