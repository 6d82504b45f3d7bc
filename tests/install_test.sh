#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks what lands there:
#   tests/install_test.sh BUILD_DIR
# The program, the desktop entry (desktop-file-validate), the AppStream
# metadata (appstreamcli, alone and against the installed tree), the icon at
# every size (ImageMagick), the manual page (groff, man, lexgrog) and the
# program's --help and --version. Every problem found is reported; the exit
# status is non-zero when there was any.
set -uo pipefail

app_id=io.github.borvale.HighwayCrossing
icon_sizes=(32 64 128 256)
# AppStream hints that do not make the metadata wrong: the reverse-DNS id
# keeps its capitals, and the game has no screenshots or web pages.
allowed_pedantic='^(cid-contains-uppercase-letter|screenshot-.*|url-.*|.*-url-.*|.*homepage.*)$'

die() {
  echo "install_test: $*" >&2
  exit 2
}

[[ $# -eq 1 ]] || die "usage: install_test.sh BUILD_DIR"
build=$1
[[ -f $build/CMakeCache.txt ]] || die "$build is not a CMake build directory (no CMakeCache.txt)"

need() {  # command, Debian package
  command -v "$1" >/dev/null 2>&1 || die "needs $1 (Debian package $2; scripts/setup.sh installs it)"
}
need cmake cmake
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need xmllint libxml2-utils
need identify imagemagick
need convert imagemagick
need groff groff-base
need man man-db
need lexgrog man-db
need timeout coreutils

failures=0
fail() {
  echo "install_test: FAIL: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $project_version ]] || die "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"

echo "== cmake --install $build --prefix $prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  die "cmake --install failed (was $build built?)"
fi

exe=$prefix/bin/highway-borvale
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
manpage=$prefix/share/man/man6/highway-borvale.6
icon() { echo "$prefix/share/icons/hicolor/$1x$1/apps/$app_id.png"; }

echo "== installed files"
for f in "$exe" "$desktop" "$metainfo" "$manpage" $(for s in "${icon_sizes[@]}"; do icon "$s"; done); do
  if [[ ! -s $f ]]; then
    fail "${f#"$prefix"/} is missing or empty"
  fi
done
[[ -x $exe ]] || fail "bin/highway-borvale is not executable"
if ((failures)); then
  echo "installed:" >&2
  (cd "$prefix" && find . -type f | sort) >&2
fi

echo "== the program: --help and --version"
program_version=
if [[ -x $exe ]]; then
  for opt in --help --version; do
    rc=0
    timeout 20 "$exe" "$opt" >"$scratch/out$opt" 2>"$scratch/err$opt" </dev/null || rc=$?
    ((rc == 0)) || fail "highway-borvale $opt exited with status $rc"
    [[ -s $scratch/out$opt ]] || fail "highway-borvale $opt printed nothing on stdout"
    if [[ -s $scratch/err$opt ]]; then
      fail "highway-borvale $opt wrote to stderr: $(head -c 300 "$scratch/err$opt")"
    fi
  done
  head -n1 "$scratch/out--help" | grep -q '^Usage: highway-borvale' ||
    fail "--help does not start with \"Usage: highway-borvale\": $(head -n1 "$scratch/out--help")"
  program_version=$(sed -n 's/^highway-borvale \([0-9][0-9.]*\)$/\1/p' "$scratch/out--version")
  [[ -n $program_version ]] || fail "--version does not print \"highway-borvale X.Y.Z\": $(head -c 200 "$scratch/out--version")"
  [[ -z $program_version || $program_version == "$project_version" ]] ||
    fail "--version says $program_version, the project is $project_version"
fi

echo "== desktop entry"
if [[ -s $desktop ]]; then
  out=$(desktop-file-validate "$desktop" 2>&1)
  rc=$?
  if ((rc != 0)) || [[ -n $out ]]; then
    fail "desktop-file-validate (status $rc): $out"
  fi
  key() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
  exec_cmd=$(key Exec)
  exec_cmd=${exec_cmd%% *}
  [[ $exec_cmd == highway-borvale ]] || fail "Exec runs \"$exec_cmd\", not highway-borvale"
  [[ -x $prefix/bin/$exec_cmd ]] || fail "Exec runs \"$exec_cmd\", which is not installed in bin/"
  [[ $(key Icon) == "$app_id" ]] || fail "Icon is \"$(key Icon)\", not $app_id (the name the icons are installed under)"
  [[ -n $(key Name) ]] || fail "the desktop entry has no Name"
  [[ $(key Terminal) == false ]] || fail "the desktop entry does not say Terminal=false"
  for c in Game ArcadeGame; do
    [[ ";$(key Categories);" == *";$c;"* ]] || fail "Categories \"$(key Categories)\" lacks $c"
  done
fi

echo "== AppStream metadata"
if [[ -s $metainfo ]]; then
  rc=0
  appstreamcli validate --no-net --strict --pedantic --format yaml "$metainfo" >"$scratch/as.yaml" 2>&1 || rc=$?
  # one "severity tag hint" line per issue of the report
  awk '/^- tag: / { if (tag != "") print sev, tag, hint; tag = $3; sev = ""; hint = "" }
       /^  severity: / { sev = $2 }
       /^  hint: / { sub(/^  hint: /, ""); hint = $0 }
       END { if (tag != "") print sev, tag, hint }' "$scratch/as.yaml" >"$scratch/as.issues"
  while read -r severity tag hint; do
    if [[ $severity != pedantic ]]; then
      fail "appstreamcli validate: $severity $tag${hint:+ ($hint)}"
    elif [[ ! $tag =~ $allowed_pedantic ]]; then
      fail "appstreamcli validate: pedantic $tag${hint:+ ($hint)}"
    fi
  done <"$scratch/as.issues"
  if ((rc != 0)) && ! grep -qv '^pedantic ' "$scratch/as.issues"; then
    cat "$scratch/as.yaml" >&2
    fail "appstreamcli validate failed (status $rc)"
  fi
  rc=0
  appstreamcli validate-tree --no-net --strict "$prefix" >"$scratch/tree.log" 2>&1 || rc=$?
  if ((rc != 0)); then
    cat "$scratch/tree.log" >&2
    fail "appstreamcli validate-tree of the installed tree found problems (status $rc)"
  fi
  xp() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
  if ! xmllint --noout "$metainfo" 2>"$scratch/xml.err"; then
    fail "the metainfo is not well-formed XML: $(head -n3 "$scratch/xml.err")"
  else
    [[ $(xp 'string(/component/id)') == "$app_id" ]] || fail "the metainfo id is \"$(xp 'string(/component/id)')\", not $app_id"
    [[ $(xp 'string(/component/@type)') == desktop-application ]] || fail "the component is not a desktop-application"
    [[ $(xp 'string(/component/launchable[@type="desktop-id"])') == "$app_id.desktop" ]] ||
      fail "the launchable is \"$(xp 'string(/component/launchable)')\", not $app_id.desktop"
    for field in name summary description metadata_license project_license; do
      [[ -n $(xp "normalize-space(/component/$field)") ]] || fail "the metainfo has no $field"
    done
    [[ $(xp 'string(/component/metadata_license)') == CC0-1.0 ]] || fail "metadata_license is not CC0-1.0"
    for c in Game ArcadeGame; do
      [[ $(xp "count(/component/categories/category[.='$c'])") == 1 ]] || fail "the metainfo categories lack $c"
    done
    [[ $(xp 'string(/component/content_rating/@type)') == oars-1.1 ]] || fail "the metainfo has no OARS 1.1 content rating"
    release=$(xp 'string(/component/releases/release[1]/@version)')
    [[ $release == "$project_version" ]] || fail "the newest release in the metainfo is \"$release\", the project is $project_version"
    [[ $(xp 'string(/component/releases/release[1]/@date)') =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
      fail "the newest release in the metainfo has no YYYY-MM-DD date"
    [[ $(xp 'string(/component/provides/binary)') == highway-borvale ]] || fail "the metainfo does not provide the binary highway-borvale"
  fi
fi

echo "== icons"
for s in "${icon_sizes[@]}"; do
  f=$(icon "$s")
  [[ -s $f ]] || continue
  info=$(identify -format '%m %w %h %[channels]' "$f" 2>&1) || {
    fail "identify cannot read ${f#"$prefix"/}: $info"
    continue
  }
  read -r format w h channels <<<"$info"
  [[ $format == PNG ]] || fail "${f#"$prefix"/} is $format, not PNG"
  [[ $w == "$s" && $h == "$s" ]] || fail "${f#"$prefix"/} is ${w}x$h, not ${s}x$s"
  if [[ $channels != *a* ]]; then
    fail "${f#"$prefix"/} has no alpha channel ($channels)"
    continue
  fi
  # transparent in the corners (a rounded plaque), opaque in the middle,
  # and a picture rather than one flat colour
  corner=$(convert "$f" -format '%[fx:p{0,0}.a]' info:)
  middle=$(convert "$f" -format "%[fx:p{$((s / 2)),$((s / 2))}.a]" info:)
  spread=$(convert "$f" -alpha off -colorspace gray -format '%[fx:standard_deviation]' info:)
  [[ $corner == 0 ]] || fail "${f#"$prefix"/}: the top-left corner is not transparent (alpha $corner)"
  [[ $middle == 1 ]] || fail "${f#"$prefix"/}: the middle is not opaque (alpha $middle)"
  awk -v d="$spread" 'BEGIN { exit !(d > 0.08) }' || fail "${f#"$prefix"/} is nearly one flat colour (deviation $spread)"
done

echo "== manual page"
if [[ -s $manpage ]]; then
  warnings=$(groff -man -Tutf8 -ww -z "$manpage" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about the manual page: $warnings"
  # a very wide page: no line breaks, so no option name is hyphenated
  rc=0
  MANWIDTH=2000 man --warnings -l "$manpage" >"$scratch/man.txt" 2>"$scratch/man.err" || rc=$?
  ((rc == 0)) || fail "man -l exited with status $rc"
  [[ ! -s $scratch/man.err ]] || fail "man -l warns: $(cat "$scratch/man.err")"
  [[ -s $scratch/man.txt ]] || fail "man -l renders nothing"
  lexgrog "$manpage" >/dev/null 2>&1 || fail "lexgrog cannot read the NAME section (whatis and apropos would miss the page)"
  [[ -z $program_version ]] || grep -q "highway-borvale $program_version" "$scratch/man.txt" ||
    fail "the manual page is not for version $program_version"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS; do
    grep -q "^$section\$" "$scratch/man.txt" || fail "the manual page has no $section section"
  done
  if [[ -s $scratch/out--help ]]; then
    # every option --help lists is described in the OPTIONS section
    sed -n '/^OPTIONS$/,/^[A-Z][A-Z ]*$/p' "$scratch/man.txt" | sed '1d' >"$scratch/man-options.txt"
    while read -r opt; do
      grep -qE -- "(^|[ ,])$opt([ ,]|\$)" "$scratch/man-options.txt" ||
        fail "the manual page's OPTIONS do not describe $opt"
    done < <(grep -oE -- '(^|[ ,])(-[a-z]|--[a-z][a-z-]*)' "$scratch/out--help" | sed 's/^[ ,]//' | sort -u)
    # every key --help names is in the KEYS section, and so are the
    # walking keys of the README's table
    sed -n '/^KEYS$/,/^[A-Z][A-Z ]*$/p' "$scratch/man.txt" | sed '1d' >"$scratch/man-keys.txt"
    help_keys=$(sed -n '/^Keys:/,/^$/p' "$scratch/out--help" | tr -s ' ,;:.' '\n' |
      grep -E '^([A-Z]|[0-9]|F[0-9]+|Esc)$' | sort -u)
    [[ -n $help_keys ]] || fail "found no key names in the Keys paragraph of --help"
    for k in $help_keys Up Down Left Right; do
      grep -qw -- "$k" "$scratch/man-keys.txt" || fail "the manual page's KEYS do not mention $k"
    done
  fi
fi

if ((failures)); then
  echo "install_test: $failures problem(s) found" >&2
  exit 1
fi
echo "install_test: all installed files check out"
