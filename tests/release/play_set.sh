#!/usr/bin/env bash
# Plays the release test's set of headless runs with one build of the game
# and writes what they gave to OUT/summary.txt, one line a run: its exit
# status and the SHA-256 of its trace, its last frame and what it wrote
# (without carriage returns: Windows writes text with CR LF). Two builds
# that play alike write the same summary. The traces are hashed and removed
# at once, so the set takes little room however long its games.
#
#   tests/release/play_set.sh OUT PROGRAM [ARG...]
# PROGRAM with the ARGs before the game's own: "build/test/highway-borvale",
# or "wine build/windows/highway-borvale.exe". The runs:
#   - tests/release/replays/long*.replay (long games with pauses, focus
#     losses and F1), web/phase2.replay and the replays of the fuzz corpus,
#     each with a trace and a screenshot, in a folder without Cheat.dat and
#     in one with it; not fuzz/corpus/replay/comments-and-limits.replay,
#     which runs 2^64 ticks;
#   - the autopilot for 60000 intervals, the title alone, a soak with
#     random input and one with the autopilot, in both folders;
#   - a long game kept in a records folder: the record's score, phase and
#     marks, and its replay; a table that cannot be read, moved aside to a
#     name not yet taken;
#   - --export-assets: every exported file;
#   - names with accents: in a folder "Área de Trabalho", a replay, a
#     trace, a screenshot and a records folder of such names, the folder's
#     names as the program left them, the records it kept there as --scores
#     and --verify read them, and the user's folder in "José", which the
#     environment names (XDG_DATA_HOME on Linux; %APPDATA% under Wine, from
#     the prefix's registry, which Wine takes it from), read by --scores and
#     --verify without --records;
#   - --version and --help.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[[ $# -ge 2 ]] || { echo "usage: play_set.sh OUT PROGRAM [ARG...]" >&2; exit 2; }
out=$1
shift
# The program (and anything else named that is a file) by its full path, as
# the runs happen in folders of their own.
game=()
for a in "$@"; do
  if [[ -f "$a" ]]; then game+=("$(cd "$(dirname "$a")" && pwd)/$(basename "$a")"); else game+=("$a"); fi
done

rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
summary="$out/summary.txt"
: >"$summary"
: >"$out/wine.txt"

