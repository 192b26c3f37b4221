#!/bin/sh
# SPDX-License-Identifier: MIT
# make uninstall: removes the files that the last `make install` to this DESTDIR and
# PREFIX wrote, as the record it left in the installed tree lists them
# (PREFIX/share/unspool-retrack/install_manifest.txt, see install-place.sh), and nothing
# else. The build tree is not needed: an uninstall after `make clean` works. Directories
# stay, as they may hold other files or have been there before; only the record's own
# directory goes when it is left empty. A record that names a file outside the prefix
# is refused as a whole rather than half undone.
#
#   DESTDIR=/tmp/stage sh scripts/uninstall.sh build /usr/local
set -eu
cd "$(dirname "$0")/.."

. scripts/install-place.sh  # reads this script's arguments
list=$destdir$record
legacy=no

if [ ! -f "$list" ]; then
  # An install made before the record moved into the installed tree left its list in
  # the build tree, with the place beside it.
  if [ -f "$build/install_manifest.txt" ] && [ -f "$build/install_place.txt" ]; then
    { IFS= read -r installed_destdir; IFS= read -r installed_prefix; } <"$build/install_place.txt"
    if [ "$installed_destdir" = "$destdir" ] && [ "$installed_prefix" = "$prefix" ]; then
      list=$build/install_manifest.txt
      legacy=yes
    fi
  fi
  if [ "$legacy" = no ]; then
    echo "make uninstall: no install is recorded in DESTDIR=$destdir PREFIX=$prefix" \
         "($list is missing): give the DESTDIR and PREFIX of make install" >&2
    exit 1
  fi
fi

# Every line must name a file under the prefix, by a path without "." or ".."
# components, before anything is removed.
# The list may end without a line end: the last line is read as well.
while IFS= read -r path || [ -n "$path" ]; do
  case $path in
    "") ;;
    */./* | */../* | */. | */.. | *//*)
      echo "make uninstall: $list names \"$path\", not a plain path: nothing removed" >&2
      exit 1 ;;
    "$prefix_dir"/*) ;;
    *)
      echo "make uninstall: $list names \"$path\", outside PREFIX=$prefix: nothing" \
           "removed" >&2
      exit 1 ;;
  esac
done <"$list"

while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  [ "$path" != "$record" ] || continue
  file=$destdir$path
  if [ -f "$file" ] || [ -L "$file" ]; then
    echo "-- Removing: $file"
    rm -f "$file"
  fi
done <"$list"

if [ "$legacy" = no ]; then
  echo "-- Removing: $list"
  rm -f "$list"
  rmdir "$destdir$record_dir" 2>/dev/null || true
else
  rm -f "$build/install_place.txt"
fi
