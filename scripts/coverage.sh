#!/usr/bin/env bash
# Line coverage of src/ under the native test suite: builds the `coverage`
# preset (GCC with --coverage, -O0), runs its tests, and reports every line
# of src/ that some compiled copy has code for, executed or not. A line
# counts as executed when any object that compiles it (the library, the test
# programs' own copies of the tracker, the portable build) ran it.
#
# Needs: cmake (3.25+), ninja, gcc and g++ with the gcov of the same version,
# and python3. JOBS sets the parallelism (default: the number of cores).
# Prints a summary per file, then each line no test executed.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in cmake ninja gcc g++ gcov python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "coverage: $tool is missing (apt-get install cmake ninja-build gcc g++ python3)" >&2
        exit 1
    fi
done

jobs="${JOBS:-$(nproc)}"
build=build-coverage

cmake --preset coverage >/dev/null
# Counts from an earlier run would add up with this one's, and the test
# listing the build runs would meet counts of objects since rebuilt.
[[ -d "$build" ]] && find "$build" -name '*.gcda' -delete
cmake --build --preset coverage -j "$jobs" | tail -n 1
find "$build" -name '*.gcda' -delete
if ! ctest --preset coverage -j "$jobs" >"$build/ctest.log" 2>&1; then
    tail -n 60 "$build/ctest.log"
    echo "coverage: tests failed (all of it in $build/ctest.log)" >&2
    exit 1
fi
grep -E '^[0-9]+% tests passed' "$build/ctest.log"

python3 - "$build" "$PWD/src" <<'PY'
import json, os, subprocess, sys

build, src = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
executed, lines = {}, {}
for root, _, files in os.walk(build):
    for name in files:
        if not name.endswith('.gcda'):
            continue
        data = os.path.join(root, name)
        out = subprocess.run(['gcov', '--stdout', '--json-format', '--object-directory', root, data],
                             capture_output=True, text=True, check=True, cwd=build).stdout
        for f in json.loads(out)['files']:
            path = os.path.realpath(os.path.join(build, f['file']))
            if not path.startswith(src + os.sep):
                continue
            for l in f['lines']:
                lines.setdefault(path, set()).add(l['line_number'])
                if l['count'] > 0:
                    executed.setdefault(path, set()).add(l['line_number'])

total = run = 0
missed = []
print('\nline coverage of src/ (lines with code in some compiled copy):')
for path in sorted(lines):
    have, ran = lines[path], executed.get(path, set())
    total += len(have)
    run += len(ran)
    rel = os.path.relpath(path, os.path.dirname(src))
    print(f'  {rel:28} {len(ran):5} of {len(have):5}')
    text = open(path).read().split('\n')
    missed += [f'  {rel}:{n}: {text[n - 1].strip()}' for n in sorted(have - ran)]
print(f'  {"total":28} {run:5} of {total:5} lines, {100.0 * run / max(total, 1):.2f}%')
untouched = sorted(f for f in os.listdir(src)
                   if f.endswith(('.cpp', '.h')) and os.path.join(src, f) not in lines)
if untouched:
    print('not compiled into any object of this build, or without code of its own: '
          + ', '.join('src/' + f for f in untouched))
print('lines no test executed:' if missed else 'every line executed')
print('\n'.join(missed))
PY
