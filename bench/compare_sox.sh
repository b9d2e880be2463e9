#!/usr/bin/env bash
# Whole-file timings of tavo-convert against sox doing the same conversion, in one run:
#   bench/compare_sox.sh [BUILD_DIR] [MINUTES] [RUNS]
# Generates music-like stereo 16-bit inputs (44100 Hz and 11025 Hz), times
#   tavo-convert in.wav -o out.wav -y --quiet      vs   sox -D in.wav -r RATE out.wav
# for the FFT 2x and overlap-add conversions, and the sinc converter (--engine sinc) on a
# 1-minute 44100 -> 48000 conversion,
# with hyperfine, prints the medians and the ratio tavo/sox, and the peak resident size of
# tavo-convert for a 1-minute and a MINUTES-minute file (GNU time).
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
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (apt-get install hyperfine)" >&2; exit 1; }

seconds=$((minutes * 60))
"$gen" "$work/in44.wav" --rate 44100 --seconds "$seconds"
"$gen" "$work/in11.wav" --rate 11025 --seconds "$seconds"
"$gen" "$work/in44_1min.wav" --rate 44100 --seconds 60

median() {  # median of a hyperfine JSON result, in seconds
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(" ".join("%.3f" % x["median"] for x in r))' "$1"
}

compare() {  # name input rate [tavo-convert options]
  local name=$1 input=$2 rate=$3
  shift 3
  hyperfine --runs "$runs" --warmup 1 --style none --export-json "$work/$name.json" \
    -n tavo "$conv $input -o $work/out_tavo.wav -y --quiet $*" \
    -n sox "sox -D $input -r $rate $work/out_sox.wav" >/dev/null 2>"$work/hyperfine.err"
  read -r t s < <(median "$work/$name.json")
  printf '%-28s tavo %7.3f s   sox %7.3f s   ratio tavo/sox %.3f\n' "$name" "$t" "$s" \
    "$(python3 -c "print($t/$s)")"
}

echo "inputs: ${minutes} min stereo 16-bit; medians of $runs runs"
compare "44100 -> 88200 (FFT 2x)" "$work/in44.wav" 88200
compare "11025 -> 44100 (overlap-add)" "$work/in11.wav" 44100
echo "input: 1 min stereo 16-bit"
compare "44100 -> 48000 (sinc)" "$work/in44_1min.wav" 48000 --engine sinc --rate 48000

rss() { /usr/bin/time -f '%M' "$conv" "$1" -o "$work/out_rss.wav" -y --quiet 2>&1 >/dev/null | tail -1; }
echo "peak resident size of tavo-convert: 1 min $(rss "$work/in44_1min.wav") KiB, ${minutes} min $(rss "$work/in44.wav") KiB"
