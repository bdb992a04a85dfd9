#!/usr/bin/env python3
"""Fails unless the shared library's dynamic symbol table exports exactly
the functions its header declares for export: Morvalen alone for the
library hosts load, the documented C API for the second one.

usage: check_exports.py LIBRARY HEADER EXPORT_MACRO
"""
import re
import subprocess
import sys


def defined_dynamic_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path],
                         check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def declared(header, macro):
    """Names of the functions the header declares with the export macro."""
    with open(header, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    names = set()
    for m in re.finditer(r"^\s*" + re.escape(macro) + r"\b([^;{]*?)\(", text, re.M):
        words = re.findall(r"[A-Za-z_][A-Za-z0-9_]*", m.group(1))
        if words:
            names.add(words[-1])
    return names


def main():
    path, header, macro = sys.argv[1:4]
    allowed = declared(header, macro)
    if not allowed:
        print(f"{header}: no function declared with {macro}")
        return 1
    symbols = defined_dynamic_symbols(path)
    if symbols != allowed:
        print(f"{path}: exports {sorted(symbols)}, expected {sorted(allowed)}")
        return 1
    print(f"{path}: exports exactly {sorted(symbols)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
