#!/usr/bin/env bash
# The library as an installed tree holds it: libtavo.so with its SONAME and only the C API
# exported, the header, tavo.pc and the CMake package; then examples/resample.c built against
# that tree by the README's plain cc line (pkg-config) and by find_package(Tavo), each converting
# a file to the samples tavo-convert --bits 32f writes.
# usage: library.sh PREFIX LIBDIR SOURCE_DIR TAVO_CONVERT MAKE_WAV
set -euo pipefail
prefix=$1 libdir=$2 src=$3 convert=$4 make_wav=$5
lib=$prefix/$libdir
for f in "$lib/libtavo.so" "$lib/libtavo.so.0" "$prefix/include/tavo/tavo.h" "$lib/pkgconfig/tavo.pc" \
         "$lib/cmake/Tavo/TavoConfig.cmake" "$lib/cmake/Tavo/TavoTargets.cmake"; do
  [ -e "$f" ] || { echo "not installed: $f"; exit 1; }
done
soname=$(readelf -d "$lib/libtavo.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtavo.so.0 ] || { echo "SONAME is '$soname', not libtavo.so.0"; exit 1; }
others=$(nm -D --defined-only "$lib/libtavo.so" | awk '{ print $3 }' | grep -v '^tavo_' || true)
[ -z "$others" ] || { echo "libtavo.so exports more than the C API:"; echo "$others" | head; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$make_wav" in.wav --rate 44100 --seconds 1 --channels 2 --bits 24 >/dev/null
"$convert" in.wav -o cli.wav --rate 48000 --bits 32f --precise -q -y </dev/null
same_samples() {  # the data chunks of two WAV files
  python3 - "$1" "$2" <<'PY'
import sys
def data(path):
    b = open(path, "rb").read()
    i = 12
    while i + 8 <= len(b):
        n = int.from_bytes(b[i + 4:i + 8], "little")
        if b[i:i + 4] == b"data":
            return b[i + 8:i + 8 + n]
        i += 8 + n + (n & 1)
a, b = data(sys.argv[1]), data(sys.argv[2])
sys.exit(0 if a and a == b else f"{sys.argv[1]}: {len(a or b'')} data bytes differ from {sys.argv[2]}'s {len(b or b'')}")
PY
}
# The README's line.
export PKG_CONFIG_PATH=$lib/pkgconfig
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$src/examples/resample.c" $(pkg-config --cflags --libs tavo) -o resample-pc
LD_LIBRARY_PATH=$lib ./resample-pc in.wav pc.wav 48000 precise >/dev/null
same_samples pc.wav cli.wav
# find_package(Tavo).
cmake -S "$src/tests/install/consumer" -B consumer -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE="$src/examples/resample.c" >/dev/null
cmake --build consumer >/dev/null
consumer/resample in.wav cmake.wav 48000 >/dev/null
same_samples cmake.wav cli.wav
echo "libtavo: installed, exports tavo_* only, resample.c built by pkg-config and find_package converts as tavo-convert"
