#!/usr/bin/env python3
"""Fails unless the shared library's dynamic symbol table exports Morvalen
and nothing else."""
import subprocess
import sys

ALLOWED = {"Morvalen"}


def defined_dynamic_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path],
                         check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main():
    path = sys.argv[1]
    symbols = defined_dynamic_symbols(path)
    if symbols != ALLOWED:
        print(f"{path}: exports {sorted(symbols)}, expected {sorted(ALLOWED)}")
        return 1
    print(f"{path}: exports exactly {sorted(symbols)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
