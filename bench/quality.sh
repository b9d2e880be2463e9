#!/usr/bin/env bash
# Conversion quality of tavo-convert beside sox on test tones it makes itself:
#   bench/quality.sh [TAVO_CONVERT | BUILD_DIR] [--seconds S]   one markdown table on stdout
#   bench/quality.sh --self-test                                 checks of the measures themselves
# Every engine (FFT 2x at 16 and 24 bits, overlap-add 4x, sinc 44.1 <-> 48 kHz), each in its
# default (precise) and its classic arithmetic, and sox at its default and at `rate -v`, on the same inputs in
# the same run: SNR at 1/19/20 kHz, worst spur, first image, 20 kHz gain, length, delay and a
# music-like file. The measures are described in bench/quality.py. Needs sox and Debian's
# python3-numpy and python3-scipy (scripts/setup installs them) and a built tavo-convert
# (default build/src/tavo-convert). Not part of the tests: CI does not run it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tavo="$root/build/src/tavo-convert"
args=()
while (($#)); do
  case "$1" in
    --self-test) args+=("$1") ;;
    --seconds) args+=("$1" "${2:?--seconds needs a value}"); shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "quality.sh: unknown option $1" >&2; exit 2 ;;
    *) tavo="$1"; [ -d "$tavo" ] && tavo="$tavo/src/tavo-convert" ;;
  esac
  shift
done
# Debian's interpreter, whose numpy and scipy the packages installed (a python3 earlier on the
# PATH, e.g. a pyenv one, may lack them).
py=""
for cand in /usr/bin/python3 python3; do
  if command -v "$cand" >/dev/null && "$cand" -c 'import numpy, scipy' 2>/dev/null; then py="$cand"; break; fi
done
[ -n "$py" ] || { echo "quality.sh: no python3 with numpy and scipy (apt-get install python3-numpy python3-scipy)" >&2; exit 1; }
command -v sox >/dev/null || { echo "quality.sh: sox is not installed (apt-get install sox)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$py" "$root/bench/quality.py" --tavo "$tavo" --work "$work" "${args[@]}"
