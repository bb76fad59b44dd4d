# shellcheck shell=bash
# shellcheck disable=SC2154 # cache is set by the script that sources this file
# Fetches and unpacks Debian's source packages through a private apt set-up kept in a cache
# folder, leaving the system's apt files alone. Sourced by the scripts that cross-build for
# Windows; they set `cache` (an absolute folder) and define `say` before sourcing it.

apt_dir=$cache/apt
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  -o Dir::State::Status="$apt_dir/status" -o APT::Sandbox::User=root)

# Writes the private source list and reads Debian's source lists when the list changed or
# they are more than a week old.
debian_source_lists() {
  local codename
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  touch "$apt_dir/status"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  cat >"$apt_dir/sources.list.new" <<LIST
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
LIST
  if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list" ||
    [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -7 2>/dev/null)" ]; then
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
    say "reading Debian's source lists"
    apt-get "${apt_opts[@]}" -q update >/dev/null
  fi
  rm -f "$apt_dir/sources.list.new"
}

# Every version of a source package the lists offer, newest first.
versions_of() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' |
    sort -u -V -r
}

# Unpacks the newest version of a source package whose files the mirror still has (a
# security release's files may be gone before the lists drop it), or only the version
# given. Prints its folder.
fetch_source() {
  local package=$1 version folder
  for version in ${2:-$(versions_of "$package")}; do
    folder=$cache/src/$package-$version
    if [ -f "$folder/.unpacked" ]; then
      echo "$folder"
      return
    fi
    [ -f "$folder.missing" ] && continue
    rm -rf "$folder" "$cache/download"
    mkdir -p "$cache/download"
    if (cd "$cache/download" && apt-get "${apt_opts[@]}" -q source --download-only \
      "$package=$version" >/dev/null 2>&1); then
      mkdir -p "$cache/src"
      dpkg-source --no-check -x "$cache/download"/*.dsc "$folder" >/dev/null
      touch "$folder/.unpacked"
      rm -rf "$cache/download"
      echo "$folder"
      return
    fi
    say "$package $version is not on the mirror; trying the one before"
    mkdir -p "$cache/src"
    touch "$folder.missing"
  done
  say "no version of $package${2:+ $2} could be fetched"
  exit 1
}
