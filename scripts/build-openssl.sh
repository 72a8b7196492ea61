#!/usr/bin/env bash
# Builds OpenSSL 3.0 (libcrypto and libssl, static) for the Windows x64 tree from Debian bookworm's
# source package, with Debian's patches applied, using the MinGW posix cross compiler. The
# installed prefix is cached outside the work tree, named after the version and this script's
# hash; a complete prefix is reused as is. The prefix is printed on the last line of standard
# output (progress goes to standard error).
#
# The program links OpenSSL in: nothing is loaded from a folder at run time. No configuration file
# is ever read (no-autoload-config, and the programs start OpenSSL with OPENSSL_INIT_NO_LOAD_CONFIG),
# there are no engines and no provider modules, and the folders OpenSSL compiles in name no place
# on a Windows disk: a folder path from this machine (the build user's home, say /root/...) would
# read as C:\root\... there, a folder any signed-in user may create.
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
[ "$jobs" -le 4 ] || jobs=4
say "configuring for mingw64 (static, no tests, no engines, no run-time modules, no configuration file)"
./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
  CC=gcc-posix CXX=g++-posix \
  no-shared no-tests no-engine no-dso no-module no-autoload-config \
  --prefix="$prefix" --libdir=lib >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; exit 1; }
# The configuration, certificate, engine and module folders OpenSSL compiles in. '<' and '>' are
# refused in every name by Windows, so nobody can create a folder these paths open, and they carry
# nothing of this machine.
no_folder='<none>'
say "building (a few minutes)"
make -j"$jobs" OPENSSLDIR="$no_folder" ENGINESDIR="$no_folder" MODULESDIR="$no_folder" build_libs \
  >"$work/build.log" 2>&1 || { grep -m5 -B2 -A8 'error' "$work/build.log" >&2; exit 1; }
make install_dev >>"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }

[ -f "$prefix/lib/libcrypto.a" ] && [ -f "$prefix/lib/libssl.a" ] && [ -f "$prefix/include/openssl/evp.h" ] ||
  { say "the installed prefix is incomplete"; exit 1; }
# A library that still names a folder of this machine, or would read a configuration file on its
# own, is not installed.
if grep -aqF -e "$prefix" -e "$work" -e "$HOME" "$prefix/lib/libcrypto.a" "$prefix/lib/libssl.a"; then
  say "the libraries still name a folder of this machine"; exit 1
fi
grep -q '^# *define OPENSSL_NO_AUTOLOAD_CONFIG' "$prefix/include/openssl/configuration.h" ||
  { say "the build would load a configuration file on its own"; exit 1; }
touch "$stamp"
cd "$cache"
rm -rf "$work"
say "done"
echo "$prefix"
