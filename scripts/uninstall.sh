#!/bin/sh
# SPDX-License-Identifier: MIT
# make uninstall: removes the files that the last `make install` from this build tree
# wrote, as build/install_manifest.txt lists them, and nothing else (directories stay,
# as they may hold other files or have been there before). DESTDIR and PREFIX must be
# those of that install (build/install_place.txt): a record of another place is refused
# rather than half undone.
#
#   DESTDIR=/tmp/stage sh scripts/uninstall.sh build /usr/local
set -eu
cd "$(dirname "$0")/.."

. scripts/install-place.sh "$@"
manifest=$build/install_manifest.txt
place=$build/install_place.txt

if [ ! -f "$manifest" ] || [ ! -f "$place" ]; then
  echo "make uninstall: $manifest is missing: no install from this build tree is" \
       "recorded (make install writes it)" >&2
  exit 1
fi
{ IFS= read -r installed_destdir; IFS= read -r installed_prefix; } <"$place"
if [ "$installed_destdir" != "$destdir" ] || [ "$installed_prefix" != "$prefix" ]; then
  echo "make uninstall: the last make install from $build went to" \
       "DESTDIR=$installed_destdir PREFIX=$installed_prefix: give those" >&2
  exit 1
fi

# The manifest ends without a line end: the last line is read as well.
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  file=$destdir$path
  if [ -f "$file" ] || [ -L "$file" ]; then
    echo "-- Removing: $file"
    rm -f "$file"
  fi
done <"$manifest"
