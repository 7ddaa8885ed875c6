#!/usr/bin/env bash
# Joins a 1 GiB file's volumes that PAR2 recovery files protect (made by
# the PAR2 peer's `create -r10 NAME.par2 NAME.[0-9]*`: NAME.0* would leave
# out NAME.100 on), as 1457664-byte and as 256 MiB volumes, with join in
# the emulated host, under Wine:
#   - whole: join with the recovery files beside the set (every volume
#     checked against its whole-file MD5) against `cat NAME.* > NAME`, and
#     join without them, which shows what the checking costs;
#   - damaged (small volumes: one deleted and a byte changed in another;
#     256 MiB volumes: a byte changed in each of two): join against the
#     peer's `repair` followed by `cat`, timed as one, the peer run as
#     users run it, with all its threads.
# The peer is $PAR2_PEER, by default par2-turbo from the shared tools
# beside the repository (../shared/tools/par2-turbo), and Debian's par2
# where that is missing, which the output says. The joins with recovery
# files run once more with join.dll's imports answering as Windows 9x does
# for what chooses its kernels, which leaves it the 486 code. All on the
# same file system with a warm page cache and a warm Wine server; the
# medians of the rounds are printed with ratios, targets and join's peak
# resident memory.
#
#   bench/join_par2.sh [BUILD_DIR] [ROUNDS]
#   taskset -c 0,1 bench/join_par2.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR is a configured and built tree (default: build). ROUNDS
# defaults to 5; the whole sets get three times as many rounds, since a
# round of theirs takes a few seconds and their join and cat are close
# (on this machine a single run of either varies by a half, and medians of
# 5 rounds gave 0.77x to 2.3x for one build). Held to two processors, as
# the second line does, the script prints the targets for two. Work files
# go to BUILD_DIR/bench-par2 and are removed at the end.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
((rounds >= 1)) || { echo "ROUNDS must be at least 1" >&2; exit 2; }
whole_rounds=$((3 * rounds))
small=1457664 large=268435456 source_bytes=$((1024 * 1024 * 1024))
work=$build/bench-par2
needs="$build/bin/join.dll $build/bin/launcher.dll"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
use_peer

warm() { cat "$1"/big.bin.* > /dev/null; }

# Joins the volumes in $1 with join; appends the in-process seconds to the
# array named by $2 and keeps the peak resident memory in peak. A third
# argument, --9x, gives the answers of Windows 9x, and what join.dll made
# of them goes to seen_9x.
join_row() {
  local dir=$1 row=$2 out
  fresh "$work/out-join"
  warm "$dir"
  tool_run join ${3:-} "$(winpath "$dir")" big.bin.002 "$(winpath "$work/out-join")"
  eval "$row+=(\"$own_seconds\")"
  keep_peak
  cmp -s "$work/out-join/big.bin" "$work/src/big.bin" ||
    { echo "join's output of $dir differs from the source" >&2; exit 1; }
  rm -rf "$work/out-join"
}

cat_row() {
  local dir=$1 row=$2 t0 t1
  fresh "$work/out-cat"
  warm "$dir"
  t0=$(now); cat "$dir"/big.bin.[0-9]* > "$work/out-cat/big.bin"; t1=$(now)
  rm -rf "$work/out-cat"
  eval "$row+=(\"$(calc "$t1 - $t0")\")"
}

# The peer's repair mends the volumes in place, so each round repairs a
# fresh copy of the damaged set; cat then joins the repaired volumes.
repair_row() {
  local dir=$1 row=$2 t0 t1
  rm -rf "$work/mend"; cp -r "$dir" "$work/mend"; fresh "$work/out-cat"
  warm "$work/mend"
  t0=$(now)
  (cd "$work/mend" && "$peer" repair -q -q big.bin.par2 >/dev/null) ||
    { echo "$peer_name repair failed on $dir" >&2; exit 1; }
  cat "$work/mend"/big.bin.[0-9][0-9][0-9] > "$work/out-cat/big.bin"
  t1=$(now)
  cmp -s "$work/out-cat/big.bin" "$work/src/big.bin" ||
    { echo "$peer_name's repair of $dir differs" >&2; exit 1; }
  rm -rf "$work/out-cat" "$work/mend"
  eval "$row+=(\"$(calc "$t1 - $t0")\")"
}

