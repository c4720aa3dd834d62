#!/bin/sh
# layers.sh over a small tree of its own: an include from a subfolder up to a
# higher layer must fail and be named, one down to a lower layer must pass.
#   layers_fixture.sh <layers.sh>
set -eu
layers=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/text" "$tree/support/archive" "$tree/environment/loaders"
echo '#include "text/ansi_string.h"' > "$tree/support/archive/zip.cpp"
echo '#include "support/archive/zip.h"' > "$tree/environment/loaders/devices.cpp"
: > "$tree/text/ansi_string.h"
sh "$layers" "$tree" >/dev/null || { echo "downward includes from subfolders were refused" >&2; exit 1; }
echo '#include "environment/idriver_srv.h"' >> "$tree/support/archive/zip.cpp"
if out=$(sh "$layers" "$tree" 2>&1); then
  echo "an include from support/archive/ up to environment/ passed" >&2
  exit 1
fi
echo "$out" | grep -q '^support/archive/zip.cpp:2: includes environment/idriver_srv.h, from environment/, a layer above support/$' || {
  echo "the back edge was refused without naming its file and line: $out" >&2
  exit 1
}
echo "a back edge from a subfolder is named; downward includes pass"
