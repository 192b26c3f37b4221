#!/bin/bash
# SPDX-License-Identifier: MIT
# The checks of what a release ships, after the test suites (CI runs them):
#   - every source file carries its SPDX licence line (scripts/spdx.sh --check);
#   - the manual pages are clean under mandoc -T lint and groff -ww (any message fails);
#   - the Debian package of `make package` draws no lintian tag at all
#     (lintian -I -E --pedantic: errors, warnings, info and pedantic tags);
#   - make install into a scratch DESTDIR puts the programs, the gzipped pages and the
#     record of the install there, and make uninstall takes exactly those away again,
#     leaving other files alone; it does so after make clean as well, from a copy of the
#     tree whose build directory make clean removed;
#   - with the tests enabled, a missing GoogleTest stops the build and names the package.
# Needs lintian, mandoc, groff and dpkg-dev (.ci/run installs them).
#
#   bash scripts/release-checks.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
status=0
fail() {
  echo "FAILED: $*" >&2
  status=1
}

echo "== SPDX licence lines"
sh scripts/spdx.sh --check || fail "source files without an SPDX licence line"

echo "== manual pages: mandoc -T lint, groff -ww"
for page in docs/*.1; do
  messages=$(mandoc -T lint -W style "$page" 2>&1 || true)
  messages+=$(groff -ww -man -z "$page" 2>&1 || echo "groff failed on $page")
  if [ -n "$messages" ]; then
    echo "$messages" >&2
    fail "$page"
  fi
done

echo "== Debian package: lintian -I -E --pedantic"
rm -f "$build"/*.deb
make package BUILD_DIR="$build" >/dev/null
deb=$(ls "$build"/*.deb)
lintian_status=0
report=$(lintian -I -E --pedantic "$deb" 2>&1) || lintian_status=$?
tags=$(grep -E '^[EWIP]: ' <<<"$report" || true)
if [ -n "$tags" ]; then
  echo "$tags" >&2
  fail "lintian tags on $deb"
elif [ "$lintian_status" -ne 0 ]; then
  echo "$report" >&2
  fail "lintian did not run on $deb"
else
  echo "   $deb: no tag"
fi

echo "== make install and make uninstall into a scratch DESTDIR"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=/usr/local
# Files that are not ours, in the directories install writes to: they must stay.
mkdir -p "$scratch$prefix/bin" "$scratch$prefix/share/man/man1"
echo other >"$scratch$prefix/bin/other-tool"
echo other >"$scratch$prefix/share/man/man1/other-tool.1.gz"
list() { (cd "$scratch" && find . ! -type d | LC_ALL=C sort); }
before=$(list)
make install BUILD_DIR="$build" DESTDIR="$scratch" PREFIX="$prefix" >/dev/null
added=$(comm -13 <(echo "$before") <(list))
record=$prefix/share/unspool-retrack/install_manifest.txt
expected=$(printf '%s\n' ".$prefix/bin/retrack" ".$prefix/bin/unspool" \
  ".$prefix/share/man/man1/retrack.1.gz" ".$prefix/share/man/man1/unspool.1.gz" \
  ".$record")
if [ "$added" != "$expected" ]; then
  printf 'installed:\n%s\nexpected:\n%s\n' "$added" "$expected" >&2
  fail "make install put other files in place"
fi
for program in unspool retrack; do
  "$scratch$prefix/bin/$program" >/dev/null ||
    fail "the installed $program does not run"
  gzip -t "$scratch$prefix/share/man/man1/$program.1.gz" ||
    fail "the installed page of $program is not gzipped"
done
make uninstall BUILD_DIR="$build" DESTDIR="$scratch" PREFIX="$prefix" >/dev/null
after=$(list)
if [ "$after" != "$before" ]; then
  diff <(echo "$before") <(echo "$after") >&2 || true
  fail "make uninstall did not restore the file list (< before, > after)"
else
  echo "   installed $(wc -l <<<"$added") files, uninstall left the rest as it was"
fi

echo "== make install, make clean, make uninstall: the record outlives the build tree"
# A copy of the tree (sources with their times, so that the build counts as current)
# whose build directory is a link to the build checked here: make clean in the copy
# removes the link and leaves the build itself alone.
tree=$(mktemp -d "${TMPDIR:-/tmp}/ti-tree.XXXXXX")
trap 'rm -rf "$scratch" "$tree"' EXIT
tar -cf - --exclude=./.git --exclude='./build*' --exclude='./fuzz-*' . | tar -C "$tree" -xf -
ln -s "$(cd "$build" && pwd)" "$tree/build"
if ! make -C "$tree" install DESTDIR="$scratch" PREFIX="$prefix" >/dev/null; then
  fail "make install from the copy of the tree failed"
elif ! make -C "$tree" clean >/dev/null || [ -L "$tree/build" ]; then
  fail "make clean in the copy of the tree left its build directory"
elif ! (cd "$scratch" && [ -f ".$record" ]); then
  fail "make install left no record of the install in the installed tree"
elif ! make -C "$tree" uninstall DESTDIR="$scratch" PREFIX="$prefix" >/dev/null; then
  fail "make uninstall after make clean failed"
else
  after=$(list)
  if [ "$after" != "$before" ]; then
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "make uninstall after make clean did not restore the file list (< before, > after)"
  else
    echo "   uninstall after make clean left the file list as it was"
  fi
fi

echo "== a missing GoogleTest stops a build with tests"
nogtest="build-no-gtest"
rm -rf "$nogtest"
if output=$(make test BUILD_DIR="$nogtest" CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE 2>&1); then
  fail "make test passed without GoogleTest"
elif ! grep -q "libgtest-dev" <<<"$output"; then
  echo "$output" | tail -n 20 >&2
  fail "make test without GoogleTest does not name libgtest-dev"
else
  echo "   make test fails and names libgtest-dev"
fi
rm -rf "$nogtest"

exit $status
