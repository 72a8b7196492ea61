# Sourced by the scripts that cross-build libraries from Debian's source packages: installs what
# is missing and makes the bookworm source packages reachable through a deb-src list of our own.
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
debian_source_updated=no

# Only what is missing: naming an installed package to apt-get would upgrade it.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  printf '%s: installing %s\n' "${0##*/}" "${missing[*]}" >&2
  $SUDO apt-get update -qq && debian_source_updated=yes
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Makes `apt-get source PACKAGE` work; $2 is a version prefix that must be listed afterwards.
ensure_source_package() {
  local package=$1 version=$2
  local src_list=/etc/apt/sources.list.d/corvane-deb-src.sources
  if [ ! -f "$src_list" ]; then
    printf '%s: enabling Debian bookworm source packages in %s\n' "${0##*/}" "$src_list" >&2
    $SUDO tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    debian_source_updated=no
  fi
  if [ "$debian_source_updated" = no ] &&
    ! apt-cache showsrc "$package" 2>/dev/null | grep -q "^Version: $version"; then
    $SUDO apt-get update -qq
    debian_source_updated=yes
  fi
}