replays=("$root"/tests/release/replays/long*.replay "$root/web/phase2.replay")
for r in "$root"/fuzz/corpus/replay/*.replay; do
  [[ "$(basename "$r")" == comments-and-limits.replay ]] || replays+=("$r")
done

hash_of() { if [[ -e "$1" ]]; then sha256sum <"$1" | cut -c1-16; else echo none; fi; }
text_hash() { tr -d '\r' <"$1" | sha256sum | cut -c1-16; }
# What a run wrote to standard error, less Wine's own words (a line that
# starts with "wine: " is never the game's), which go to OUT/wine.txt; the
# run's status, trace and frame tell whether they touched the game.
err_hash() {
  grep -a '^wine: ' "$1" | sed "s|^|$2: |" >>"$out/wine.txt" || true
  grep -av '^wine: ' "$1" | tr -d '\r' | sha256sum | cut -c1-16
}

# Runs the game in the folder $1 as the run $2, with the game's arguments
# after them; adds its line to the summary and removes its trace.
run() {
  local dir=$1 name=$2 status=0
  shift 2
  (cd "$dir" && "${game[@]}" "$@" >"$name.out" 2>"$name.err") || status=$?
  echo "$(basename "$dir") $name status=$status trace=$(hash_of "$dir/$name.jsonl") frame=$(hash_of "$dir/$name.png")" \
    "out=$(text_hash "$dir/$name.out") err=$(err_hash "$dir/$name.err" "$(basename "$dir")/$name")" >>"$summary"
  rm -f "$dir/$name.jsonl"
}

for variant in nocheat cheat; do
  dir="$out/$variant"
  mkdir -p "$dir"
  if [[ $variant == cheat ]]; then touch "$dir/Cheat.dat"; fi
  for r in "${replays[@]}"; do
    n="$(basename "$r" .replay)"
    run "$dir" "$n" --headless --replay "$r" --trace "$n.jsonl" --screenshot "$n.png"
  done
  run "$dir" auto --headless --autopilot --seed 99 --intervals 60000 --trace auto.jsonl --screenshot auto.png
  run "$dir" title --headless --seed 5 --intervals 30 --screenshot title.png
  run "$dir" soak --headless --soak 30000 --seed 11
  run "$dir" soakauto --headless --soak 30000 --seed 12 --autopilot
done

# A record: its score, phase and marks, and its replay.
dir="$out/records"
mkdir -p "$dir"
run "$dir" long1 --headless --replay "$root/tests/release/replays/long1.replay" --records rec
if [[ -f "$dir/rec/records.txt" ]]; then
  tail -n +2 "$dir/rec/records.txt" | tr -d '\r' | while read -r _ score _ _ phase _ _ marks file; do
    echo "records score=$score phase=$phase marks=$marks replay=$(hash_of "$dir/rec/$file")" >>"$summary"
  done
else
  echo "records none" >>"$summary"
fi

# A table that cannot be read is moved aside, never over a file already
# there: the names it would take for the next seconds are taken, so it
# gets the one after them. What the run says and the folder's names are
# summed up without their time stamps, and with the paths' separators
# written as on Linux (Windows writes "aside\records.txt").
mkdir -p "$dir/aside"
echo "not a table" >"$dir/aside/records.txt"
now=$(date +%s)
for s in $(seq 0 9); do
  : >"$dir/aside/records.txt.unreadable-$(date -d "@$((now + s))" +%Y%m%d-%H%M%S)"
done
status=0
(cd "$dir" && "${game[@]}" --headless --replay "$root/tests/release/replays/long3.replay" --records aside \
  >"$dir/aside.out" 2>"$dir/aside.err") || status=$?
unstamp() { tr -d '\r' | tr '\\' / | sed -E 's/[0-9]{8}-[0-9]{6}/STAMP/g'; }
echo "records aside status=$status out=$(text_hash "$dir/aside.out") err=$(grep -av '^wine: ' "$dir/aside.err" | unstamp | sha256sum | cut -c1-16)" \
  "records=$(($(wc -l <"$dir/aside/records.txt") - 1)) kept=$(cd "$dir/aside" && printf '%s\n' records.txt.* | unstamp | sort | uniq -c | tr -s ' \n' ' ')" >>"$summary"

# The exported pictures and sounds, file by file.
run "$dir" export --export-assets assets
(cd "$dir/assets" && find . -type f | LC_ALL=C sort | while read -r f; do echo "asset $f $(hash_of "$f")"; done) >>"$summary"

# Names with accents, on the command line, in the working folder and in
# the user's folder. The records' times, and the names made from them, are
# left out: they are the run's own.
accents="$out/accents"
work_dir="$accents/Área de Trabalho"
user_folder="$accents/José/AppData/Roaming"
mkdir -p "$work_dir" "$user_folder"
cp "$root/tests/release/replays/long3.replay" "$work_dir/partida çã.replay"
cp "$root/tests/release/replays/long1.replay" "$work_dir/partida dois.replay"
run "$work_dir" traço --headless --replay "partida çã.replay" --trace traço.jsonl --screenshot traço.png --records "recordes ção"
run "$work_dir" dois --headless --replay "partida dois.replay" --records "recordes ção"
run "$work_dir" user --headless --replay "partida çã.replay" --records ../José/AppData/Roaming/highway-borvale
untimed() { tr -d '\r' | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/WHEN/; s/[^ ]+\.replay$/REPLAY/'; }
for kept in "$work_dir/recordes ção" "$user_folder/highway-borvale"; do
  name="$(basename "$kept")"
  if [[ ! -f "$kept/records.txt" ]]; then
    echo "accents $name none" >>"$summary"
    continue
  fi
  echo "accents $name records=$(($(tr -d '\r' <"$kept/records.txt" | wc -l) - 1)) replays=$(find "$kept" -name '*.replay' | wc -l)" >>"$summary"
  tail -n +2 "$kept/records.txt" | tr -d '\r' | while read -r _ score _ _ phase _ _ marks file; do
    echo "accents $name score=$score phase=$phase marks=$marks replay=$(hash_of "$kept/$file")" >>"$summary"
  done
done
(cd "$work_dir" && "${game[@]}" --scores --records "recordes ção" 2>&1 | untimed | sed 's/^/accents scores /') >>"$summary"
run "$work_dir" verify --verify --records "recordes ção"
# The user's folder, as the environment names it.
if [[ "$(basename "${game[0]}")" == wine ]]; then
  volatile='HKCU\Volatile Environment'
  appdata="$(wine reg query "$volatile" /v APPDATA 2>/dev/null | tr -d '\r' | sed -n 's/^ *APPDATA *REG_[A-Z_]* *//p')"
  wine reg add "$volatile" /v APPDATA /d "$(winepath -w "$user_folder")" /f >/dev/null 2>&1
  user_env=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME)
else
  user_env=(env XDG_DATA_HOME="$user_folder" XDG_CONFIG_HOME="$user_folder")
fi
(cd "$work_dir" && "${user_env[@]}" "${game[@]}" --scores 2>&1 | untimed | sed 's/^/accents user scores /') >>"$summary"
plain_game=("${game[@]}")
game=("${user_env[@]}" "${game[@]}")
run "$work_dir" userverify --verify
game=("${plain_game[@]}")
if [[ -n "${volatile:-}" && -n "$appdata" ]]; then wine reg add "$volatile" /v APPDATA /d "$appdata" /f >/dev/null 2>&1; fi
(cd "$accents" && find . -mindepth 1 | LC_ALL=C sort | sed -E 's/[0-9]{8}-[0-9]{6}-[0-9-]+\.replay$/REPLAY/' | uniq -c |
  sed 's/^ */accents name /') >>"$summary"

run "$dir" version --version
run "$dir" help --help
echo "version $(tr -d '\r' <"$dir/version.out")" >>"$summary"
