#!/bin/sh
# SPDX-License-Identifier: MIT
# make install: installs the programs and the gzipped manual pages from the build tree
# into DESTDIR + PREFIX, and records there what it installed (install-place.sh). The
# existing build is used when it is current, so that `sudo make install` after `make`
# compiles nothing as root; a missing or out-of-date build is made first, by the user
# who owns the tree (anyone else is told to run make).
#
#   DESTDIR=/tmp/stage sh scripts/install.sh build /usr/local
set -eu
cd "$(dirname "$0")/.."

. scripts/install-place.sh  # reads this script's arguments

# What the installed files are made from. The stamp is written by `make build` after a
# build that succeeded.
stamp=$build/make-build.stamp
inputs="CMakeLists.txt packaging.cmake LICENSE cmake base host files disk batch unspool retrack docs packaging"
current=no
if [ -f "$stamp" ] && [ -f "$build/cmake_install.cmake" ]; then
  # shellcheck disable=SC2086
  if [ -z "$(find $inputs -newer "$stamp" -print 2>/dev/null | head -n 1)" ]; then
    current=yes
  fi
fi

if [ "$current" = no ]; then
  if { [ -e "$build" ] && [ ! -O "$build" ]; } || { [ ! -e "$build" ] && [ ! -O . ]; }; then
    echo "make install: $build is missing or older than the sources, and this tree" \
         "belongs to another user: run make as that user first" >&2
    exit 1
  fi
  ${MAKE:-make} build
fi

DESTDIR=$destdir ${CMAKE:-cmake} --install "$build" --prefix "$prefix"

# cmake --install lists what it wrote in build/install_manifest.txt, each file under the
# prefix. The record that uninstall.sh reads is a copy of that list in the installed
# tree (install-place.sh), so that it outlives the build tree and belongs to the place
# it describes. An earlier install to the same place keeps its lines (a file it put
# there and this one did not is still ours to remove). The record is written afresh,
# never through a link that stands in its place.
mkdir -p "$destdir$record_dir"
earlier=""
if [ -f "$destdir$record" ] && [ ! -L "$destdir$record" ]; then
  earlier=$(cat "$destdir$record")
fi
rm -f "$destdir$record"
(
  set -C
  { grep -v '^$' "$build/install_manifest.txt" || true
    [ -z "$earlier" ] || printf '%s\n' "$earlier"
  } | grep -vxF "$record" | awk '!seen[$0]++' >"$destdir$record"
  echo "$record" >>"$destdir$record"
)
# A record of the older kind in the build tree would describe a former install only.
rm -f "$build/install_place.txt"
# cmake's own list stays with the owner of the build tree, not with root.
if [ ! -O "$build" ]; then
  # shellcheck disable=SC2012  # ls -n is the portable way to the numeric owner
  owner=$(ls -nd "$build" | awk '{ print $3 ":" $4 }')
  chown "$owner" "$build/install_manifest.txt"
fi
