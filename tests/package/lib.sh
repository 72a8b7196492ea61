# shellcheck shell=bash
# Sourced by the package tests: a throw-away code-signing key, and the check that a file carries
# an Authenticode signature made with it.

# make_code_signing_pfx DIR writes
#   DIR/root.pem   a root CA (its key is thrown away)
#   DIR/sign.pfx   a code-signing certificate issued by it, its key and the root (PKCS#12)
#   DIR/sign.pass  the PKCS#12 password, with spaces and shell characters in it
make_code_signing_pfx() {
  local dir=$1
  mkdir -p "$dir"
  local work
  work=$(mktemp -d "$dir/.ca.XXXXXX") || return 1
  cat >"$work/leaf.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
  printf '%s\n' "Sign \$me & 'quote' $RANDOM$RANDOM" >"$dir/sign.pass"
  if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/root.key" -out "$dir/root.pem" \
    -days 2 -subj "/CN=Corvane Test Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1 &&
    openssl req -newkey rsa:2048 -nodes -keyout "$work/leaf.key" -out "$work/leaf.csr" \
      -subj "/CN=Corvane Test Signer" >/dev/null 2>&1 &&
    openssl x509 -req -in "$work/leaf.csr" -CA "$dir/root.pem" -CAkey "$work/root.key" \
      -set_serial 2 -days 1 -extfile "$work/leaf.ext" -out "$work/leaf.pem" >/dev/null 2>&1 &&
    openssl pkcs12 -export -in "$work/leaf.pem" -inkey "$work/leaf.key" \
      -certfile "$dir/root.pem" -name "Corvane Test Signer" \
      -passout "file:$dir/sign.pass" -out "$dir/sign.pfx" >/dev/null 2>&1; then
    rm -rf "$work"
  else
    rm -rf "$work"
    echo "make_code_signing_pfx: openssl could not make the test certificates" >&2
    return 1
  fi
}

# verify_signed FILE ROOT: FILE's Authenticode signature is sound, chains to ROOT, uses SHA-256
# and describes the program as Corvane. On failure osslsigncode's report goes to stderr.
verify_signed() {
  local file=$1 root=$2 report
  if ! report=$(osslsigncode verify -CAfile "$root" -in "$file" 2>&1); then
    printf '%s\n' "$report" | tail -n 5 >&2
    return 1
  fi
  grep -q '^Message digest algorithm *: SHA256' <<<"$report" || {
    echo "verify_signed: $file is not signed with SHA-256" >&2
    return 1
  }
  grep -q 'Text description: Corvane$' <<<"$report" || {
    echo "verify_signed: $file's signature does not name Corvane" >&2
    return 1
  }
}
