#!/usr/bin/env python3
"""Types the README's recipes as a reader would, in scratch directories laid
out as the README says, and checks what the programs print.

Usage:
  readme_test.py --source-dir DIR --work-dir DIR host --library FILE
  readme_test.py ... host-exe --compiler TRIPLE-gcc --library Morvalen.dll
  readme_test.py ... linking --build-dir DIR [--cmake CMAKE]
  readme_test.py ... sample-host --host ZIGZAG_HOST
  readme_test.py ... js --package-dir BUILD-WASM/js

host      host.c and its build line for Linux, beside a copy of the library
host-exe  host.c and the build line naming COMPILER, run as host.exe beside
          the DLL (under Wine on Linux)
linking   install, the pkg-config recipe, and the find_package project,
          from docs/building.md, to which README.md points
sample-host  the sample host's examples, the same in README.md and in
          docs/sample-host.md
js        the JavaScript files, each named on its first line, in the
          project the block beside them makes, with the package npm packs;
          each prints what its console.log lines' comments say

Exit status 77 means skipped (pkg-config missing outside CI).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

WORKED = "9 10.5 12 10 8 10.5 13"


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


def blocks(path):
    """(language, text) of every fenced code block of a Markdown file."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return re.findall(r"^```(\w*)\n(.*?)^```$", text, re.MULTILINE | re.DOTALL)


def block(path, language, needle):
    """The one block of that language that holds needle."""
    found = [b for lang, b in blocks(path) if lang == language and needle in b]
    if len(found) != 1:
        fail(f"{path}: expected one ```{language} block holding {needle!r}, "
             f"found {len(found)}")
    return found[0]


def version(source_dir):
    with open(os.path.join(source_dir, "include", "morvalen.h")) as f:
        parts = dict(re.findall(r"^#define MORVALEN_VERSION_(MAJOR|MINOR|PATCH) "
                                r"(\d+)$", f.read(), re.MULTILINE))
    return f"{parts['MAJOR']}.{parts['MINOR']}.{parts['PATCH']}"


