# SPDX-License-Identifier: MIT
# shellcheck shell=sh disable=SC2034  # the variables are for the scripts that source it
# Sourced by install.sh and uninstall.sh: the build tree, PREFIX and DESTDIR of an
# install, each in one spelling, so that an uninstall finds the place an install wrote,
# and the record of what was installed there.
# Arguments (those of the sourcing script): the build directory (default build) and the
# prefix (default /usr/local).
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
# The record of an install lives in the installed tree itself, not in the build tree:
# `make clean` cannot take it away, and each place has its own. It lists each installed
# file under the prefix (without DESTDIR), one a line, the record itself last.
# (A prefix of / gives /share/..., not //share/....)
prefix_dir=${prefix%/}
record_dir=$prefix_dir/share/unspool-retrack
record=$record_dir/install_manifest.txt
