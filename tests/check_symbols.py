#!/usr/bin/env python3
"""Fails if the shared library imports anything that allocates, does input or
output, starts or synchronises threads, or keeps state, if it needs a runtime
library beyond the C library, or if one of its own object files carries
writable data.

usage: check_symbols.py READELF LIBRARY OBJECT...
"""
import re
import subprocess
import sys

# What the compiler and the C runtime start files bring along; harmless.
TOOLCHAIN = {
    "__cxa_finalize", "__gmon_start__", "_ITM_registerTMCloneTable",
    "_ITM_deregisterTMCloneTable",
    # Compilers may turn plain loops into these.
    "memcpy", "memmove", "memset", "memcmp",
    # Hardened toolchains add the stack protector.
    "__stack_chk_fail", "__stack_chk_guard",
    # What the C library found out about the CPU when the process started;
    # only read.
    "__x86_get_cpuid_feature_leaf",
}

FORBIDDEN = [
    ("allocation", re.compile(
        r"^(malloc|calloc|realloc|reallocarray|free|aligned_alloc|memalign|"
        r"posix_memalign|valloc|pvalloc|mmap|mmap64|munmap|mremap|brk|sbrk|"
        r"strdup|strndup|_Znw.*|_Zna.*|_Zdl.*|_Zda.*|__cxa_allocate_.*|"
        r"__cxa_throw|__cxa_free_.*)$")),
    ("input or output", re.compile(
        r"^(_IO_.*|.*printf.*|.*scanf.*|puts|putchar|putc|fputc|fputs|fwrite|"
        r"fread|fopen|fopen64|fdopen|freopen|fclose|fflush|fseek|ftell|fgets|"
        r"fgetc|getc|getchar|perror|syslog|open|open64|openat|creat|close|"
        r"read|write|pread|pwrite|readv|writev|lseek|ioctl|fcntl|stat|fstat|"
        r"lstat|getenv|secure_getenv|setenv|dlopen|dlsym|socket|send|recv|"
        r"stdin|stdout|stderr|"
        r"_ZSt4cout|_ZSt4cerr|_ZSt4clog|_ZNSo.*|_ZNSi.*|_ZNSt.*stream.*|"
        r"__cxa_demangle)$")),
    ("threads", re.compile(
        r"^(pthread_.*|thrd_.*|mtx_.*|cnd_.*|tss_.*|call_once|sem_.*|"
        r"__cxa_guard_.*|__tls_get_addr|__cxa_thread_atexit.*|"
        r"_ZNSt6thread.*|sched_yield|futex|syscall)$")),
    ("ends or reports from the host's process", re.compile(
        r"^(abort|exit|_exit|quick_exit|__assert_fail|raise|kill|signal|"
        r"sigaction|__cxa_pure_virtual|_ZSt9terminatev)$")),
    ("state kept across calls", re.compile(
        r"^(atexit|__cxa_atexit|on_exit|rand|srand|random|srandom|time|clock|"
        r"gettimeofday|clock_gettime)$")),
]

# Runtime libraries every Linux process already has.
SYSTEM_LIBRARIES = re.compile(r"^(libc\.so\.\d+|libm\.so\.\d+|ld-linux.*)$")


def readelf(tool, *args):
    return subprocess.run([tool, "-W", *args], check=True,
                          capture_output=True, text=True).stdout


def undefined_symbols(tool, path):
    names = set()
    for line in readelf(tool, "--dyn-syms", path).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[0].endswith(":") and fields[6] == "UND":
            names.add(fields[7].split("@")[0])
    return names


def needed_libraries(tool, path):
    return re.findall(r"\(NEEDED\).*\[(.*)\]", readelf(tool, "-d", path))


def writable_sections(tool, path):
    """(name, size) of every allocated, writable section that is not empty."""
    found = []
    for line in readelf(tool, "-S", path).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+"
                     r"([0-9a-f]+)\s+[0-9a-f]+\s+(\S+)", line)
        if not m:
            continue
        name, size, flags = m.group(1), int(m.group(2), 16), m.group(3)
        # Relocated once by the loader, read-only afterwards: not state.
        if name.startswith(".data.rel.ro"):
            continue
        if "W" in flags and "A" in flags and size:
            found.append((name, size))
    return found


def main():
    tool, library, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    problems = []
    for name in sorted(undefined_symbols(tool, library)):
        kind = next((k for k, rx in FORBIDDEN if rx.match(name)), None)
        if kind:
            problems.append(f"imports {name} ({kind})")
        elif name not in TOOLCHAIN:
            problems.append(f"imports {name}, which nothing in it should need")
    for lib in needed_libraries(tool, library):
        if not SYSTEM_LIBRARIES.match(lib):
            problems.append(f"needs {lib}, which a user would have to ship")
    if not objects:
        problems.append("no object files given to check for writable data")
    for obj in objects:
        for name, size in writable_sections(tool, obj):
            problems.append(f"{obj}: {size} bytes of writable data in {name}")
    for p in problems:
        print(f"{library}: {p}")
    if problems:
        return 1
    print(f"{library}: no allocation, I/O, threads or writable data of its "
          f"own ({len(objects)} object files checked)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
