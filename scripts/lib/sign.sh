# shellcheck shell=bash
# Sourced by scripts/package.sh (and its test): Authenticode signatures made by Debian's
# osslsigncode from
#   CORVANE_SIGN_PFX            the PKCS#12 file with the code-signing key and its chain
#   CORVANE_SIGN_PASSWORD_FILE  a file holding the PKCS#12 password (its first line)
#   CORVANE_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamping server
# The password only ever travels as that file's name: on a command line anyone on the machine
# could read it in the process list.
# Every failure prints one line naming the file and returns non-zero with the file untouched.

sign_say() { printf '%s: %s\n' "${0##*/}" "$*" >&2; }

# Whether the key and its password file can be used at all: called before a long build too.
sign_check_config() {
  local pfx=${CORVANE_SIGN_PFX:-} pass=${CORVANE_SIGN_PASSWORD_FILE:-}
  if [ -z "$pfx" ]; then
    sign_say "no CORVANE_SIGN_PFX given: cannot sign"
    return 1
  fi
  if [ -z "$pass" ]; then
    sign_say "CORVANE_SIGN_PFX is given but CORVANE_SIGN_PASSWORD_FILE is not: cannot sign"
    return 1
  fi
  if [ ! -f "$pfx" ] || [ ! -r "$pfx" ]; then
    sign_say "cannot read the PKCS#12 file $pfx (CORVANE_SIGN_PFX)"
    return 1
  fi
  if [ ! -f "$pass" ] || [ ! -r "$pass" ]; then
    sign_say "cannot read the password file $pass (CORVANE_SIGN_PASSWORD_FILE)"
    return 1
  fi
}

# sign_files FILE...: signs each file in place (SHA-256, described as "Corvane"). The signature
# goes to a new file beside it that replaces it only when complete, keeping its mode and time
# stamp (package.sh's archives take the commit's time from it). With SOURCE_DATE_EPOCH the
# signing time is that too, so that without a time-stamping server two runs sign alike.
sign_files() {
  sign_check_config || return 1
  local file dir base work log reason
  local -a options=(-pkcs12 "$CORVANE_SIGN_PFX" -readpass "$CORVANE_SIGN_PASSWORD_FILE"
    -h sha256 -n Corvane)
  if [ -n "${CORVANE_SIGN_TIMESTAMP_URL:-}" ]; then options+=(-ts "$CORVANE_SIGN_TIMESTAMP_URL"); fi
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then options+=(-time "$SOURCE_DATE_EPOCH"); fi
  for file in "$@"; do
    if [ ! -f "$file" ]; then
      sign_say "signing failed: no file $file"
      return 1
    fi
    dir=$(dirname "$file")
    base=$(basename "$file")
    # osslsigncode writes only new files; a folder beside the file keeps the rename on one disk.
    work=$(mktemp -d "$dir/.sign.XXXXXX") || {
      sign_say "signing $file failed: cannot write in $dir"
      return 1
    }
    log="$work/osslsigncode.log"
    if ! osslsigncode sign "${options[@]}" -in "$file" -out "$work/$base" >"$log" 2>&1; then
      # osslsigncode's first line says why (a wrong password, a file it cannot sign, ...).
      reason=$(grep -v -e '^Failed$' -e '^$' -e '^Connecting to ' "$log" | head -n 1) || true
      rm -rf "$work"
      sign_say "signing $file failed: ${reason:-osslsigncode failed}"
      return 1
    fi
    if ! { chmod --reference="$file" "$work/$base" && touch -r "$file" "$work/$base" &&
      mv -f "$work/$base" "$file"; }; then
      rm -rf "$work"
      sign_say "signing $file failed: cannot replace it with its signed copy"
      return 1
    fi
    rm -rf "$work"
    sign_say "signed $file"
  done
}
