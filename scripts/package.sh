#!/usr/bin/env bash
# Builds an optimised Windows tree (its debug information split off) and writes dist/: the portable zip, the installer (NSIS), the
# split debug files, SHA256SUMS and the update page of this release. Two runs from the same
# commit give the same bytes: every time stamp is the commit's (SOURCE_DATE_EPOCH), archive
# entries are sorted, and the linker writes no time stamp into the executables.
#   bash scripts/package.sh            # dist/ next to the sources
#   DIST=/tmp/out bash scripts/package.sh
#   CORVANE_VERSION=0.0.1 bash scripts/package.sh   # another x.y.z (tests upgrade from an older one)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
say() { printf '\n== %s\n' "$*" >&2; }

scripts/install-deps.sh
# shellcheck source=lib/debian-source.sh
. scripts/lib/debian-source.sh
ensure_packages nsis zip osslsigncode
# shellcheck source=lib/sign.sh
. scripts/lib/sign.sh
# A key that cannot be used fails now, not after the long build.
if [ -n "${CORVANE_SIGN_PFX:-}" ]; then sign_check_config || exit 1; fi
. tests/support/wine-env.sh

project_version=$(sed -nE 's/^project\(Corvane VERSION ([0-9.]+) .*/\1/p' CMakeLists.txt)
version="${CORVANE_VERSION:-$project_version}"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "package.sh: CORVANE_VERSION must be x.y.z, not $version" >&2; exit 2; }
# A build that is not from the release tag says so in its name.
suffix=""
if described=$(git describe --tags --exact-match 2>/dev/null); then
  [ "$described" = "v$version" ] || suffix="-${described#v}"
elif commit=$(git rev-parse --short=10 HEAD 2>/dev/null); then
  suffix="-g$commit"
fi
full="$version$suffix"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}"
build="${CORVANE_RELEASE_DIR:-build/release}"
dist="${DIST:-$root/dist}"

say "Optimised build $full in $build"
poppler_prefix=$(scripts/build-poppler.sh | tail -n 1)
# The demo shares this tree: the same configuration, and the release's version on top.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCORVANE_POPPLER_PREFIX="$poppler_prefix" \
  -DCORVANE_RELEASE_VERSION="${CORVANE_VERSION:-}" -DCORVANE_VERSION_SUFFIX="$suffix" >/dev/null
cmake --build "$build" -j"$(nproc)" --target corvane corvane-cert corvane-check

say "Staging"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
files="$stage/Corvane"
debug="$stage/debug"
mkdir -p "$files/docs" "$debug"
objcopy=x86_64-w64-mingw32-objcopy
for exe in corvane corvane-cert corvane-check; do
  cp "$build/bin/$exe.exe" "$files/"
  # corvane.exe's build already keeps its debug information apart; the others get the same.
  if [ -f "$build/bin/$exe.exe.debug" ]; then
    cp "$build/bin/$exe.exe.debug" "$debug/"
  else
    "$objcopy" --only-keep-debug "$files/$exe.exe" "$debug/$exe.exe.debug"
    "$objcopy" --strip-debug --add-gnu-debuglink="$debug/$exe.exe.debug" "$files/$exe.exe"
  fi
done
cp packaging/corvane.ini packaging/corvane-icons.bmp packaging/changelog.txt THIRD-PARTY-NOTICES.md "$files/"
# Windows users open LICENSE with a double click: it needs an extension.
cp LICENSE "$files/LICENSE.txt"
cp docs/menu-script.md docs/certificates.md docs/corvane-cert.md docs/scheduled-tasks.md \
  "$files/docs/"
cp src/app/res/corvane.ico "$stage/corvane.ico"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$dist"
zipname="corvane-$full-win64.zip"
setupname="corvane-$full-setup.exe"
debugname="corvane-$full-debug.zip"
rm -f "$dist/$zipname" "$dist/$setupname" "$dist/$debugname" "$dist/SHA256SUMS" "$dist/update.html"

if [ -n "${CORVANE_SIGN_PFX:-}" ]; then
  say "Signing the programs"
  sign_files "$files/corvane.exe" "$files/corvane-cert.exe" "$files/corvane-check.exe" || exit 1
fi

say "Portable zip"
# Sorted entries, no extra attributes (owner, access times): the same bytes for the same files.
(cd "$stage" && find Corvane -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D "$dist/$zipname" -@)
(cd "$stage/debug" && find . -type f -printf '%P\n' | LC_ALL=C sort |
  TZ=UTC zip -q -X -D "$dist/$debugname" -@)

say "Installer"
nsis_stage="$stage/nsis"
cp -a "$files" "$nsis_stage"
cp -a "$stage/corvane.ico" "$nsis_stage/"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$full" -DVERSION_NUMBER="$version.0" \
  -DSTAGE="$nsis_stage" -DOUTFILE="$dist/$setupname" packaging/corvane.nsi >&2

if [ -n "${CORVANE_SIGN_PFX:-}" ]; then
  say "Signing the installer"
  # A release half signed must not pass for a signed one.
  sign_files "$dist/$setupname" || {
    rm -f "$dist/$zipname" "$dist/$setupname" "$dist/$debugname"
    exit 1
  }
else
  echo "package.sh: no CORVANE_SIGN_PFX given: nothing is signed" >&2
fi

say "Update page and checksums"
setup_sha=$(sha256sum "$dist/$setupname" | cut -d' ' -f1)
cat >"$dist/update.html" <<HTML
<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Corvane $full</title>
<META NAME="qlProduct" CONTENT="Corvane">
<META NAME="qlVersion" CONTENT="$version.0">
<META NAME="qlAuthor" CONTENT="Corvane">
<META NAME="qlSiteWeb" CONTENT="">
<META NAME="qlClientSideName" CONTENT="$setupname">
<META NAME="qlDownload" CONTENT="$setupname">
<META NAME="qlControl" CONTENT="$setup_sha">
</head>
<body>
<h1>Corvane $full</h1>
<p><a href="$setupname">$setupname</a> (installer, SHA-256 $setup_sha)</p>
<p><a href="$zipname">$zipname</a> (portable)</p>
</body>
</html>
HTML
(cd "$dist" && sha256sum "$zipname" "$setupname" "$debugname" update.html >SHA256SUMS)
touch -d "@$SOURCE_DATE_EPOCH" "$dist/update.html" "$dist/SHA256SUMS"
say "dist"
ls -l "$dist" >&2
