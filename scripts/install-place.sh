# SPDX-License-Identifier: MIT
# Sourced by install.sh and uninstall.sh: the build tree, PREFIX and DESTDIR of an
# install, each in one spelling, so that an uninstall finds the place an install wrote.
# Arguments: the build directory (default build) and the prefix (default /usr/local).
build=${1:-build}
prefix=${2:-/usr/local}
destdir=${DESTDIR:-}
# cmake writes to DESTDIR + prefix as given; an absolute DESTDIR keeps that the same
# place from wherever it runs.
case $destdir in
  "" | /*) ;;
  *) destdir=$(pwd)/$destdir ;;
esac
# One spelling of each place: /usr/local/ is /usr/local.
while [ "${destdir%/}" != "$destdir" ]; do destdir=${destdir%/}; done
while [ "${prefix%/}" != "$prefix" ] && [ "${prefix%/}" != "" ]; do prefix=${prefix%/}; done
