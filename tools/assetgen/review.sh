#!/usr/bin/env bash
# Review material for the generated art and sound (not part of the build):
#   review.sh OUTDIR REVIEWDIR
# REVIEWDIR/contact-<list>.png: every picture at 1x and 3x on a checkerboard,
#   labelled with list, index, name and size; contact.png joins them.
# REVIEWDIR/waves/<N>-<name>-wave.png, -spectrogram.png and -stats.txt per sound.
set -euo pipefail
out=$1
rev=$2
mkdir -p "$rev/tiles" "$rev/waves"
sheets=()
bg='#d8d8d8'
for list in Cenario Borvale Icones Inimigos; do
  tiles=()
  for f in "$out/$list"/*.png; do
    base=$(basename "$f" .png)
    size=$(identify -format '%wx%h' "$f")
    w=${size%x*}; h=${size#*x}
    t="$rev/tiles/$list-$base.png"
    # colour key shown as transparent over a checkerboard, at 1x and 3x
    convert "$f" -transparent white "$rev/tiles/k.png"
    convert -size $((w * 4 + 12))x$((h * 3 + 4)) pattern:checkerboard -fill none \
      \( "$rev/tiles/k.png" \) -geometry +2+2 -composite \
      \( "$rev/tiles/k.png" -scale 300% \) -geometry +$((w + 8))+2 -composite "$t"
    # The label is part of its own tile, under the picture, so that rows of
    # pictures of different heights can never move it off its picture.
    convert -background "$bg" "$t" \
      \( -pointsize 11 -gravity center label:"$list ${base%%-*}\n${base#*-}\n${size}" \) \
      -gravity center -append -bordercolor "$bg" -border 8 "$t"
    tiles+=("$t")
  done
  # Six tiles a row, tops aligned; the rows one under the other.
  rows=()
  for ((i = 0; i < ${#tiles[@]}; i += 6)); do
    r="$rev/tiles/row-$list-$i.png"
    convert -background "$bg" -gravity North "${tiles[@]:i:6}" +append "$r"
    rows+=("$r")
  done
  convert -background "$bg" -gravity West "${rows[@]}" -append "$rev/contact-$list.png"
  rm -f "${rows[@]}"
  sheets+=("$rev/contact-$list.png")
done
convert "${sheets[@]}" -background "$bg" -gravity West -append "$rev/contact.png"
rm -f "$rev/tiles/k.png"
for f in "$out/Waves"/*.wav; do
  base=$(basename "$f" .wav)
  sox "$f" -n stat > "$rev/waves/$base-stats.txt" 2>&1 || true
  sox "$f" -n spectrogram -x 800 -y 257 -t "$base" -o "$rev/waves/$base-spectrogram.png"
  # waveform: min/max per column, written as a plain PGM from sox's text dump
  sox "$f" -t dat - | awk -v W=800 -v H=200 'NR>2 { v[n++]=$2 } END {
      for (x = 0; x < W; x++) { lo[x] = 1; hi[x] = -1; a = int(x * n / W); b = int((x + 1) * n / W);
        for (i = a; i < b || i == a; i++) { if (v[i] < lo[x]) lo[x] = v[i]; if (v[i] > hi[x]) hi[x] = v[i] } }
      printf "P2\n%d %d\n255\n", W, H;
      for (y = 0; y < H; y++) { line = "";
        for (x = 0; x < W; x++) { val = 1 - 2 * (y + 0.5) / H; p = (val <= hi[x] && val >= lo[x]) ? 220 : (y == H / 2 ? 90 : 30);
          line = line p " " } print line } }' > "$rev/waves/$base.pgm"
  convert "$rev/waves/$base.pgm" "$rev/waves/$base-wave.png"
  rm -f "$rev/waves/$base.pgm"
done
echo "review material in $rev"
