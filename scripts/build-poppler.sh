#!/usr/bin/env bash
# Builds FreeType and Poppler (core + Splash, static) for the Windows x64 tree from Debian
# bookworm's source packages, with Debian's patches applied, using the MinGW posix cross compiler.
# The installed prefix is cached outside the work tree, named after the versions and this
# script's own hash so that a changed recipe builds afresh; a complete prefix is reused as is.
# The prefix is printed on the last line of standard output (progress goes to standard error).
#
# Poppler reads its encoding data (nameToUnicode, cidToUnicode, unicodeMap, cMap) from a folder
# compiled in; the program ships none. That folder names no place on a Windows disk: a folder
# path from this machine (the build user's home, say /root/...) would read as C:\root\... there,
# a folder any signed-in user may create and fill for every user who opens a PDF.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

poppler_version=22.12.0
freetype_version=2.12.1
script_hash=$(cat "${BASH_SOURCE[0]}" "$here/lib/debian-source.sh" | sha256sum | cut -c1-10)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane"
prefix="$cache/poppler-$poppler_version-$script_hash"
stamp="$prefix/.complete"

say() { printf 'build-poppler: %s\n' "$*" >&2; }

if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi
# Work trees on one machine share the cache: one build at a time, the others then reuse it.
mkdir -p "$cache"
exec 9>"$cache/poppler-$script_hash.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

# shellcheck source=lib/debian-source.sh
. "$here/lib/debian-source.sh"
ensure_packages dpkg-dev cmake ninja-build pkg-config g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
ensure_source_package poppler "$poppler_version"

work="$cache/poppler-build-$script_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
say "fetching the source packages into $work"
apt-get source -qq --download-only "poppler=$(apt-cache showsrc poppler | sed -n "s/^Version: \($poppler_version-.*\)/\1/p" | sort -V | tail -n1)" \
  "freetype=$(apt-cache showsrc freetype | sed -n "s/^Version: \($freetype_version+.*\)/\1/p" | sort -V | tail -n1)" >&2
for dsc in poppler_*.dsc freetype_*.dsc; do
  dpkg-source -x "$dsc" >/dev/null
done
poppler_src=$(find . -maxdepth 1 -type d -name "poppler-$poppler_version" | head -n1)
freetype_src=$(find . -maxdepth 1 -type d -name "freetype-$freetype_version*" | head -n1)
[ -n "$poppler_src" ] && [ -n "$freetype_src" ] || { say "source trees missing"; exit 1; }

# The cross toolchain sees the MinGW sysroot and our prefix only, so no host library leaks in.
toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
export PKG_CONFIG_SYSROOT_DIR=
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

say "building FreeType $freetype_version"
cmake -S "$freetype_src" -B build-freetype "${common[@]}" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON >build-freetype.log 2>&1 || { tail -n 40 build-freetype.log >&2; exit 1; }
cmake --build build-freetype -j"$jobs" >>build-freetype.log 2>&1 || { tail -n 40 build-freetype.log >&2; exit 1; }
cmake --install build-freetype >>build-freetype.log 2>&1

say "building Poppler $poppler_version (core and Splash)"
cmake -S "$poppler_src" -B build-poppler "${common[@]}" \
  -DENABLE_SPLASH=ON -DENABLE_UTILS=OFF -DENABLE_CPP=OFF -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF \
  -DENABLE_GTK_DOC=OFF -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_LIBCURL=OFF -DENABLE_LCMS=OFF \
  -DENABLE_ZLIB=OFF -DENABLE_ZLIB_UNCOMPRESS=OFF -DENABLE_NSS3=OFF -DENABLE_GPGME=OFF -DENABLE_BOOST=OFF \
  -DENABLE_DCTDECODER=unmaintained -DENABLE_LIBOPENJPEG=unmaintained -DENABLE_LIBTIFF=OFF -DENABLE_LIBPNG=OFF \
  -DWITH_Cairo=OFF -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF -DWITH_GObjectIntrospection=OFF \
  -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF \
  -DENABLE_UNSTABLE_API_ABI_HEADERS=ON -DFONT_CONFIGURATION=win32 -DRUN_GPERF_IF_PRESENT=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_Fontconfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON \
  -DPOPPLER_DATADIR='<none>' \
  >build-poppler.log 2>&1 || { tail -n 60 build-poppler.log >&2; exit 1; }
cmake --build build-poppler -j"$jobs" >>build-poppler.log 2>&1 || { grep -m5 -B2 -A8 'error' build-poppler.log >&2; exit 1; }
cmake --install build-poppler >>build-poppler.log 2>&1

[ -f "$prefix/lib/libpoppler.a" ] && [ -f "$prefix/lib/libfreetype.a" ] && [ -f "$prefix/include/poppler/PDFDoc.h" ] \
  || { say "the installed prefix is incomplete"; exit 1; }
# '<' and '>' are refused in every Windows file name: nobody can create that folder.
if grep -aqF -e "$prefix" -e "$work" -e "$HOME" "$prefix/lib/libpoppler.a" "$prefix/lib/libfreetype.a"; then
  say "the libraries still name a folder of this machine"; exit 1
fi
touch "$stamp"
cd "$cache"
rm -rf "$work"
say "done"
echo "$prefix"