def scratch(work_dir, name):
    path = os.path.join(work_dir, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def sh(script, cwd, env=None):
    """Runs lines as a reader pastes them into a shell; stdout on success."""
    print(f"$ (in {cwd})\n{script.rstrip()}")
    p = subprocess.run(["sh", "-e", "-c", script], cwd=cwd, env=env,
                       capture_output=True, text=True)
    shown = p.stdout.splitlines(keepends=True)
    sys.stdout.write("".join(shown[:12]) + ("...\n" if len(shown) > 12 else ""))
    sys.stdout.write(p.stderr)
    if p.returncode != 0:
        fail(f"exit status {p.returncode}")
    return p.stdout


def last_line(out):
    lines = out.splitlines()
    return lines[-1].rstrip("\r") if lines else ""


def expect(out, wanted):
    if last_line(out) != wanted:
        fail(f"printed {last_line(out)!r}, expected {wanted!r}")


def host_source(readme):
    return block(readme, "c", "int main")


def host_line(readme, compiler):
    lines = [line for line in block(readme, "sh", "host.c").splitlines()
             if line.split(" ", 1)[0] == compiler]
    if len(lines) != 1:
        fail(f"{readme}: expected one line building host.c with {compiler}")
    return lines[0]


def project_root(args, name):
    """A scratch directory standing for the project root: host.c and the
    header where the README's lines look for them."""
    root = scratch(args.work_dir, name)
    with open(os.path.join(root, "host.c"), "w") as f:
        f.write(host_source(args.readme))
    os.makedirs(os.path.join(root, "include"))
    shutil.copy(os.path.join(args.source_dir, "include", "morvalen.h"),
                os.path.join(root, "include"))
    return root


def run_host(args, compiler, scratch, program, library_name):
    """The README's build line for this compiler, run where the README says:
    the program goes into the folder the line names, beside the library."""
    line = host_line(args.readme, compiler)
    root = project_root(args, scratch)
    out_dir = re.search(r"-o (\S+)/" + re.escape(program) + r"\b", line)
    if not out_dir:
        fail(f"no output folder in {line!r}")
    os.makedirs(os.path.join(root, out_dir.group(1)))
    shutil.copy(args.library, os.path.join(root, out_dir.group(1), library_name))
    expect(sh(line, root), WORKED)


def test_host(args):
    # The built library, where the first command leaves it: build/.
    run_host(args, "cc", "host", "host", "libMorvalen.so")


def test_host_exe(args):
    # host.exe goes beside Morvalen.dll, in the folder the line names, which
    # a fresh tree has only after the line before it has built that preset.
    lines = block(args.readme, "sh", "host.c").splitlines()
    line = host_line(args.readme, args.compiler)
    folder = re.search(r"-o build-(\S+)/host\.exe", line)
    before = lines[lines.index(line) - 1] if lines.index(line) else ""
    if not folder or f"cmake --build --preset {folder.group(1)}" not in before:
        fail(f"the line before {line!r} does not build the preset it writes into")
    run_host(args, args.compiler, "host-exe", "host.exe", "Morvalen.dll")


def test_linking(args):
    if shutil.which("pkg-config") is None:
        if os.environ.get("CI"):
            fail("pkg-config is missing")
        print("skipped: pkg-config is missing (install: sudo apt-get install pkg-config)")
        sys.exit(77)
    wanted = f"Morvalen {version(args.source_dir)}: {WORKED}"
    root = scratch(args.work_dir, "linking")
    home = os.path.join(root, "home")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items()
           if k not in ("PKG_CONFIG_PATH", "CMAKE_PREFIX_PATH", "LD_LIBRARY_PATH")}
    env["HOME"] = home
    if args.cmake:
        env["PATH"] = os.path.dirname(args.cmake) + os.pathsep + env.get("PATH", "")
    # The project root: the build the first command made, and the sources.
    tree = os.path.join(root, "morvalen")
    os.makedirs(os.path.join(tree, "tests", "consumer"))
    os.symlink(os.path.abspath(args.build_dir), os.path.join(tree, "build"))
    shutil.copy(os.path.join(args.source_dir, "tests", "consumer", "worked_example.c"),
                os.path.join(tree, "tests", "consumer"))
    guide = os.path.join(args.source_dir, "docs", "building.md")
    sh(block(guide, "sh", "cmake --install"), tree, env)
    expect(sh(block(guide, "sh", "pkg-config --cflags"), tree, env), wanted)
    # A project of its own: the README's CMakeLists.txt and the same program.
    project = os.path.join(root, "my_tool")
    os.makedirs(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write(block(guide, "cmake", "find_package(Morvalen"))
    shutil.copy(os.path.join(tree, "my_tool.c"), project)
    expect(sh(block(guide, "sh", "CMAKE_PREFIX_PATH"), project, env), wanted)


def commands(path):
    """The first block that runs the sample host alone: its examples."""
    for lang, text in blocks(path):
        lines = text.splitlines()
        if lang == "sh" and all(l.startswith("./build/zigzag_host ") for l in lines):
            return [line.split("#", 1)[0].rstrip() for line in lines]
    fail(f"{path}: no block of sample host examples")


def test_sample_host(args):
    readme = commands(args.readme)
    guide = commands(os.path.join(args.source_dir, "docs", "sample-host.md"))
    if readme != guide:
        fail(f"README.md and docs/sample-host.md give different examples:\n"
             f"{readme}\n{guide}")
    # The project root after the first command: the build and the data.
    root = scratch(args.work_dir, "sample-host")
    os.symlink(os.path.dirname(os.path.abspath(args.host)), os.path.join(root, "build"))
    os.symlink(os.path.join(args.source_dir, "examples"), os.path.join(root, "examples"))
    for line in readme:
        out = sh(line, root)
        written = re.search(r"> (\S+)$", line)
        if written:
            with open(os.path.join(root, written.group(1))) as f:
                out = f.read()
        if len(out.splitlines()) < 2:
            fail(f"{line!r} printed too little:\n{out}")


def test_js(args):
    """The README's npm lines in a project root holding build-wasm/js, and
    the JavaScript files where they run, as a reader saves them."""
    if shutil.which("node") is None or shutil.which("npm") is None:
        fail("node or npm is missing")
    sources = [b for lang, b in blocks(args.readme) if lang == "js"]
    if not sources:
        fail("README.md has no ```js block")
    lines = block(args.readme, "sh", "npm init")
    root = scratch(args.work_dir, "js")
    shutil.copytree(args.package_dir, os.path.join(root, "build-wasm", "js"),
                    ignore=shutil.ignore_patterns("*.tgz"))
    # The project the lines make, and where they cd to: the files go there.
    project = re.search(r"\bmkdir (?:-p )?(\S+) && cd \1 ", lines)
    if not project:
        fail(f"no project folder in {lines!r}")
    project = os.path.join(root, project.group(1))
    os.makedirs(project)
    runs = {}
    for source in sources:
        named = re.match(r"// (\S+\.[cm]?js)\b", source)
        if not named:
            fail(f"a ```js block does not name its file on its first line:\n{source}")
        with open(os.path.join(project, named.group(1)), "w") as f:
            f.write(source)
        runs[named.group(1)] = re.findall(r"console\.log\(.*\);\s*// (.*)$", source, re.M)
        if not runs[named.group(1)]:
            fail(f"{named.group(1)} says nothing of what it prints")
    for name in runs:
        if not re.search(r"^node .*\b" + re.escape(name) + r"\b", lines, re.M):
            fail(f"the npm lines do not run {name}")
    # No audit or update check: they would ask the registry for nothing the
    # recipe needs.
    env = dict(os.environ, npm_config_audit="false", npm_config_fund="false",
               npm_config_update_notifier="false")
    printed = sh(lines, root, env).splitlines()
    wanted = [line for name in runs for line in runs[name]]
    if printed[-len(wanted):] != wanted:
        fail(f"printed {printed!r}, expected {wanted!r} last")
    with open(os.path.join(project, "package.json")) as f:
        if '"type": "module"' in f.read():
            fail("the project is an ES module project: the .js files would not be tried as typed")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    sub = ap.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("host")
    p.add_argument("--library", required=True)
    p = sub.add_parser("host-exe")
    p.add_argument("--compiler", required=True)
    p.add_argument("--library", required=True)
    p = sub.add_parser("linking")
    p.add_argument("--build-dir", required=True)
    p.add_argument("--cmake")
    p = sub.add_parser("sample-host")
    p.add_argument("--host", required=True)
    p = sub.add_parser("js")
    p.add_argument("--package-dir", required=True)
    args = ap.parse_args()
    args.source_dir = os.path.abspath(args.source_dir)
    args.work_dir = os.path.abspath(args.work_dir)
    args.readme = os.path.join(args.source_dir, "README.md")
    {"host": test_host, "host-exe": test_host_exe, "linking": test_linking,
     "sample-host": test_sample_host, "js": test_js}[args.mode](args)
    print("passed")


if __name__ == "__main__":
    main()
