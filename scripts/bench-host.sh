#!/usr/bin/env bash
# Times the sample host reading and writing a large file: wall time and peak
# memory of whole runs, the median of several, pinned to one core. Given
# several host programs (say one built from an older commit), it runs them
# alternately on the same file, so they meet the same machine.
#
#   scripts/bench-host.sh [-n ROWS] [-r RUNS] [-c CORE] [HOST...]
#
# HOST defaults to build/zigzag_host. The input is minute bars with a date,
# open, high, low and close, written once into build-bench-host/.
set -euo pipefail
cd "$(dirname "$0")/.."

rows=5000000 runs=5 core=13
while getopts "n:r:c:" opt; do
    case $opt in
        n) rows=$OPTARG ;;
        r) runs=$OPTARG ;;
        c) core=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
hosts=("$@")
(( ${#hosts[@]} )) || hosts=(build/zigzag_host)
for h in "${hosts[@]}"; do
    [[ -x $h ]] || { echo "bench-host: $h is not a program" >&2; exit 2; }
done
command -v /usr/bin/time >/dev/null || { echo "bench-host: needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

dir=build-bench-host
mkdir -p "$dir"
input=$dir/rows-$rows.csv
if [[ ! -s $input ]]; then
    python3 - "$rows" >"$input.tmp" <<'PY'
import datetime, random, sys
rng = random.Random(5)
t, step = datetime.datetime(2000, 1, 3), datetime.timedelta(minutes=1)
price, out = 100.0, sys.stdout
out.write("date,open,high,low,close\n")
chunk = []
for _ in range(int(sys.argv[1])):
    o = price
    price = max(1.0, price * (1 + rng.gauss(0, 0.0005)))
    h = max(o, price) * (1 + abs(rng.gauss(0, 0.0003)))
    l = min(o, price) * (1 - abs(rng.gauss(0, 0.0003)))
    chunk.append(f"{t:%Y-%m-%d %H:%M},{o:.2f},{h:.2f},{l:.2f},{price:.2f}\n")
    t += step
    if len(chunk) == 100000:
        out.write("".join(chunk))
        chunk = []
out.write("".join(chunk))
PY
    mv "$input.tmp" "$input"
fi

# Every mode states its amount, so no run spends time choosing one.
modes=("csv:" "pivots:--pivots" "svg:--svg $dir/chart.svg")
declare -A seconds kbytes
for ((r = 0; r < runs; ++r)); do
    for mode in "${modes[@]}"; do
        for h in "${hosts[@]}"; do
            # shellcheck disable=SC2086
            /usr/bin/time -f "%e %M" -o "$dir/time.txt" taskset -c "$core" \
                "$h" "$input" --ticks 700 --tick-value 0.01 ${mode#*:} >/dev/null 2>"$dir/stderr.txt" ||
                { cat "$dir/stderr.txt" >&2; exit 1; }
            read -r s k <"$dir/time.txt"
            seconds[$h/${mode%%:*}]+="$s "
            kbytes[$h/${mode%%:*}]+="$k "
        done
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "$rows rows ($(du -m "$input" | cut -f1) MB), $runs runs each, core $core: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '| %-40s | %-6s | %9s | %13s |\n' host mode "median s" "peak MB"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "--------" "-----------" "---------------"
for mode in "${modes[@]}"; do
    for h in "${hosts[@]}"; do
        key=$h/${mode%%:*}
        s=$(echo "${seconds[$key]}" | median)
        k=$(echo "${kbytes[$key]}" | median)
        printf '| %-40s | %-6s | %9s | %13s |\n' "$h" "${mode%%:*}" "$s" "$((k / 1024))"
    done
done
