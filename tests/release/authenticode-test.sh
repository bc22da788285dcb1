#!/usr/bin/env bash
# Authenticode after packing: a packed installer signed with osslsigncode and a
# throwaway self-signed certificate verifies, still passes the pre-release
# check, and a payload-bearing image signed the same way still installs on a
# simulated machine: the certificate lies after the overlay, where the
# installer's reader ignores it. A byte changed after signing breaks the
# Authenticode signature (so its check can fail).
#
# Needs the host build (build/host) and the win64 build (build/win64).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
host="$root/build/host"
installer="$root/build/win64/app/qmdrvinst.exe"
overlay_pack="$host/tools/overlay-pack"
winsim="$host/winsim/winsim"
for file in "$installer" "$overlay_pack" "$winsim" "$host/app/qmdrvinst" "$host/standins/qmdrvinst-host.exe"; do
  [ -e "$file" ] || { echo "authenticode-test: $file is missing; build the host and win64 presets first" >&2; exit 1; }
done
command -v osslsigncode >/dev/null || { echo "authenticode-test: osslsigncode is missing (scripts/install-deps.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== a throwaway code-signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillmarsh throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/cert-key.pem" -out "$work/cert.pem" 2>/dev/null

sign() {  # IN OUT
  osslsigncode sign -certs "$work/cert.pem" -key "$work/cert-key.pem" -h sha256 \
    -n "Quillmarsh driver installer" -in "$1" -out "$2" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; return 1; }
}
authenticode_ok() {  # FILE
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify-$(basename "$1").log" 2>&1
}

echo "== the win64 installer, packed, then signed"
sign "$installer" "$work/qmdrvinst.exe" && pass "osslsigncode sign" || fail "osslsigncode sign"
authenticode_ok "$work/qmdrvinst.exe" && pass "osslsigncode verify" || { fail "osslsigncode verify"; cat "$work/verify-qmdrvinst.exe.log"; }
"$overlay_pack" list "$work/qmdrvinst.exe" >"$work/list.log" 2>&1 || true
grep -q "bytes after the overlay (ignored)" "$work/list.log" && pass "the certificate follows the overlay" \
  || { fail "overlay-pack list"; cat "$work/list.log"; }
if "$overlay_pack" verify "$work/qmdrvinst.exe" --pubkey "$root/keys/test/test-only-public.key" >"$work/check.log" 2>&1; then
  pass "pre-release check of the signed installer"
else
  fail "pre-release check of the signed installer"
fi
cat "$work/check.log"

echo "== a byte of the payload changed after signing"
cp "$work/qmdrvinst.exe" "$work/tampered.exe"
size=$(stat -c %s "$installer")
printf '\x5A' | dd of="$work/tampered.exe" bs=1 seek=$((size - 100)) conv=notrunc status=none
authenticode_ok "$work/tampered.exe" && fail "osslsigncode verify accepted a changed payload" \
  || pass "osslsigncode verify refuses a changed payload"

echo "== a signed payload-bearing image on a simulated machine"
sign "$host/standins/qmdrvinst-host.exe" "$work/host-signed.exe" && authenticode_ok "$work/host-signed.exe" \
  && pass "host image signed and verified" || fail "signing the host image"
machine="$work/machine"
module='C:\Program Files\Quillmarsh\qmdrvinst.exe'
"$winsim" new "$machine" >/dev/null
"$winsim" put "$machine" "$module" --from "$work/host-signed.exe" >/dev/null
WINSIM_MACHINE="$machine" "$host/app/qmdrvinst" /drv:install >"$work/run.log" 2>&1 || true
cat "$work/run.log"
grep -q "^exit code: -100 " "$work/run.log" && pass "first install answers -100 (restart for the boot driver)" \
  || fail "install from the signed image"
"$winsim" dir "$machine" 'C:\Windows\system32\drivers' >"$work/drivers.log"
grep -q "tg5ohrxe.sys" "$work/drivers.log" && grep -q "tv8ohrxe.sys" "$work/drivers.log" \
  && pass "both drivers installed" || { fail "drivers missing"; cat "$work/drivers.log"; }
# The run read the signed file: it is still the program's file, and the same
# file with its overlay's signature damaged makes the install fail (-200).
"$winsim" dir "$machine" 'C:\Program Files\Quillmarsh' >"$work/program.log"
grep -q "$(stat -c %s "$work/host-signed.exe")" "$work/program.log" \
  && pass "the program file is the signed image" || { fail "program file"; cat "$work/program.log"; }
overlay_start=$("$overlay_pack" list "$work/host-signed.exe" | sed -n 's/^overlay at file offset \([0-9]*\),.*/\1/p')
cp "$work/host-signed.exe" "$work/host-damaged.exe"
printf 'X' | dd of="$work/host-damaged.exe" bs=1 seek="$overlay_start" conv=notrunc status=none
"$winsim" new "$work/machine2" >/dev/null
"$winsim" put "$work/machine2" "$module" --from "$work/host-damaged.exe" >/dev/null
WINSIM_MACHINE="$work/machine2" "$host/app/qmdrvinst" /drv:install >"$work/run2.log" 2>&1 || true
grep -q "^exit code: -200 " "$work/run2.log" && pass "a damaged payload in the signed image fails the install (-200)" \
  || { fail "the damaged image"; cat "$work/run2.log"; }

if [ "$failures" -ne 0 ]; then
  echo "authenticode-test: $failures check(s) failed"
  exit 1
fi
echo "authenticode-test: all passed"
