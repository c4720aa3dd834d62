#!/bin/sh
# Fails on an include of a higher layer: every product file may include only
# headers of its own folder's layer and the layers below it, as its library
# may link only the libraries below it. A subfolder (support/archive/,
# environment/loaders/, ...) is part of the layer of the folder it lies in:
# the first part of a path names the layer, whatever lies below it. Names
# each file and line at fault. Runs on the build machine; no Wine needed.
#   layers.sh <source root>
set -eu
root=$1
# Lowest first; a library never includes from a folder to its right.
order="text platform support paramstore storage environment app"
files=$(cd "$root" && for folder in $order; do [ -d "$folder" ] && find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \); done | sort)
if [ -z "$files" ]; then
  echo "no product files under $root" >&2
  exit 1
fi
cd "$root"
# shellcheck disable=SC2086
awk -v order="$order" '
  BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    split(FILENAME, own, "/")
    match($0, /"[^"]*"/)
    header = substr($0, RSTART + 1, RLENGTH - 2)
    split(header, target, "/")
    if ((target[1] in rank) && rank[target[1]] > rank[own[1]]) {
      printf "%s:%d: includes %s, from %s/, a layer above %s/\n", FILENAME, FNR, header, target[1], own[1]
      bad = 1
    }
  }
  END { exit bad }
' $files
echo "every include of $(printf '%s\n' $files | wc -l) files stays in its layer or below"
