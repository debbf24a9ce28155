#!/usr/bin/env bash
# Signs Windows programs and installers in place (Authenticode, with osslsigncode):
#   scripts/windows/sign.sh FILE.exe...
# The certificate comes from the environment, never from the repository:
#   NIVARO_SIGN_PKCS12     a .p12/.pfx file with the certificate, its chain and the private key
#   NIVARO_SIGN_PASSWORD   its password (read by osslsigncode from a pipe: it never appears on a
#                          command line, in a file or in the output)
#   NIVARO_SIGN_TIMESTAMP  optional: a timestamp server's URL (RFC 3161), so the signature stays
#                          valid after the certificate expires
# A file is replaced only by its signed copy, once that is written whole; any failure leaves the
# file as it was and exits non-zero.
set -euo pipefail
if [ -z "${NIVARO_SIGN_PKCS12:-}" ]; then
  echo "sign.sh: NIVARO_SIGN_PKCS12 is not set: nothing signed" >&2
  exit 2
fi
if [ ! -r "$NIVARO_SIGN_PKCS12" ]; then
  echo "sign.sh: the certificate file cannot be read: $NIVARO_SIGN_PKCS12" >&2
  exit 2
fi
[ $# -gt 0 ] || { echo "usage: sign.sh FILE.exe..." >&2; exit 2; }
timestamp=()
[ -n "${NIVARO_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$NIVARO_SIGN_TIMESTAMP")

for file in "$@"; do
  signed="$file.signing"
  rm -f "$signed"
  # printf is a shell builtin: the password goes down the pipe without becoming an argument.
  if ! printf '%s' "${NIVARO_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$NIVARO_SIGN_PKCS12" -readpass - -h sha256 \
      -n "NIVARO Downloader" "${timestamp[@]}" -in "$file" -out "$signed" >"$file.sign.log" 2>&1; then
    echo "sign.sh: $file NOT signed: $(grep -v '^\s*$' "$file.sign.log" | tail -2 | tr '\n' ' ')" >&2
    rm -f "$signed" "$file.sign.log"
    exit 1
  fi
  rm -f "$file.sign.log"
  mv -f "$signed" "$file"
  echo "signed: $file"
done
