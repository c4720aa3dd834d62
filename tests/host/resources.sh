#!/bin/sh
# Fails when the exe's resources do not say what Windows and a technician read
# from them: every resource in the language of the version block (Greek,
# code page 1253), the version taken from the project's, a copyright line,
# and a manifest naming the project's version and the Windows versions the
# tool supports. Runs on the build machine; no Wine needed.
#   resources.sh <windres> <exe> <version>
set -eu
windres=$1 exe=$2 version=$3
rc=$("$windres" -J coff -i "$exe" -O rc)
status=0
fail() { echo "$exe: $*" >&2; status=1; }

languages=$(printf '%s\n' "$rc" | sed -n 's/^LANGUAGE //p' | sort -u)
[ "$languages" = "8, 1" ] || fail "resources tagged $(printf '%s' "$languages" | tr '\n' ';') instead of Greek (8, 1) alone"
printf '%s\n' "$rc" | grep -q "VALUE \"FileVersion\", \"$version\"" || fail "FileVersion is not $version"
printf '%s\n' "$rc" | grep -q "VALUE \"ProductVersion\", \"$version\"" || fail "ProductVersion is not $version"
printf '%s\n' "$rc" | grep -q 'VALUE "Translation", 0x408, 1253' || fail "the version block is not Greek, 1253"
printf '%s\n' "$rc" | grep -q 'VALUE "LegalCopyright", "Copyright (C) ' || fail "no copyright line"
grep -aq "name=\"Corvanel.Rondex.Install\" version=\"$version\"" "$exe" || fail "the manifest does not name version $version"
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
          4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
          8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  grep -aq "supportedOS Id=\"{$os}\"" "$exe" || fail "the manifest does not declare supportedOS {$os}"
done
[ $status -eq 0 ] && echo "resources in Greek, version $version, copyright and manifest in place"
exit $status
