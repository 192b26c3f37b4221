#!/bin/sh
# SPDX-License-Identifier: MIT
# That the build refuses an include which runs back up the layers: each layer's library
# compiles against a view of its own (build/layer-includes/<target>) that holds only
# itself and the layers below it. For each view, a header of every layer it may use must
# compile and a header of every other layer must not be found; and no source file may
# reach past its view with a path relative to its own folder ("../batch/...").
#   sh check_layers.sh CXX LAYER_VIEWS SOURCE_DIR
set -eu
cxx=$1
views=$2
src=$3

# One header of each layer and tool.
header() {
  case $1 in
    base) echo base/bytes.h ;;
    host) echo host/host.h ;;
    files) echo files/files.h ;;
    disk) echo disk/track_reader.h ;;
    cells) echo cells/cell_stream.h ;;
    flux) echo flux/flux_image.h ;;
    formats) echo formats/image_format.h ;;
    batch) echo batch/console.h ;;
    unspool) echo unspool/catalogue.h ;;
    retrack) echo retrack/convert_track_image.h ;;
  esac
}

# Whether the header compiles against the view. The probe stands in a folder of its own,
# which the compiler searches first for a quoted include.
probe_dir=$(mktemp -d "${TMPDIR:-/tmp}/ti-layers.XXXXXX")
trap 'rm -rf "$probe_dir"' EXIT INT TERM
compiles() {
  printf '#include "%s"\n' "$(header "$2")" >"$probe_dir/probe.cc"
  "$cxx" -std=c++20 -fsyntax-only -I"$views/$1" "$probe_dir/probe.cc" 2>/dev/null
}

failed=0
# view: the layers it may use (itself included); every other one must stay out of sight.
check() {
  view=$1
  shift
  for layer in base host files disk cells flux formats batch unspool retrack; do
    case " $* " in
      *" $layer "*)
        compiles "$view" "$layer" || { echo "$view: does not see $layer, which it may use"; failed=1; } ;;
      *)
        ! compiles "$view" "$layer" || { echo "$view: sees $layer, which it must not use"; failed=1; } ;;
    esac
  done
}

check ti_base base
check ti_host base host
check ti_files base host files
check ti_disk base host files disk
check ti_cells base host files disk cells
check ti_formats base host files disk cells flux formats
check ti_batch base host files batch
check ti_flux base host files disk cells flux
check unspool_core base host files disk cells flux formats batch unspool
check retrack_core base host files disk cells flux formats batch retrack

relative=$(cd "$src" && grep -rn '#include "\.\.' base host files disk cells flux formats batch unspool retrack || true)
if [ -n "$relative" ]; then
  echo "includes that reach past the layer's view:"
  echo "$relative"
  failed=1
fi
exit $failed
