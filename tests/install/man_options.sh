#!/usr/bin/env bash
# The manual and --help name the same long options: usage: man_options.sh TAVO-CONVERT PAGE.1
# Fails with the names one has and the other lacks.
set -euo pipefail
exe=$1 page=$2
longs() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
help=$("$exe" --help | longs)
# roff writes a hyphen as \- and changes fonts with \fB, \fI, \fR.
man=$(sed -e 's/\\-/-/g' -e 's/\\f[A-Z]//g' "$page" | longs)
[ -n "$help" ] || { echo "no long option in $exe --help"; exit 1; }
status=0
only_help=$(comm -23 <(echo "$help") <(echo "$man"))
only_man=$(comm -13 <(echo "$help") <(echo "$man"))
if [ -n "$only_help" ]; then echo "missing in $page:" $only_help; status=1; fi
if [ -n "$only_man" ]; then echo "missing in --help:" $only_man; status=1; fi
exit $status
