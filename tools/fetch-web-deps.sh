#!/usr/bin/env bash
# Fetches the sources that the web build compiles itself, because the browser's runtime cannot
# link the system's libraries: Bullet, SQLite (as its amalgamation, sqlite3.c) and Dear ImGui,
# each from Debian's source package of the very version whose -dev package the desktop build
# uses, so that both builds run the same code.
#
#   tools/fetch-web-deps.sh DEST
#
# Each lands in a folder of its own in DEST (the web build calls this with build/web/deps),
# stamped with its version, so that a second run fetches nothing, and a new version of a -dev
# package fetches its source again. The system's apt configuration is read, never changed: the
# deb-src lines come from its own sources, written to a private list in DEST/apt, with apt's
# lists and cache beside it while it fetches.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
mkdir -p "$1"
dest="$(cd "$1" && pwd)"

# Source package, the installed -dev package whose version it must match, and the folder name.
packages=("sqlite3 libsqlite3-dev sqlite" "bullet libbullet-dev bullet" "imgui libimgui-dev imgui")

source_version() {
  local v
  if ! v="$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null)" || [ -z "$v" ]; then
    echo "fetch-web-deps: $1 is not installed; run tools/install-deps.sh first" >&2
    exit 1
  fi
  echo "$v"
}

wanted=()
for p in "${packages[@]}"; do
  read -r src dev dir <<<"$p"
  version="$(source_version "$dev")"
  [ -f "$dest/$dir/.version" ] && [ "$(cat "$dest/$dir/.version")" = "$version" ] && continue
  wanted+=("$src $version $dir")
done

apt_dir="$dest/apt"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -qq)
# apt's download user cannot write into a private folder: as root, download as root.
[ "$(id -u)" -eq 0 ] && apt_options+=(-o "APT::Sandbox::User=root")

# The system's sources as source sources: one-line lists with "deb" made "deb-src", deb822
# files with their Types made deb-src. Other fields (mirrors, suites, keys) stay as they are.
write_source_lists() {
  rm -rf "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  to_deb_src() { sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$1"; }
  : >"$apt_dir/sources.list"
  [ -f /etc/apt/sources.list ] && to_deb_src /etc/apt/sources.list >"$apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && to_deb_src "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/I' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  return 0
}

if [ ${#wanted[@]} -gt 0 ]; then
  write_source_lists
  # A source without a source index (a third-party repository) only warns; the packages we
  # want come from Debian's, and `apt-get source` below says clearly when one is missing.
  apt-get "${apt_options[@]}" update || echo "fetch-web-deps: some source indexes could not be read" >&2
fi

for w in "${wanted[@]}"; do
  read -r src version dir <<<"$w"
  echo "fetch-web-deps: $src $version"
  work="$dest/.fetch-$dir"
  rm -rf "$work" "${dest:?}/${dir:?}"
  mkdir -p "$work"
  if ! (cd "$work" && apt-get "${apt_options[@]}" source "$src=$version" >/dev/null); then
    echo "fetch-web-deps: could not fetch the source of $src $version (the version of the installed" >&2
    echo "  -dev package); if the archive has moved on, upgrade it: apt-get install --only-upgrade ..." >&2
    exit 1
  fi
  # apt-get source unpacks into SRC-UPSTREAMVERSION beside the downloaded files.
  unpacked="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  mv "$unpacked" "$dest/$dir"
  rm -rf "$work"
  if [ "$src" = sqlite3 ]; then
    # The amalgamation is generated from the source tree (its generator is written in Tcl);
    # it is all the build needs of the tree, with the options Debian compiles its library with
    # (secure delete, limits...), one a line, so that both builds' stores behave alike.
    tree="$dest/.tree-$dir"
    mv "$dest/$dir" "$tree"
    (cd "$tree" && ./configure --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    mkdir -p "$dest/$dir"
    mv "$tree/sqlite3.c" "$tree/sqlite3.h" "$dest/$dir/"
    sed -n '/^export CFLAGS += /,/[^\\]$/p' "$tree/debian/rules" |
      grep -o -- '-DSQLITE_[A-Za-z0-9_]*\(=[^ \\]*\)\?' | sed 's/^-D//' >"$dest/$dir/debian-options"
    [ -s "$dest/$dir/debian-options" ]
    rm -rf "$tree"
  fi
  echo "$version" >"$dest/$dir/.version"
done
# The lists and downloads are only needed again when a version changes.
rm -rf "$apt_dir"