flip() { printf '\x55' | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

fresh "$work/src"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2, $1}')"
head -c "$source_bytes" /dev/urandom > "$work/src/big.bin"
for size in $small $large; do
  whole=$work/whole$size damaged=$work/damaged$size plain=$work/plain$size
  mkdir -p "$whole"
  (cd "$whole" && split -d -a 3 --numeric-suffixes=1 -b "$size" ../src/big.bin big.bin.)
  t0=$(now)
  (cd "$whole" && "$peer" create -q -q -r10 big.bin.par2 big.bin.[0-9]* >/dev/null)
  echo "$peer_name create -r10 over $size-byte volumes: $(calc "$(now) - $t0") s," \
    "$(ls "$whole"/*.par2 | wc -l) files, $(du -cb "$whole"/*.par2 | tail -1 | cut -f1) bytes"
  mkdir -p "$plain"; cp "$whole"/big.bin.[0-9]* "$plain/"
  cp -r "$whole" "$damaged"
  if ((size == small)); then
    rm "$damaged/big.bin.005"
    flip "$damaged/big.bin.100" 1000
  else
    flip "$damaged/big.bin.001" 12345
    flip "$damaged/big.bin.003" 54321
  fi
done
start_server
"$run" cmd /c exit </dev/null >/dev/null 2>&1 || true

peak=0 seen_9x=
# The damaged sets' rounds come after all the whole sets' ones: a repair by
# the peer writes and deletes a copy of the set and leaves the machine slow to
# give out memory for a while, and the run after it paid for that.
for ((r = 1; r <= whole_rounds; r++)); do
  for size in $small $large; do
    in_turn "$r" "join_row $work/whole$size whole_$size" "cat_row $work/whole$size cat_$size"
    join_row "$work/whole$size" old_whole_$size --9x
    join_row "$work/plain$size" plain_$size
  done
done
for ((r = 1; r <= rounds; r++)); do
  for size in $small $large; do
    in_turn "$r" "join_row $work/damaged$size damaged_$size" "repair_row $work/damaged$size repair_$size"
    join_row "$work/damaged$size" old_damaged_$size --9x
  done
done

echo
echo "medians, seconds, of $whole_rounds rounds for whole sets and $rounds for damaged ones;"
echo "join's time is its own run inside the host, $peer_name runs with all its threads"
echo "processors in the affinity mask: $processors"
targets_note
echo "486 code: join.dll answered as by Windows 9x; $seen_9x"
for size in $small $large; do
  eval "w=\$(median_of \"\${whole_$size[@]}\") c=\$(median_of \"\${cat_$size[@]}\")"
  eval "p=\$(median_of \"\${plain_$size[@]}\") d=\$(median_of \"\${damaged_$size[@]}\")"
  eval "m=\$(median_of \"\${repair_$size[@]}\")"
  eval "ow=\$(median_of \"\${old_whole_$size[@]}\") od=\$(median_of \"\${old_damaged_$size[@]}\")"
  echo
  echo "1 GiB in volumes of $size bytes, recovery by $peer_name create -r10:"
  printf '  %-46s: %8.3f  %8s MiB/s\n' \
    "join, PAR2 files beside, whole" "$w" "$(mibps "$w")" \
    "join, PAR2, whole, 486 code (answers of 9x)" "$ow" "$(mibps "$ow")" \
    "join, no PAR2 files" "$p" "$(mibps "$p")" \
    "cat NAME.* > NAME" "$c" "$(mibps "$c")" \
    "join, PAR2, damaged" "$d" "$(mibps "$d")" \
    "join, PAR2, damaged, 486 code (answers of 9x)" "$od" "$(mibps "$od")" \
    "$peer_name repair, then cat" "$m" "$(mibps "$m")"
  s=$(ratio "$c" "$w")
  echo "  whole: speed join/cat $s $(judge at_least "$s" 1.1 0.9); checking costs $(ratio "$w" "$p")x the unchecked join"
  s=$(ratio "$m" "$d")
  echo "  damaged: speed join/($peer_name repair + cat) $s $(judge at_least "$s" 2.0 1.5); repair costs $(ratio "$d" "$w")x the whole set's join"
  echo "  486 code: whole: speed join/cat $(ratio "$c" "$ow"), time against join's best $(ratio "$ow" "$w");" \
    "damaged: speed join/($peer_name repair + cat) $(ratio "$m" "$od"), time against join's best $(ratio "$od" "$d")"
done
limit_kib=$((128 * 1024))
echo
echo "peak resident memory of the host process, largest of all join runs: $peak KiB (target <= $limit_kib: $(verdict at_most "$peak" "$limit_kib"))"
