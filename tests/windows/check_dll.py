#!/usr/bin/env python3
"""Checks a DLL of the project (Morvalen.dll, MorvalenApi.dll) as a Windows
host and its user meet it: the export and import tables, the loader flags,
the version resource, and for 32-bit x86 the code of the entry points and
the absence of x87 arithmetic."""
import argparse
import os
import re
import struct
import subprocess
import sys

# Modules every Windows installation has; anything else would have to ship
# next to the DLL.
SYSTEM_DLL = re.compile(r"^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$",
                        re.IGNORECASE)

# x87 instructions that only manage the unit's state. Anything else starting
# with "f" computes, loads or stores in extended precision.
X87_CONTROL = {"fninit", "finit", "fnclex", "fclex", "fldcw", "fnstcw", "fstcw",
               "fnstsw", "fstsw", "fwait", "fxsave", "fxrstor", "fnstenv",
               "fldenv", "fnsave", "frstor"}


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True,
                          text=True).stdout


def export_names(headers):
    """Names in the export name table."""
    m = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)*)", headers)
    if not m:
        return []
    return [line.split("]", 1)[1].strip() for line in m.group(1).splitlines()]


def dll_characteristics(headers):
    m = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)\n((?:\t+[A-Z_]+\n)*)",
                  headers, re.MULTILINE)
    return int(m.group(1), 16), set(m.group(2).split())


def fixed_file_version(path):
    """(FileVersionMS, FileVersionLS) from the VS_FIXEDFILEINFO, or None."""
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    _sig, _struc, ms, ls = struct.unpack_from("<4I", data, at)
    return ms, ls


def disassembly(tool, path):
    """{function name: [mnemonics]} from the DLL's symbol table."""
    functions, current = {}, None
    for line in objdump(tool, "-d", "--no-show-raw-insn", path).splitlines():
        m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if m:
            current = functions.setdefault(m.group(1), [])
        elif current is not None and "\t" in line:
            fields = line.split("\t")[1].split()
            if fields:
                current.append((fields[0], " ".join(fields[1:])))
    return functions


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--machine", choices=["i386", "x86-64"], required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--export", action="append", required=True,
                    help="a function the DLL exports; all of them, and nothing else")
    ap.add_argument("--realigns", action="append", default=[],
                    help="an export that must realign the stack on 32-bit x86")
    ap.add_argument("dll")
    args = ap.parse_args()
    headers = objdump(args.objdump, "-p", args.dll)
    failures = []

    fmt = "pei-i386" if args.machine == "i386" else "pei-x86-64"
    if f"file format {fmt}" not in headers:
        failures.append(f"not a {fmt} image")

    exports = export_names(headers)
    if exports != sorted(args.export):
        failures.append(f"exports {exports}, expected exactly {sorted(args.export)}")
    module = os.path.basename(args.dll)
    if not re.search(r"^Name\s+[0-9a-f]+ " + re.escape(module) + "$", headers, re.MULTILINE):
        failures.append(f"the export directory does not name the module {module}")

    imports = re.findall(r"DLL Name: (\S+)", headers)
    foreign = [d for d in imports if not SYSTEM_DLL.match(d)]
    if not imports or foreign:
        failures.append(f"imports {imports}; not part of Windows: {foreign}")

    value, flags = dll_characteristics(headers)
    wanted = {"DYNAMIC_BASE", "NX_COMPAT"}
    if args.machine == "x86-64":
        wanted.add("HIGH_ENTROPY_VA")
    if not wanted <= flags:
        failures.append(f"DllCharacteristics {value:#06x} {sorted(flags)} "
                        f"lacks {sorted(wanted - flags)}")
    if ".reloc" not in headers:
        failures.append("no base relocations: DYNAMIC_BASE cannot take effect")

    major, minor, patch = (int(x) for x in args.version.split("."))
    version = fixed_file_version(args.dll)
    if version != ((major << 16) | minor, patch << 16):
        failures.append(f"version resource {version}, expected {args.version}")

    if args.machine == "i386":
        functions = disassembly(args.objdump, args.dll)
        # Hosts call with ESP aligned to 4 only; the entry point must
        # realign before any code that assumes 16.
        for name in args.realigns:
            entry = functions.get("_" + name)
            if entry is None:
                failures.append(f"no symbol _{name} to disassemble (stripped?)")
            elif not any(m == "and" and re.match(r"\$0xfffffff0,%esp$", ops)
                         for m, ops in entry[:8]):
                failures.append(f"{name} does not realign the stack on entry")
        x87 = sorted({f"{m} in {name}" for name, code in functions.items()
                      for m, _ in code
                      if m.startswith("f") and m not in X87_CONTROL})
        if x87:
            failures.append("x87 arithmetic: " + ", ".join(x87[:10]))

    print(f"exports {exports}; imports {imports}; "
          f"DllCharacteristics {value:#06x} {sorted(flags)}; "
          f"file version {version}")
    for f in failures:
        print(f"{args.dll}: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
