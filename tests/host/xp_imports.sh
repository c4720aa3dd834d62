#!/bin/sh
# Fails when the exe would not start on the oldest Windows a store runs:
# an imported function that is not in the reviewed list of what that Windows
# provides, or a PE header that asks for a later Windows. Runs on the build
# machine; no Wine needed.
#   xp_imports.sh <objdump> <exe> <list> <newest OS version, e.g. 5.1>
#   xp_imports.sh --list <objdump> <exe>   prints the exe's imports in the list's form
#   xp_imports.sh --review <c++> <list>     checks a list's Windows functions against
#     MinGW-w64's headers at XP's API level, which declare a later Windows' calls
#     only for that Windows (msvcrt's are the C runtime, which the headers do not date)
set -eu

imports() {
  # "dll function" a line, the DLL in lower case; an import by ordinal as "#<n>".
  "$1" -p "$2" | awk '
    /^[[:space:]]*DLL Name:/ { dll = tolower($3); inside = 1; next }
    inside && /^[[:space:]]*$/ { inside = 0; next }
    inside && /^[[:space:]]*vma:/ { next }
    inside && NF >= 3 { print dll " " $3; next }
    inside && NF == 2 { print dll " #" $2 }
  ' | sort -u
}

if [ "${1:-}" = "--list" ]; then
  imports "$2" "$3"
  exit 0
fi

if [ "${1:-}" = "--review" ]; then
  source=$(mktemp --suffix=.cpp)
  trap 'rm -f "$source"' EXIT
  {
    printf '#include <%s>\n' windows.h commctrl.h commdlg.h shlobj.h shellapi.h ole2.h oleauto.h aclapi.h sddl.h
    echo 'void* const kImports[] = {'
    grep -v '^#' "$3" | awk 'NF == 2 && $1 != "msvcrt.dll" { print "  (void*)&" $2 "," }'
    echo '};'
  } >"$source"
  "$2" -fsyntax-only -fpermissive -w -D_WIN32_WINNT=0x0501 -DWINVER=0x0501 "$source"
  echo "every Windows function of $(basename "$3") is declared at XP's API level"
  exit 0
fi

objdump=$1 exe=$2 list=$3 newest=$4
found=$(imports "$objdump" "$exe")
if [ -z "$found" ]; then
  echo "no imports read from $exe" >&2
  exit 1
fi
allowed=$(grep -v '^#' "$list" | grep -v '^[[:space:]]*$' | sort -u)
missing=$(printf '%s\n' "$found" | grep -vxF "$allowed" || true)
status=0
if [ -n "$missing" ]; then
  echo "$exe imports what the reviewed list of $(basename "$list") does not hold;" >&2
  echo "Windows $newest may not have it (bind it at run time, or review it and add it):" >&2
  printf '%s\n' "$missing" | sed 's/^/  /' >&2
  status=1
fi

# The loader refuses an exe whose header names a later Windows than its own.
header=$("$objdump" -p "$exe")
for field in OSystem Subsystem; do
  major=$(printf '%s\n' "$header" | awk -v f="Major${field}Version" '$1 == f { print $2 }')
  minor=$(printf '%s\n' "$header" | awk -v f="Minor${field}Version" '$1 == f { print $2 }')
  if [ -z "$major" ] || [ -z "$minor" ]; then
    echo "no $field version in the header of $exe" >&2
    status=1
  elif ! awk -v a="$major.$minor" -v b="$newest" 'BEGIN { split(a, x, "."); split(b, y, ".");
         exit !(x[1] < y[1] || (x[1] == y[1] && x[2] <= y[2])) }'; then
    echo "$exe asks for Windows $major.$minor in its $field version; Windows $newest would refuse it" >&2
    status=1
  fi
done
if ! printf '%s\n' "$header" | grep -q '^Subsystem.*(Windows GUI)'; then
  echo "$exe is not a Windows GUI program" >&2
  status=1
fi
[ $status -eq 0 ] && echo "$(printf '%s\n' "$found" | wc -l) imported functions, all in Windows $newest; header fits"
exit $status
