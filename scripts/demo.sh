#!/bin/sh
# SPDX-License-Identifier: MIT
# The whole chain on a sample disk the project generates: a PC99 track image of a
# double-sided disk is converted by retrack into a V9T9 sector image, which unspool
# unpacks into a directory of files. Argument: the build directory (default build).
# The output holds no dates or times, so two runs print the same.
set -eu

build=${1:-build}
bin=$(cd "$build" && pwd)
demo=$bin/demo

rm -rf "$demo"
mkdir "$demo"
cd "$demo"

echo "== make_sample_disk: a track image of a double-sided disk"
"$bin/make_sample_disk" .

echo "== retrack games"
"$bin/retrack" games | tr -d '\r'

echo "== unspool games"
"$bin/unspool" games | tr -d '\r'

echo "== the extracted files (each a 128-byte header and the file's sectors)"
for file in GAMES/*; do
  printf '  %-12s %6d bytes\n' "${file#GAMES/}" "$(wc -c < "$file")"
done

echo "== GAMES/README: the name in its header, then its first records"
od -A d -c -N 10 GAMES/README
od -A d -c -j 128 -N 64 GAMES/README

echo "== GAMES/ADVENTUR.E, read from the second side: its first records"
od -A d -c -j 128 -N 64 GAMES/ADVENTUR.E

echo "== the demo is in $build/demo"
