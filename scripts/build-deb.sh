#!/usr/bin/env bash
# Makes the Debian package of the desktop game from a Release build
# configured for it (scripts/release.sh: the prefix /usr, the program in
# /usr/games, Debian's hardening flags):
#   scripts/build-deb.sh BUILD_DIR OUT_DIR
# writes OUT_DIR/highway-borvale_VERSION_ARCH.deb and prints its path. The
# package holds what `cmake --install` puts under /usr (the program,
# stripped; the desktop entry, the AppStream metadata, the icons and the
# manual page, compressed), the copyright file and the changelog, and
# depends on the libraries the program links, as dpkg-shlibdeps finds them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

[[ $# -eq 2 ]] || { echo "usage: build-deb.sh BUILD_DIR OUT_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
[[ -f "$build/generated/data/release.env" ]] || { echo "build-deb.sh: $build is not a configured build" >&2; exit 1; }
# shellcheck source=/dev/null
. "$build/generated/data/release.env"

arch="$(dpkg --print-architecture)"
work="$build/deb"
stage="$work/root"
rm -rf "$work"
mkdir -p "$stage"

# 1. What the install puts under /usr, the program stripped of its symbols
#    and of the sections nothing reads.
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
program="$(find "$stage/usr" -path '*/games/highway-borvale' -o -path '*/bin/highway-borvale' | head -n 1)"
[[ -n "$program" ]] || { echo "build-deb.sh: the install put no program in $stage/usr" >&2; exit 1; }
strip --remove-section=.comment --remove-section=.note "$program"

# 2. What Debian wants beside it: the manual page compressed, the
#    copyright file and the changelog (compressed, without a time stamp).
doc="$stage/usr/share/doc/highway-borvale"
mkdir -p "$doc"
find "$stage/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
{
  cat "$root/data/debian/copyright"
  # The font's license, word for word from the font's own package.
  awk '/^License: OFL-1.1/ { on = 1; next } on && /^$/ { exit } on' /usr/share/doc/fonts-courier-prime/copyright
} >"$doc/copyright"
release_date="$(LC_ALL=C date -u -R -d "$HB_RELEASE_DATE 12:00:00 UTC")"
sed -e "s/@VERSION@/$HB_VERSION/g" -e "s/@DATE@/$release_date/g" "$root/data/debian/changelog.in" |
  gzip -9n >"$doc/changelog.gz"
chmod -R u=rwX,go=rX "$stage"

# 3. The libraries it needs, from the program itself. dpkg-shlibdeps reads
#    a debian/control of the package's source; a minimal one is made here.
mkdir -p "$work/src/debian"
printf 'Source: highway-borvale\n\nPackage: highway-borvale\nArchitecture: any\n' >"$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O -e"$program" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')"
[[ -n "$depends" ]] || { cat "$work/shlibdeps.log" >&2; echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

# 4. The control files, and the package.
mkdir -p "$stage/DEBIAN"
installed_size="$(du -k -s --apparent-size --exclude=DEBIAN "$stage" | cut -f1)"
sed -e "s/@VERSION@/$HB_VERSION/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
  -e "s/@DEPENDS@/$depends/" "$root/data/debian/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

deb="$out/highway-borvale_${HB_VERSION}_${arch}.deb"
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date -u -d "$HB_RELEASE_DATE" +%s)}" \
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
