#!/bin/sh
# Gives every source file of the tree its licence line, SPDX-License-Identifier: MIT,
# as its first line (after the #! line of a script), in the file's own comment form:
# "//" in C++, "#" in CMake, make and shell files, '.\"' in manual pages. Files that
# have the line are left as they are, so the script can run again at any time.
#
#   sh scripts/spdx.sh           add the line where it is missing
#   sh scripts/spdx.sh --check   only list the files without it; fails if there are any
#
# The files are those git knows or would add (tracked, or new and not ignored), or all
# files when the tree is not a git work tree. Data files (LICENSE, *.md, *.in) are not
# sources and get no line.
set -eu
cd "$(dirname "$0")/.."

tag="SPDX-License-Identifier: MIT"
check=no
case ${1:-} in
  --check) check=yes ;;
  "") ;;
  *) echo "usage: sh scripts/spdx.sh [--check]" >&2; exit 2 ;;
esac

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . \( -name .git -o -name 'build' -o -name 'build-*' -o -name 'fuzz-*' \) -prune \
      -o -type f -print | sed 's|^\./||'
  fi
}

# The comment that starts the line in this file, or nothing for a file that is no source.
comment_of() {
  case $1 in
    *.cc | *.h | *.cpp | *.hpp) echo "//" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | Makefile | */Makefile | *.sh) echo "#" ;;
    docs/*.[1-9]) echo '.\"' ;;
    *.md | *.in | *.txt | LICENSE | .gitignore | */.gitignore) ;;
    *) if head -c 2 "$1" 2>/dev/null | grep -q '^#!'; then echo "#"; fi ;;
  esac
}

# Whether the first line, or the line after a #! line, holds the tag.
has_tag() {
  SPDX_TAG=$tag awk '
    NR == 1 && /^#!/ { next }
    { found = index($0, ENVIRON["SPDX_TAG"]) > 0; exit }
    END { exit found ? 0 : 1 }' "$1"
}

tmp=$(mktemp "${TMPDIR:-/tmp}/spdx.XXXXXX")
trap 'rm -f "$tmp" "$tmp.out"' EXIT
list_files | LC_ALL=C sort | while IFS= read -r file; do
  if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
  comment=$(comment_of "$file")
  [ -n "$comment" ] || continue
  has_tag "$file" && continue
  if [ "$check" = yes ]; then
    echo "$file"
    continue
  fi
  # Through the environment: awk -v would read the backslash of '.\"' as an escape.
  SPDX_LINE="$comment $tag" awk '
    NR == 1 && /^#!/ { print; print ENVIRON["SPDX_LINE"]; next }
    NR == 1 { print ENVIRON["SPDX_LINE"] }
    { print }
    END { if (NR == 0) print ENVIRON["SPDX_LINE"] }' "$file" >"$tmp"
  # Written back in place, so that the file keeps its mode (scripts stay executable).
  cat "$tmp" >"$file"
  echo "added: $file"
done >"$tmp.out"
if [ "$check" = yes ] && [ -s "$tmp.out" ]; then
  echo "These files lack the line \"$tag\" (sh scripts/spdx.sh adds it):" >&2
  cat "$tmp.out" >&2
  rm -f "$tmp.out"
  exit 1
fi
cat "$tmp.out"
rm -f "$tmp.out"
