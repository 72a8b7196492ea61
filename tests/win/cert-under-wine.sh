#!/usr/bin/env bash
# corvane-cert.exe under Wine, linked with the static OpenSSL: a CA, then a server certificate
# signed by it, and OpenSSL's own tool on the host verifies the chain and reads the PFX with a
# password that holds shell characters.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'secret&>pw\n' >pw.txt
# Wine's console writes CR LF line ends.
run() { "${CORVANE_WINE:-wine}" "$exe" "$@" | tr -d '\r'; }
ca_out=$(run ca "Test CA" --out out --bits 2048 --digest sha384 --password-file pw.txt)
[ "$ca_out" = 'out\Test_CA.pfx' ] || { echo "CA paths: $ca_out"; exit 1; }
run server www.example.test --ca out/Test_CA.pfx --ca-password-file pw.txt --out out \
  --san '*.example.test' --san 127.0.0.1 >paths.txt
[ "$(wc -l <paths.txt)" -eq 3 ] || { echo "server paths:"; cat paths.txt; exit 1; }
openssl pkcs12 -in out/Test_CA.pfx -nokeys -passin file:pw.txt -out ca.pem 2>/dev/null
openssl verify -CAfile ca.pem out/www.example.test-certonly.pem
openssl x509 -in out/www.example.test-certonly.pem -noout -ext subjectAltName |
  grep -q 'DNS:\*.example.test' || { echo "the wildcard SAN is missing"; exit 1; }
if run server www.example.test --ca out/Test_CA.pfx --ca-password-file /dev/null --out out 2>err.txt; then
  echo "an empty password was accepted"; exit 1
fi
# The current user's trusted roots: the CA goes in (Wine asks nothing where Windows asks the
# user), is listed under our name, and its removal is never reported done while it is still there
# (Wine's system store keeps deleted entries: the registry entry is removed by hand then).
trusted=$(run trust out/Test_CA.pfx --password-file pw.txt)
thumbprint=$(sed -n 's/.*(thumbprint \([0-9A-F]\{40\}\)) is now trusted.*/\1/p' <<<"$trusted")
[ -n "$thumbprint" ] || { echo "trust: $trusted"; exit 1; }
run trust ca.pem | grep "was already trusted" >/dev/null || { echo "trusted twice"; exit 1; }
run trusted | grep -A2 "^CN=Test CA$" | grep "thumbprint:  $thumbprint" >/dev/null ||
  { echo "trusted does not list it:"; run trusted; exit 1; }
if run untrust ca.pem >untrust.txt 2>&1; then
  grep -q 'is no longer trusted' untrust.txt || { cat untrust.txt; exit 1; }
else
  grep -q 'still among the trusted roots' untrust.txt || { cat untrust.txt; exit 1; }
  "${CORVANE_WINE:-wine}" reg delete \
    "HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint" /f >/dev/null
fi
if run trusted | grep "$thumbprint" >/dev/null; then echo "the root is still there"; exit 1; fi
# A CA limited to names goes in trusted for server authentication only (the store's purposes are
# read back by the Windows tests); its own certificate allows TLS server authentication alone.
run ca "Limited CA" --out out --bits 2048 --password-file pw.txt --permit localhost >/dev/null
openssl pkcs12 -in out/Limited_CA.pfx -nokeys -passin file:pw.txt 2>/dev/null |
  openssl x509 -noout -ext extendedKeyUsage | grep -qx '    TLS Web Server Authentication' ||
  { echo "the limited CA is not limited to server authentication"; exit 1; }
limited=$(run trust out/Limited_CA.pfx --password-file pw.txt)
grep -q "is now trusted by this user's Windows for server authentication only" <<<"$limited" ||
  { echo "trust of a limited CA: $limited"; exit 1; }
limited_thumbprint=$(sed -n 's/.*(thumbprint \([0-9A-F]\{40\}\)).*/\1/p' <<<"$limited")
"${CORVANE_WINE:-wine}" reg delete \
  "HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$limited_thumbprint" /f >/dev/null
# --help and COMMAND --help go to stdout with exit code 0, for a script or a pipe to read.
help=$(run --help) || { echo "--help failed"; exit 1; }
grep -q '^  renew  ' <<<"$help" && grep -q '^usage: corvane-cert ca NAME' <<<"$help" ||
  { echo "--help: $help"; exit 1; }
renew_help=$(run renew --help) || { echo "renew --help failed"; exit 1; }
[ "$(sed -n 1p <<<"$renew_help")" = \
  'usage: corvane-cert renew DIR [--force] [--then-restart SERVICE] [--scheduled]' ] ||
  { echo "renew --help: $renew_help"; exit 1; }
echo "corvane-cert.exe under Wine: CA, server certificate and chain OK"
