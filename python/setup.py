"""Builds the package: the library's sources are compiled by CMake, with the
library's own compile rules, into one shared library that goes into the
package beside its Python code. The version is read from the public header.

Install from the repository's top folder, with the tools the system already
has (no package index is needed):

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation ./python
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HEADER = os.path.join(ROOT, "include", "morvalen.h")
NATIVE_NAMES = ("_morvalen.so", "_morvalen.dylib", "_morvalen.dll")


def fail(message):
    """Stops the build with one line that says what to do."""
    sys.exit("error: morvalen: " + message)


def header_version():
    try:
        with open(HEADER, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        fail(f"{HEADER} is missing; build from a full source tree "
             "(the package is built from the library's own sources)")
    parts = []
    for part in ("MAJOR", "MINOR", "PATCH"):
        m = re.search(rf"^#define MORVALEN_VERSION_{part} +(\d+)\s*$", text, re.M)
        if not m:
            fail(f"no MORVALEN_VERSION_{part} in {HEADER}")
        parts.append(m.group(1))
    return ".".join(parts)


def check_tools():
    """Everything the build needs, checked before pip looks for any of it
    elsewhere, so that what is missing is named."""
    try:
        import numpy  # noqa: F401
    except ImportError:
        fail("numpy is missing; install it (Debian: apt-get install "
             "python3-numpy) and make the venv with --system-site-packages")
    try:
        import wheel  # noqa: F401
    except ImportError:
        fail("the wheel package is missing; install it (Debian: apt-get "
             "install python3-wheel)")
    if not shutil.which("cmake"):
        fail("CMake is missing; install it (Debian: apt-get install cmake)")
    cxx = shlex.split(os.environ.get("CXX", ""))
    candidates = cxx[:1] or ["c++", "g++", "clang++", "cl"]
    if not any(shutil.which(c) for c in candidates):
        fail("no C++ compiler found" + (f" (CXX={cxx[0]})" if cxx else "") +
             "; install one (Debian: apt-get install g++)")


class build_native(build_py):
    """Copies the Python files, then builds the shared library into the
    package and writes the version module beside it."""

    def run(self):
        super().run()
        if self.dry_run:
            return
        package = os.path.join(self.build_lib, "morvalen")
        build = os.path.join(
            os.path.abspath(self.get_finalized_command("build").build_temp),
            "cmake")
        configure = ["cmake", "-S", HERE, "-B", build,
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=" + os.path.abspath(package),
                     "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + os.path.abspath(package)]
        if shutil.which("ninja") and not os.path.exists(
                os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        jobs = str(min(os.cpu_count() or 1, 8))
        for command in (configure,
                        ["cmake", "--build", build, "--config", "Release",
                         "-j", jobs]):
            self.announce(" ".join(command), level=2)
            done = subprocess.run(command, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
            if done.returncode != 0:
                sys.stderr.write(done.stdout)
                fail("building the native library failed (CMake's output "
                     "is above)")
        if not any(os.path.exists(os.path.join(package, n)) for n in NATIVE_NAMES):
            fail("CMake built no " + " or ".join(NATIVE_NAMES) + " in " + package)
        with open(os.path.join(package, "_version.py"), "w", encoding="utf-8") as f:
            f.write("# Written by the build from include/morvalen.h.\n"
                    f'__version__ = "{VERSION}"\n')


class NativeDistribution(Distribution):
    """Installed where platform-bound files go, though it has no Python
    extension."""

    def has_ext_modules(self):
        return True


commands = {"build_py": build_native}
try:
    from wheel.bdist_wheel import bdist_wheel

    class bdist_native(bdist_wheel):
        """The wheel holds a native library but no Python extension: it is
        bound to the platform, not to one Python version or ABI."""

        def get_tag(self):
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = bdist_native
except ImportError:
    pass  # check_tools() names the missing package

check_tools()
VERSION = header_version()

setup(
    version=VERSION,
    packages=["morvalen"],
    cmdclass=commands,
    distclass=NativeDistribution,
    zip_safe=False,
)
