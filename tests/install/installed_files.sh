#!/usr/bin/env bash
# cmake --install puts every file where a desktop and man(1) look for it:
# and the library with its header, pkg-config file and CMake package (library.sh), and the Python
# module where the build has one, which resamples to tavo-convert's samples from the prefix.
# usage: installed_files.sh BUILD_DIR WITH_GUI(0|1) [LIBDIR SANITIZED(0|1) [PYTHON MODULE_DIR]]
set -euo pipefail
build=$1 gui=$2 libdir=${3:-lib} sanitized=${4:-0} python=${5:-} module_dir=${6:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
files=(bin/tavo-convert share/man/man1/tavo-convert.1 share/bash-completion/completions/tavo-convert)
[ "$gui" = 1 ] && files+=(bin/tavo share/man/man1/tavo.1 share/applications/tavo.desktop
                                share/icons/hicolor/scalable/apps/tavo.svg)
status=0
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
for f in bin/tavo-convert bin/tavo; do
  [ ! -e "$prefix/$f" ] || [ -x "$prefix/$f" ] || { echo "not executable: $f"; status=1; }
done
[ "$status" = 0 ] || { (cd "$prefix" && find . -type f); exit 1; }
# The installed program runs, and the completion offers its options and .wav files only.
"$prefix/bin/tavo-convert" --version >/dev/null
touch "$prefix/a.wav" "$prefix/b.txt"
completion=$(cd "$prefix" && bash -c '
  source share/bash-completion/completions/tavo-convert
  COMP_WORDS=(tavo-convert --eng); COMP_CWORD=1; _tavo_convert; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tavo-convert --engine ""); COMP_CWORD=2; _tavo_convert; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tavo-convert ""); COMP_CWORD=1; _tavo_convert; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "')
expected=$'--engine\nfft ola sinc\na.wav bin include lib share '
[ "$completion" = "$expected" ] || { echo "completion gave:"; echo "$completion"; exit 1; }
# A library built with a sanitizer needs its runtime loaded first: a plain program cannot use it.
if [ "$sanitized" = 0 ]; then
  here=$(dirname "$0")
  bash "$here/library.sh" "$prefix" "$libdir" "$(cd "$here/../.." && pwd)" "$build/src/tavo-convert" "$build/src/tavo-make-wav"
fi
if [ -n "$python" ]; then
  compgen -G "$prefix/$module_dir/tavo.*.so" >/dev/null || { echo "no Python module in $prefix/$module_dir"; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$prefix" "$work"' EXIT
  "$build/src/tavo-make-wav" "$work/in.wav" --rate 44100 --seconds 1 --channels 2 --bits 16 >/dev/null
  "$build/src/tavo-convert" "$work/in.wav" -o "$work/cli.wav" --rate 48000 --bits 32f --precise -q -y </dev/null
  (cd "$work" && env -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$module_dir" "$python" \
     "$(cd "$(dirname "$0")" && pwd)/module_samples.py" "$prefix/$module_dir" in.wav cli.wav 48000)
fi
