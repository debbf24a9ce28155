#!/usr/bin/env bash
# Tests scripts/windows/sign.sh on a copy of a Windows program with a throw-away self-signed
# certificate made here (in a temporary folder, removed afterwards):
#   scripts/windows/test-sign.sh PROGRAM.exe
# The signed copy verifies against that certificate; a wrong password or no certificate fails
# loudly and leaves the file untouched; the password shows in no output.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
program="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

password="throw-away-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=NIVARO test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$tmp/key.pem" -in "$tmp/cert.pem" -out "$tmp/signer.p12" \
  -passout "pass:$password"
rm -f "$tmp/key.pem"

cp "$program" "$tmp/unsigned.exe"
cp "$program" "$tmp/program.exe"
verify() { osslsigncode verify -CAfile "$tmp/cert.pem" -in "$1" >"$1.verify" 2>&1; }

echo "== signing: a self-signed certificate, then osslsigncode verify"
NIVARO_SIGN_PKCS12="$tmp/signer.p12" NIVARO_SIGN_PASSWORD="$password" \
  bash "$repo/scripts/windows/sign.sh" "$tmp/program.exe" >"$tmp/sign.out" 2>&1 ||
  fail "sign.sh failed: $(cat "$tmp/sign.out")"
verify "$tmp/program.exe" || fail "the signed program does not verify: $(tail -3 "$tmp/program.exe.verify")"
grep -q "Signature verification: ok" "$tmp/program.exe.verify" || fail "no verified signature"
grep -q "CN=NIVARO test signer" "$tmp/program.exe.verify" || fail "signed by someone else"
verify "$tmp/unsigned.exe" && fail "osslsigncode verify passed an unsigned program"

echo "== signing: a wrong password and a missing certificate change nothing"
cp "$program" "$tmp/wrong.exe"
NIVARO_SIGN_PKCS12="$tmp/signer.p12" NIVARO_SIGN_PASSWORD="not-$password" \
  bash "$repo/scripts/windows/sign.sh" "$tmp/wrong.exe" >>"$tmp/sign.out" 2>&1 &&
  fail "sign.sh succeeded with a wrong password"
cmp -s "$program" "$tmp/wrong.exe" || fail "a failed signing changed the file"
NIVARO_SIGN_PKCS12="$tmp/missing.p12" NIVARO_SIGN_PASSWORD="$password" \
  bash "$repo/scripts/windows/sign.sh" "$tmp/wrong.exe" >>"$tmp/sign.out" 2>&1 &&
  fail "sign.sh succeeded without a certificate file"
cmp -s "$program" "$tmp/wrong.exe" || fail "signing without a certificate changed the file"
grep -q "NOT signed" "$tmp/sign.out" || fail "a failed signing was not told"
grep -qF "$password" "$tmp/sign.out" && fail "sign.sh printed the password"
ls "$tmp" | grep -q '\.signing$\|\.sign\.log$' && fail "sign.sh left temporary files"

if [ "$failures" -gt 0 ]; then
  echo "signing tests: $failures failed" >&2
  exit 1
fi
echo "   $(basename "$program"): signed and verified; bad certificates refused"
