#!/usr/bin/env bash
# Builds OpenSSL 3.0 (libcrypto and libssl, static) for the Windows x64 tree from Debian bookworm's
# source package, with Debian's patches applied, using the MinGW posix cross compiler. The
# installed prefix is cached outside the work tree, named after the version and this script's
# hash; a complete prefix is reused as is. The prefix is printed on the last line of standard
# output (progress goes to standard error).
#
# The program links OpenSSL in: nothing is loaded from a folder at run time, and the build's
# default configuration and module folders are never read (no engines, no provider modules).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

openssl_version=3.0
script_hash=$(cat "${BASH_SOURCE[0]}" "$here/lib/debian-source.sh" | sha256sum | cut -c1-10)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane"
prefix="$cache/openssl-$openssl_version-$script_hash"
stamp="$prefix/.complete"

say() { printf 'build-openssl: %s\n' "$*" >&2; }

if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/openssl-$script_hash.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

# shellcheck source=lib/debian-source.sh
. "$here/lib/debian-source.sh"
ensure_packages dpkg-dev make perl g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
ensure_source_package openssl "$openssl_version"

work="$cache/openssl-build-$script_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
# The mirror may list a security release whose files it does not hold: the newest version whose
# files all arrive is taken.
fetched=
for version in $(apt-cache showsrc openssl | sed -n "s/^Version: \($openssl_version\..*\)/\1/p" | sort -rV); do
  rm -f openssl_*
  if apt-get source -qq --download-only "openssl=$version" >"$work/fetch.log" 2>&1; then
    fetched=$version
    break
  fi
done
[ -n "$fetched" ] || { cat "$work/fetch.log" >&2; say "no openssl $openssl_version source package could be fetched"; exit 1; }
say "fetched openssl $fetched into $work"
dpkg-source -x openssl_*.dsc >/dev/null
src=$(find . -maxdepth 1 -type d -name "openssl-$openssl_version*" | head -n1)
[ -n "$src" ] || { say "source tree missing"; exit 1; }
cd "$src"

jobs=$(nproc 2>/dev/null || echo 2)
say "configuring for mingw64 (static, no tests, no engines, no run-time modules)"
# The folders compiled in for configuration files and modules point inside the prefix, which
# only this user can write; the program never asks OpenSSL to load from them.
./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
  CC=gcc-posix CXX=g++-posix \
  no-shared no-tests no-engine no-dso no-module \
  --prefix="$prefix" --openssldir="$prefix/ssl" --libdir=lib >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; exit 1; }
say "building (a few minutes)"
make -j"$jobs" build_libs >"$work/build.log" 2>&1 || { grep -m5 -B2 -A8 'error' "$work/build.log" >&2; exit 1; }
make install_dev >>"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }

[ -f "$prefix/lib/libcrypto.a" ] && [ -f "$prefix/lib/libssl.a" ] && [ -f "$prefix/include/openssl/evp.h" ] ||
  { say "the installed prefix is incomplete"; exit 1; }
touch "$stamp"
cd "$cache"
rm -rf "$work"
say "done"
echo "$prefix"
