#!/usr/bin/env bash
# Whole-file timings of tavo-convert against sox and libsoxr doing the same conversions:
#   bench/compare_sox.sh [BUILD_DIR] [MINUTES] [RUNS]
# Music-like stereo 16-bit inputs of MINUTES minutes (default 10) for every engine:
#   44100 -> 88200 (FFT 2x), 44100 -> 88200 with --bits 24, 11025 -> 44100 (overlap-add),
#   44100 -> 48000 and 48000 -> 44100 (sinc).
# tavo runs twice, with its default threads (the machine's, at most 8) and with --threads 1.
# The programs run in turn, run by run (tavo, tavo -1, sox, soxr, tavo, ...), each output
# removed before every run, all on the same disk (a temporary folder; TMPDIR chooses it), so a
# drift of the machine's speed or a file overwritten in place favours none of them. Prints the
# median wall time and peak resident size of each (GNU time) and the ratios to sox: the median
# of the run-by-run ratios, which a drift between runs moves less than a ratio of medians. The libsoxr
# row (its high quality, called directly by bench/soxr_convert.c) is there when libsoxr-dev and
# a C compiler are installed.
# Then a thread-scaling table: every engine at --threads 1, 2, 4 and 8 and its I/O floor
# (bench/io_floor.c: the bytes the conversion reads and writes, copied with no arithmetic), run
# in turn likewise; each count's median wall time, its speed-up over one thread and its ratio
# to the floor (the median of the run-by-run ratios).
# Then a batch table: 32 one-minute stereo 16-bit files (tones apart) converted by one tavo call
# with all of them on its command line, by tavo --batch of their folder, by xargs -P N running
# tavo-convert --threads 1 per file and by xargs -P N running sox per file (N: the threads tavo
# uses, the machine's at most 8); files per second (the median of the runs) and the peak
# resident size (for xargs that of its largest process). TABLES=batch runs that table alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
minutes="${2:-10}"
runs="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
conv="$build/src/tavo-convert"
gen="$build/src/tavo-make-wav"
for tool in "$conv" "$gen"; do [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }; done
command -v sox >/dev/null || { echo "sox is not installed (apt-get install sox)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is not installed (apt-get install time)" >&2; exit 1; }
soxr=""
if cc -O2 -o "$work/soxr_convert" "$root/bench/soxr_convert.c" -lsoxr 2>/dev/null; then
  soxr="$work/soxr_convert"
else
  echo "(no libsoxr row: apt-get install libsoxr-dev)"
fi

floor=""
if cc -O2 -o "$work/io_floor" "$root/bench/io_floor.c" 2>/dev/null; then
  floor="$work/io_floor"
else
  echo "(no I/O floor in the thread table: no C compiler)"
fi

seconds=$((minutes * 60))
tables="${TABLES:-all}"
if [ "$tables" = all ]; then
  for rate in 44100 11025 48000; do "$gen" "$work/in$rate.wav" --rate "$rate" --seconds "$seconds" >/dev/null; done
fi

