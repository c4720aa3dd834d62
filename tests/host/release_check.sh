#!/usr/bin/env bash
# Checks scripts/release on the commit checked out: two clones in different
# folders give the same bytes; the exe is small enough to hand out; a tree with
# uncommitted changes is refused; signing with a throw-away certificate gives
# a signature that osslsigncode verifies, and a wrong password or a missing
# certificate stops the release with one clear line and no exe left behind.
# Runs on the build machine; no Wine needed. Takes a few minutes: each release
# builds the exe from nothing.
#   release_check.sh <repository>
set -euo pipefail
repo=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "release check: $*" >&2
  failures=$((failures + 1))
}

one=$work/one/rondex-install
two=$work/a/much/longer/path/elsewhere/rx
git clone -q "$repo" "$one"
git clone -q "$repo" "$two"

for clone in "$one" "$two"; do
  (cd "$clone" && scripts/release >"$clone.log" 2>&1) || {
    cat "$clone.log" >&2
    fail "scripts/release failed in $clone"
  }
done
version=$(sed -n 's/^project(RondexInstall VERSION \([0-9.]*\) .*/\1/p' "$one/CMakeLists.txt")
files=$(cd "$one/dist" && ls)
expected="rondex-install-$version-i686.debug rondex-install-$version-i686.zip rondex-install-$version-x86_64.debug rondex-install-$version-x86_64.zip SHA256SUMS"
[ "$(echo $files | tr ' ' '\n' | sort | tr '\n' ' ')" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
  fail "dist/ holds '$files', not '$expected'"
for f in $files; do
  cmp -s "$one/dist/$f" "$two/dist/$f" || fail "$f differs between two builds of the same commit"
done
(cd "$one/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match dist/"
for arch in i686 x86_64; do
  mkdir -p "$work/unpacked-$arch"
  unzip -q "$one/dist/rondex-install-$version-$arch.zip" -d "$work/unpacked-$arch"
  [ "$(cd "$work/unpacked-$arch" && ls | tr '\n' ' ')" = "README.md RELEASE-NOTES.txt rondex-install.exe " ] ||
    fail "the $arch archive holds $(cd "$work/unpacked-$arch" && ls | tr '\n' ' ')"
  size=$(stat -c %s "$work/unpacked-$arch/rondex-install.exe")
  [ "$size" -lt 5000000 ] || fail "the $arch exe is $size bytes, not under 5 MB"
  "$arch-w64-mingw32-objdump" -h "$work/unpacked-$arch/rondex-install.exe" | grep -q '\.debug_info' &&
    fail "the $arch exe still holds its debug information"
  # The link's text, from the hex dump's text column.
  link=$("$arch-w64-mingw32-objdump" -s -j .gnu_debuglink "$work/unpacked-$arch/rondex-install.exe" |
    sed -n 's/^ [0-9a-f]\{6,\} .\{35\}  //p' | tr -d '\n')
  [[ $link == "rondex-install-$version-$arch.debug."* ]] ||
    fail "the $arch exe's debug link names '$link', not its debug file"
  echo "$arch: rondex-install.exe is $size bytes"
done

# A tree with changes is refused with one line, and builds nothing.
echo "changed" >>"$one/README.md"
if out=$(cd "$one" && scripts/release 2>&1); then
  fail "a release was made from a tree with uncommitted changes"
else
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && grep -q "not committed" <<<"$out" ||
    fail "the refusal of a changed tree said: $out"
fi
(cd "$one" && git checkout -q README.md)

# Signing with a throw-away certificate.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Rondex install release check" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" -passout pass:s3cret
before=$(cd "$two/dist" && sha256sum -- *)
for bad in "missing:$work/nothing.pfx:s3cret" "wrong password:$work/cert.pfx:wrong"; do
  IFS=: read -r what pfx password <<<"$bad"
  if out=$(cd "$two" && RONDEX_SIGN_PASSWORD=$password scripts/release --arch i686 --sign "$pfx" 2>&1); then
    fail "a release was signed with a $what certificate"
  else
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && grep -q "certificate" <<<"$out" ||
      fail "the $what certificate gave: $out"
    # Refused before anything was built: the last release is as it was, and no exe is half-signed.
    [ "$(cd "$two/dist" && sha256sum -- *)" = "$before" ] || fail "a $what certificate changed dist/"
  fi
done
if (cd "$two" && RONDEX_SIGN_PASSWORD=s3cret scripts/release --arch i686 --sign "$work/cert.pfx" >"$work/signed.log" 2>&1); then
  mkdir -p "$work/signed"
  unzip -q "$two/dist/rondex-install-$version-i686.zip" -d "$work/signed"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/rondex-install.exe" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "the signed exe's signature does not verify"; }
  grep -q "Signed with Authenticode" "$work/signed/RELEASE-NOTES.txt" || fail "the release note does not say it is signed"
else
  cat "$work/signed.log" >&2
  fail "scripts/release --sign failed with a good certificate"
fi

if [ $failures -ne 0 ]; then
  echo "release check: $failures failures" >&2
  exit 1
fi
echo "release check: the same bytes twice, exes under 5 MB, refusals and signature as they should be"
cat "$one/dist/SHA256SUMS"
