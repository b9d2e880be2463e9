#!/usr/bin/env bash
# The same conversion through the desktop window and through tavo-convert, in one run:
#   bench/compare_gui.sh [BUILD_DIR] [MINUTES] [RUNS]
# The window is driven by its scripted mode on Qt's offscreen platform (open, convert, wait,
# quit). The window's start (Qt, fonts) and the inspection are timed alone too, so the conversion
# through the window can be compared with the whole tavo-convert run. Prints medians and ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
minutes="${2:-10}"
runs="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gui="$build/src/gui/tavo"
conv="$build/src/tavo-convert"
for tool in "$gui" "$conv" "$build/src/tavo-make-wav"; do
  [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (apt-get install hyperfine)" >&2; exit 1; }
"$build/src/tavo-make-wav" "$work/take.wav" --rate 44100 --seconds $((minutes * 60))
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"
# Both write take_x2.wav beside the input; the window's overwrite question takes OK.
hyperfine --runs "$runs" --warmup 1 --style none --export-json "$work/r.json" \
  -n gui "$gui --automate open=$work/take.wav convert wait quit" \
  -n gui-start "$gui --automate open=$work/take.wav wait quit" \
  -n cli "$conv $work/take.wav -y --quiet" >/dev/null 2>"$work/hyperfine.err"
python3 - "$work/r.json" "$minutes" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
conv = r['gui'] - r['gui-start']
print(f"{sys.argv[2]} min 44100 Hz stereo doubled: window {r['gui']:.3f} s (start and inspection alone {r['gui-start']:.3f} s)   tavo-convert {r['cli']:.3f} s")
print(f"ratio window/cli {r['gui']/r['cli']:.3f} whole runs; {conv/r['cli']:.3f} for the conversion (window run less its start)")
PY
