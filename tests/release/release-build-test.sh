#!/usr/bin/env bash
# The release flow as a release engineer runs it, with the stand-ins in place of
# the real components and a key pair made for this run (never the repository's):
# the synchronization drivers are re-signed through the outside-signer flow
# (image-sign digest, openssl pkeyutl, image-sign attach), the release-win64
# preset builds the installer, and the pre-release check passes. Then the
# same build with one image's version changed, or with a driver signed by
# another key, must fail naming the entry, and configuring the release preset
# with the test key or with the stand-ins must fail with a clear message.
#
# Needs the host build (build/host, made by scripts/test.sh). The release build
# goes to build/release-test-win64, beside build/win64, so that the compiler
# cache serves it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
host="$root/build/host"
build="$root/build/release-test-win64"
image_sign="$host/tools/image-sign"
overlay_pack="$host/tools/overlay-pack"
for tool in "$image_sign" "$overlay_pack"; do
  [ -x "$tool" ] || { echo "release-build-test: $tool is missing; run scripts/test.sh first" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect_output FILE TEXT: the command's output names TEXT. CMake folds long
# messages at a width that depends on the checkout's path, so line breaks and
# runs of blanks count as one blank on both sides.
flatten() { tr '\n' ' ' | tr -s ' '; }
expect_output() {
  if flatten <"$1" | grep -qF -- "$(printf '%s' "$2" | flatten)"; then pass "output names '$2'"; else fail "output lacks '$2'"; sed 's/^/    /' "$1" | tail -30; fi
}

echo "== a key pair for this run; its private half stays in the PEM file (the vault)"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/vault.pem" 2>/dev/null
openssl pkey -in "$work/vault.pem" -text -noout | "$image_sign" import-key "$work/unused-private.key" "$work/public.key" >/dev/null
rm "$work/unused-private.key"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/other.pem" 2>/dev/null
openssl pkey -in "$work/other.pem" -text -noout | "$image_sign" import-key "$work/other-private.key" "$work/other-public.key" >/dev/null

echo "== the components: the stand-ins, the drivers re-signed by the outside signer"
sign_outside() {  # IMAGE PEM
  "$image_sign" digest "$1" "$work/digest.bin" >/dev/null
  openssl pkeyutl -sign -inkey "$2" -pkeyopt digest:sha512 -pkeyopt rsa_padding_mode:pss \
    -pkeyopt rsa_pss_saltlen:64 -pkeyopt rsa_mgf1_md:sha1 -in "$work/digest.bin" -out "$work/signature.bin"
  "$image_sign" attach --pubkey "$work/public.key" --signature "$work/signature.bin" "$1"
}
declare -A images
for arch in x86 x64; do
  mkdir -p "$work/$arch"
  cp "$host/standins/$arch/tc4ohrxe.exe" "$host/standins/$arch/tg5ohrxe.sys" "$host/standins/$arch/tv8ohrxe.sys" "$work/$arch/"
  sign_outside "$work/$arch/tg5ohrxe.sys" "$work/vault.pem"
  if "$image_sign" verify --pubkey "$root/keys/test/test-only-public.key" "$work/$arch/tg5ohrxe.sys" >/dev/null; then
    fail "$arch tg5ohrxe.sys still verifies with the test key"
  fi
  upper="${arch^^}"
  images[QM_SERVICE_IMAGE_$upper]="$work/$arch/tc4ohrxe.exe"
  images[QM_SYNC_DRIVER_IMAGE_$upper]="$work/$arch/tg5ohrxe.sys"
  images[QM_ENV_DRIVER_IMAGE_$upper]="$work/$arch/tv8ohrxe.sys"
done
image_options=()
for setting in "${!images[@]}"; do image_options+=("-D$setting=${images[$setting]}"); done

echo "== release-win64 with those images and the run's key"
rm -f "$build/CMakeCache.txt"
start=$(date +%s)
if cmake --preset release-win64 -B "$build" "-DQM_IMAGE_SIGNING_PUBLIC_KEY=$work/public.key" "${image_options[@]}" \
     >"$work/configure.log" 2>&1 && cmake --build "$build" -j2 >"$work/build.log" 2>&1; then
  pass "release build ($(($(date +%s) - start)) s)"
else
  fail "release build"; tail -40 "$work/configure.log" "$work/build.log" 2>/dev/null
  exit 1
fi
installer="$build/app/qmdrvinst.exe"
if "$overlay_pack" verify "$installer" --pubkey "$work/public.key" >"$work/verify.log" 2>&1; then
  pass "pre-release check of the release installer"
else
  fail "pre-release check of the release installer"
fi
cat "$work/verify.log"
[ "$(grep -c '^ok ' "$work/verify.log")" -eq 7 ] && pass "seven checks ok" || fail "not seven checks ok"

echo "== the same installer checked with another key"
if "$overlay_pack" verify "$installer" --pubkey "$work/other-public.key" >"$work/other-key.log" 2>&1; then
  fail "the check passed with another key"
else
  expect_output "$work/other-key.log" "FAILED  x64 tg5ohrxe  signature does not verify"
  expect_output "$work/other-key.log" "FAILED  key"
fi

# rebuild_must_fail NAME SETTING FILE TEXT...: the release build with one image
# replaced fails, names the entry, and leaves no installer behind; then the
# setting gets its good image back.
rebuild_must_fail() {
  local name="$1" setting="$2" file="$3"; shift 3
  cmake -B "$build" "-D$setting=$file" >"$work/$name-configure.log" 2>&1 || { fail "$name: configure"; return; }
  if cmake --build "$build" -j2 >"$work/$name.log" 2>&1; then
    fail "$name: the release build accepted it"
  else
    pass "$name: the release build refuses it"
    for text in "$@"; do expect_output "$work/$name.log" "$text"; done
    [ ! -e "$installer" ] && pass "$name: no installer left in app/" || fail "$name: $installer left behind"
  fi
  cmake -B "$build" "-D$setting=${images[$setting]}" >/dev/null 2>&1
}

echo "== one image's version changed"
cp "$work/x64/tv8ohrxe.sys" "$work/tv8ohrxe-3.2.sys"
python3 - "$work/tv8ohrxe-3.2.sys" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
fixed = data.find(bytes([0xBD, 0x04, 0xEF, 0xFE]))  # VS_FIXEDFILEINFO
assert fixed > 0
data[fixed + 8:fixed + 12] = (3 << 16 | 2).to_bytes(4, "little")  # file version 3.2
open(path, "wb").write(data)
PY
rebuild_must_fail version QM_ENV_DRIVER_IMAGE_X64 "$work/tv8ohrxe-3.2.sys" \
  "FAILED  x64 tv8ohrxe  version 3.2.0.0, the installer wants 3.1.0.0"

echo "== a synchronization driver signed with another key"
cp "$work/x86/tg5ohrxe.sys" "$work/tg5ohrxe-other.sys"
"$image_sign" sign --key "$work/other-private.key" "$work/tg5ohrxe-other.sys" >/dev/null
rebuild_must_fail other-key QM_SYNC_DRIVER_IMAGE_X86 "$work/tg5ohrxe-other.sys" \
  "FAILED  x86 tg5ohrxe  signature does not verify"
echo "== the stand-in as built (signed with the test key)"
rebuild_must_fail standin QM_SYNC_DRIVER_IMAGE_X86 "$host/standins/x86/tg5ohrxe.sys" \
  "FAILED  x86 tg5ohrxe  signature does not verify"

echo "== configuring the release preset with the test key, or with the stand-ins"
if cmake --preset release-win64 -B "$work/with-test-key" "${image_options[@]}" >"$work/test-key.log" 2>&1; then
  fail "release preset accepted the test key"
else
  pass "release preset refuses the test key"
  expect_output "$work/test-key.log" "is the repository's test key"
fi
if cmake --preset release-win64 -B "$work/with-standins" "-DQM_IMAGE_SIGNING_PUBLIC_KEY=$work/public.key" \
     >"$work/standins.log" 2>&1; then
  fail "release preset accepted the stand-ins"
else
  pass "release preset refuses the stand-ins"
  expect_output "$work/standins.log" "never the stand-ins"
fi
if cmake --preset release-win64 -B "$work/as-they-are" >"$work/as-they-are.log" 2>&1; then
  fail "release preset accepted the default configuration"
else
  pass "release preset refuses the default configuration (stand-ins and test key)"
  expect_output "$work/as-they-are.log" "never the stand-ins"
  expect_output "$work/as-they-are.log" "is the repository's test key"
fi

if [ "$failures" -ne 0 ]; then
  echo "release-build-test: $failures check(s) failed"
  exit 1
fi
echo "release-build-test: all passed"
