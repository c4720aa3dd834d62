#!/bin/sh
# Fails when the exe imports a library that is not in the reviewed list: a
# library Windows would look for beside the exe first, where anybody may have
# left one. Runs on the build machine; no Wine needed.
#   exe_imports.sh <objdump> <exe> <list>
set -eu
objdump=$1 exe=$2 list=$3
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
if [ -z "$imports" ]; then
  echo "no imports read from $exe" >&2
  exit 1
fi
allowed=$(grep -v '^#' "$list" | grep -v '^[[:space:]]*$' | tr 'A-Z' 'a-z' | sort -u)
unexpected=$(printf '%s\n' "$imports" | grep -vxF "$allowed" || true)
if [ -n "$unexpected" ]; then
  echo "$exe imports libraries that are not known DLLs; load them at run time from the system folder:" >&2
  printf '  %s\n' $unexpected >&2
  exit 1
fi
echo "$(printf '%s\n' "$imports" | wc -l) imports, all known DLLs"