# One timed run: wall seconds and peak KiB of the command, its output removed first.
timed() {  # out cmd...
  local out=$1
  shift
  rm -f "$out"
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  cat "$work/time.txt"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# The median of the run-by-run ratios of the wall times in two files of "seconds KiB" lines.
ratio() { paste -d' ' "$1" "$2" | awk '{print $1 / $3}' | median; }

compare() {  # name input rate [tavo-convert options]
  local name=$1 input=$2 rate=$3
  shift 3
  : >"$work/tavo.t"; : >"$work/tavo1.t"; : >"$work/sox.t"; : >"$work/soxr.t"
  local bits=16
  [[ " $* " == *" --bits 24 "* ]] && bits=24
  for ((i = 0; i <= runs; ++i)); do  # run 0 warms the caches and is not counted
    t=$(timed "$work/out_tavo.wav" "$conv" -q -y "$input" -o "$work/out_tavo.wav" --rate "$rate" "$@")
    t1=$(timed "$work/out_tavo.wav" "$conv" -q -y "$input" -o "$work/out_tavo.wav" --rate "$rate" --threads 1 "$@")
    s=$(timed "$work/out_sox.wav" sox -D "$input" -b "$bits" "$work/out_sox.wav" rate "$rate")
    if [ -n "$soxr" ] && [ "$bits" = 16 ]; then r=$(timed "$work/out_soxr.wav" "$soxr" "$input" "$work/out_soxr.wav" "$rate"); fi
    if ((i > 0)); then
      echo "$t" >>"$work/tavo.t"; echo "$t1" >>"$work/tavo1.t"; echo "$s" >>"$work/sox.t"
      [ -n "${r:-}" ] && echo "$r" >>"$work/soxr.t"
    fi
    r=""
  done
  local tw sw tm sm t1w t1m
  tw=$(cut -d' ' -f1 "$work/tavo.t" | median); tm=$(cut -d' ' -f2 "$work/tavo.t" | median)
  t1w=$(cut -d' ' -f1 "$work/tavo1.t" | median); t1m=$(cut -d' ' -f2 "$work/tavo1.t" | median)
  sw=$(cut -d' ' -f1 "$work/sox.t" | median); sm=$(cut -d' ' -f2 "$work/sox.t" | median)
  printf '%-30s tavo %7.3f s %6d KiB (/sox %.2f) | tavo -1 %7.3f s %6d KiB (/sox %.2f) | sox %7.3f s %6d KiB' \
    "$name" "$tw" "$tm" "$(ratio "$work/tavo.t" "$work/sox.t")" \
    "$t1w" "$t1m" "$(ratio "$work/tavo1.t" "$work/sox.t")" "$sw" "$sm"
  if [ -s "$work/soxr.t" ]; then
    local rw rm_
    rw=$(cut -d' ' -f1 "$work/soxr.t" | median); rm_=$(cut -d' ' -f2 "$work/soxr.t" | median)
    printf ' | soxr HQ %7.3f s %6d KiB | soxr/sox %.2f' "$rw" "$rm_" "$(ratio "$work/soxr.t" "$work/sox.t")"
  fi
  echo
}

if [ "$tables" = all ]; then
echo "inputs: ${minutes} min stereo 16-bit; medians of $runs alternating runs; outputs in $work;" \
  "tavo with $(nproc) processors (-1: --threads 1)"
compare "44100 -> 88200 (FFT 2x)" "$work/in44100.wav" 88200
compare "44100 -> 88200 --bits 24" "$work/in44100.wav" 88200 --bits 24
compare "11025 -> 44100 (overlap-add)" "$work/in11025.wav" 44100
compare "44100 -> 48000 (sinc)" "$work/in44100.wav" 48000
compare "48000 -> 44100 (sinc)" "$work/in48000.wav" 44100
# The classic arithmetic (the window's) beside the precise default.
compare "44100 -> 88200 classic" "$work/in44100.wav" 88200 --set CheckBox24=0
compare "11025 -> 44100 classic" "$work/in11025.wav" 44100 --set CheckBox24=0
compare "44100 -> 48000 classic" "$work/in44100.wav" 48000 --set CheckBox24=0
compare "48000 -> 44100 classic" "$work/in48000.wav" 44100 --set CheckBox24=0

# Thread scaling: one engine at 1, 2, 4 and 8 threads and its I/O floor, run in turn.
scaling() {  # name input rate factor [tavo-convert options]; factor: output bytes / input bytes
  local name=$1 input=$2 rate=$3 factor=$4
  shift 4
  local counts=(1 2 4 8) t
  for t in "${counts[@]}"; do : >"$work/th$t.t"; done
  : >"$work/floor.t"
  for ((i = 0; i <= runs; ++i)); do  # run 0 warms the caches and is not counted
    for t in "${counts[@]}"; do
      r=$(timed "$work/out_tavo.wav" "$conv" -q -y "$input" -o "$work/out_tavo.wav" --rate "$rate" --threads "$t" "$@")
      ((i > 0)) && echo "$r" >>"$work/th$t.t"
    done
    if [ -n "$floor" ]; then
      r=$(timed "$work/out_floor.wav" "$floor" "$input" "$work/out_floor.wav" "$factor")
      ((i > 0)) && echo "$r" >>"$work/floor.t"
    fi
  done
  printf '%-30s' "$name"
  for t in "${counts[@]}"; do
    printf ' | %d: %6.3f s x%.1f' "$t" "$(cut -d' ' -f1 "$work/th$t.t" | median)" \
      "$(ratio "$work/th1.t" "$work/th$t.t")"
    [ -s "$work/floor.t" ] && printf ' (/floor %.2f)' "$(ratio "$work/th$t.t" "$work/floor.t")"
  done
  [ -s "$work/floor.t" ] && printf ' | floor %6.3f s' "$(cut -d' ' -f1 "$work/floor.t" | median)"
  echo
}

echo
echo "thread scaling: wall time at --threads N, speed-up over one thread (xS), ratio to the I/O floor"
scaling "44100 -> 88200 (FFT 2x)" "$work/in44100.wav" 88200 2 --precise
scaling "44100 -> 88200 --bits 24" "$work/in44100.wav" 88200 3 --precise --bits 24
scaling "11025 -> 44100 (overlap-add)" "$work/in11025.wav" 44100 4 --precise
scaling "44100 -> 48000 (sinc)" "$work/in44100.wav" 48000 1 --precise
scaling "44100 -> 88200 classic" "$work/in44100.wav" 88200 2 --set CheckBox24=0
scaling "11025 -> 44100 classic" "$work/in11025.wav" 44100 4 --set CheckBox24=0
fi

# Many files: one tavo call, tavo --batch, and xargs running one process per file, in turn.
batch() {  # name rate [tavo-convert options]
  local name=$1 rate=$2
  shift 2
  local n files
  n=$(nproc); ((n > 8)) && n=8
  files=$(ls "$work"/many/*.wav | wc -l)
  local kinds=(line batch xtavo xsox) k
  for k in "${kinds[@]}"; do : >"$work/b_$k.t"; done
  for ((i = 0; i <= runs; ++i)); do  # run 0 warms the caches and is not counted
    for k in "${kinds[@]}"; do
      rm -rf "$work/bout"; mkdir "$work/bout"
      case $k in
        line) r=$(timed "$work/bout/none" "$conv" -q -y --rate "$rate" "$@" "$work"/many/*.wav -o "$work/bout/") ;;
        batch) r=$(timed "$work/bout/none" "$conv" -q -y --rate "$rate" "$@" --batch "$work/many" -o "$work/bout/") ;;
        xtavo) r=$(timed "$work/bout/none" bash -c 'ls "$1"/*.wav | xargs -P "$2" -I{} "$3" -q -y --threads 1 --rate "$4" "${@:5}" {} -o "$0/"' \
                   "$work/bout" "$work/many" "$n" "$conv" "$rate" "$@") ;;
        xsox) r=$(timed "$work/bout/none" bash -c 'ls "$1"/*.wav | xargs -P "$2" -I{} sh -c '"'"'sox -D "$1" -b 16 "$2/$(basename "$1")" rate "$3"'"'"' _ {} "$0" "$3"' \
                  "$work/bout" "$work/many" "$n" "$rate") ;;
      esac
      ((i > 0)) && echo "$r" >>"$work/b_$k.t"
    done
  done
  printf '%-26s' "$name"
  for k in "${kinds[@]}"; do
    local w m
    w=$(cut -d' ' -f1 "$work/b_$k.t" | median); m=$(cut -d' ' -f2 "$work/b_$k.t" | median)
    printf ' | %s %6.1f files/s %6d KiB' "$k" "$(awk -v f="$files" -v w="$w" 'BEGIN {print (w > 0 ? f / w : 0)}')" "$m"
  done
  echo
}

mkdir -p "$work/many"
for ((f = 1; f <= 32; ++f)); do
  "$gen" "$work/many/take$(printf %02d $f).wav" --rate 44100 --seconds 60 --tone $((400 + 10 * f)) >/dev/null
done
echo
echo "32 one-minute stereo 16-bit files: line = all inputs on one tavo-convert command line," \
  "batch = tavo-convert --batch DIR, xtavo/xsox = xargs -P N (N = $(n=$(nproc); echo $((n > 8 ? 8 : n)))) of" \
  "tavo-convert --threads 1 / sox per file; medians of $runs alternating runs"
batch "44100 -> 88200 precise" 88200 --set CheckBox24=1
batch "44100 -> 48000 precise" 48000 --set CheckBox24=1
