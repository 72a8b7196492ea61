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

# verify_signed FILE ROOT [TSA_ROOT]: FILE's Authenticode signature is sound, chains to ROOT,
# uses SHA-256 and describes the program as Corvane; with TSA_ROOT it also carries a time stamp
# whose signer chains to TSA_ROOT. On failure osslsigncode's report goes to stderr.
verify_signed() {
  local file=$1 root=$2 tsa_root=${3:-} report
  local -a tsa=()
  if [ -n "$tsa_root" ]; then tsa=(-TSA-CAfile "$tsa_root"); fi
  if ! report=$(osslsigncode verify -CAfile "$root" "${tsa[@]}" -in "$file" 2>&1); then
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
  if [ -n "$tsa_root" ] && ! grep -q '^Timestamp Server Signature verification: ok' <<<"$report"; then
    echo "verify_signed: $file carries no time stamp that verifies" >&2
    return 1
  fi
}

# start_timestamp_server DIR: an RFC 3161 time-stamping server on 127.0.0.1 (openssl ts behind a
# small HTTP server), its own root in DIR/tsa-root.pem; prints its URL. stop_timestamp_server DIR
# ends it.
start_timestamp_server() {
  local dir=$1 deadline
  mkdir -p "$dir/tsa"
  cat >"$dir/tsa/ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=critical,timeStamping
EXT
  cat >"$dir/tsa/ts.cnf" <<CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $dir/tsa/serial
signer_cert = $dir/tsa/tsa.pem
signer_key = $dir/tsa/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
  printf '01\n' >"$dir/tsa/serial"
  if ! { openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/tsa/root.key" \
    -out "$dir/tsa-root.pem" -days 2 -subj "/CN=Corvane Test Time Root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout "$dir/tsa/tsa.key" -out "$dir/tsa/tsa.csr" \
      -subj "/CN=Corvane Test Time Stamps" &&
    openssl x509 -req -in "$dir/tsa/tsa.csr" -CA "$dir/tsa-root.pem" -CAkey "$dir/tsa/root.key" \
      -set_serial 3 -days 1 -extfile "$dir/tsa/ext" -out "$dir/tsa/tsa.pem"; } >/dev/null 2>&1; then
    echo "start_timestamp_server: openssl could not make the time-stamping key" >&2
    return 1
  fi
  python3 - "$dir/tsa" >/dev/null 2>&1 <<'PY' &
import http.server, os, subprocess, sys, tempfile
d = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory(dir=d) as t:
            with open(f"{t}/q", "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", f"{d}/ts.cnf",
                                   "-queryfile", f"{t}/q", "-out", f"{t}/r"]).returncode == 0
            reply = open(f"{t}/r", "rb").read() if made else b""
        self.send_response(200 if made else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(f"{d}/port.new", "w") as f:
    f.write(str(server.server_port))
os.rename(f"{d}/port.new", f"{d}/port")
server.serve_forever()
PY
  echo $! >"$dir/tsa/pid"
  deadline=$((SECONDS + 20))
  until [ -s "$dir/tsa/port" ]; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$(cat "$dir/tsa/pid")" 2>/dev/null; then
      echo "start_timestamp_server: the server did not start" >&2
      stop_timestamp_server "$dir"
      return 1
    fi
    sleep 0.1
  done
  echo "http://127.0.0.1:$(cat "$dir/tsa/port")/"
}

stop_timestamp_server() {
  local pid
  pid=$(cat "$1/tsa/pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || true
  rm -f "$1/tsa/pid"
}

# make_tls_server_cert DIR NAME writes DIR/root.pem (a throw-away root), and DIR/server.pem with
# DIR/server.key: a server certificate for NAME and 127.0.0.1 issued by it.
make_tls_server_cert() {
  local dir=$1 name=$2
  mkdir -p "$dir"
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=DNS:$name,IP:127.0.0.1" >"$dir/server.ext"
  { openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/root.key" -out "$dir/root.pem" \
    -days 2 -subj "/CN=Corvane Test Update Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" \
      -subj "/CN=$name" &&
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/root.pem" -CAkey "$dir/root.key" \
      -set_serial 4 -days 1 -extfile "$dir/server.ext" -out "$dir/server.pem"; } >/dev/null 2>&1 || {
    echo "make_tls_server_cert: openssl could not make the certificates" >&2
    return 1
  }
}

# start_https_server DIR DOCROOT: serves DOCROOT's files over https on 127.0.0.1 with DIR's
# server certificate (make_tls_server_cert); prints the port. stop_https_server DIR ends it.
start_https_server() {
  local dir=$1 docroot=$2 deadline
  rm -f "$dir/port"
  python3 - "$dir" "$docroot" >"$dir/https.log" 2>&1 <<'PY' &
import functools, http.server, os, ssl, sys
d, docroot = sys.argv[1], sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=docroot)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(f"{d}/server.pem", f"{d}/server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(f"{d}/port.new", "w") as f:
    f.write(str(server.server_port))
os.rename(f"{d}/port.new", f"{d}/port")
server.serve_forever()
PY
  echo $! >"$dir/https.pid"
  deadline=$((SECONDS + 20))
  until [ -s "$dir/port" ]; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$(cat "$dir/https.pid")" 2>/dev/null; then
      echo "start_https_server: the server did not start" >&2
      cat "$dir/https.log" >&2
      stop_https_server "$dir"
      return 1
    fi
    sleep 0.1
  done
  cat "$dir/port"
}

stop_https_server() {
  local pid
  pid=$(cat "$1/https.pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || true
  rm -f "$1/https.pid"
}
