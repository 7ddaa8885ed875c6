#!/usr/bin/env bash
# Joins a 1 GiB file's volumes that PAR2 recovery files protect (made by
# `par2 create -r10 NAME.par2 NAME.[0-9]*`: NAME.0* would leave out
# NAME.100 on), as 1457664-byte and as 256 MiB
# volumes, with join in the emulated host, under Wine:
#   - whole: join with the recovery files beside the set (every volume
#     checked against its whole-file MD5) against `cat NAME.* > NAME`, and
#     join without them, which shows what the checking costs;
#   - damaged (small volumes: one deleted and a byte changed in another;
#     256 MiB volumes: a byte changed in each of two): join against
#     `par2 repair` followed by `cat`, timed as one, par2 run as users run
#     it, with all its threads.
# All on the same file system with a warm page cache and a warm Wine
# server; the medians of the rounds are printed with ratios, targets and
# join's peak resident memory.
#
#   bench/join_par2.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR is a configured and built tree (default: build). ROUNDS
# defaults to 5; the whole sets get three times as many rounds, since a
# round of theirs takes a few seconds and their join and cat are close
# (on this machine a single run of either varies by a half, and medians of
# 5 rounds gave 0.77x to 2.3x for one build). Work files go to
# BUILD_DIR/bench-par2 and are removed at the end.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
((rounds >= 1)) || { echo "ROUNDS must be at least 1" >&2; exit 2; }
whole_rounds=$((3 * rounds))
small=1457664 large=268435456 source_bytes=$((1024 * 1024 * 1024))
work=$build/bench-par2
needs="$build/bin/join.dll $build/bin/launcher.dll"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
command -v par2 >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq par2 >/dev/null

warm() { cat "$1"/big.bin.* > /dev/null; }

# Joins the volumes in $1 with join; appends the in-process seconds to the
# array named by $2 and keeps the peak resident memory in hwm.
join_row() {
  local dir=$1 row=$2 out
  fresh "$work/out-join"
  warm "$dir"
  out=$("$run" "$bench" --join "$(winpath "$dir")" big.bin.002 "$(winpath "$work/out-join")" </dev/null | tr -d '\r') ||
    { echo "join failed on $dir: $out" >&2; exit 1; }
  [[ $out =~ processors=([0-9]+) ]] && processors=${BASH_REMATCH[1]}
  [[ $out =~ seconds=([0-9.]+)\ hwm_before_kib=([0-9-]+)\ hwm_after_kib=([0-9-]+) ]] ||
    { echo "cut_bench --join said: $out" >&2; exit 1; }
  eval "$row+=(\"${BASH_REMATCH[1]}\")"
  hwm=${BASH_REMATCH[3]}
  ((hwm > peak)) && peak=$hwm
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

# par2 repair mends the volumes in place, so each round repairs a fresh
# copy of the damaged set; cat then joins the repaired volumes.
repair_row() {
  local dir=$1 row=$2 t0 t1
  rm -rf "$work/mend"; cp -r "$dir" "$work/mend"; fresh "$work/out-cat"
  warm "$work/mend"
  t0=$(now)
  (cd "$work/mend" && par2 repair -q -q big.bin.par2 >/dev/null) ||
    { echo "par2 repair failed on $dir" >&2; exit 1; }
  cat "$work/mend"/big.bin.[0-9][0-9][0-9] > "$work/out-cat/big.bin"
  t1=$(now)
  cmp -s "$work/out-cat/big.bin" "$work/src/big.bin" || { echo "par2's repair of $dir differs" >&2; exit 1; }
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
  (cd "$whole" && par2 create -q -q -r10 big.bin.par2 big.bin.[0-9]* >/dev/null)
  echo "par2 create -r10 over $size-byte volumes: $(calc "$(now) - $t0") s," \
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
if wineserver -p 2>/dev/null; then started_server=1; fi
"$run" cmd /c exit </dev/null >/dev/null 2>&1 || true

peak=0 processors=?
# The damaged sets' rounds come after all the whole sets' ones: a repair by
# par2 writes and deletes a copy of the set and leaves the machine slow to
# give out memory for a while, and the run after it paid for that.
for ((r = 1; r <= whole_rounds; r++)); do
  for size in $small $large; do
    in_turn "$r" "join_row $work/whole$size whole_$size" "cat_row $work/whole$size cat_$size"
    join_row "$work/plain$size" plain_$size
  done
done
for ((r = 1; r <= rounds; r++)); do
  for size in $small $large; do
    in_turn "$r" "join_row $work/damaged$size damaged_$size" "repair_row $work/damaged$size repair_$size"
  done
done

echo
echo "medians, seconds, of $whole_rounds rounds for whole sets and $rounds for damaged ones;"
echo "join's time is its own run inside the host"
echo "processors in the affinity mask: $processors"
for size in $small $large; do
  eval "w=\$(median_of \"\${whole_$size[@]}\") c=\$(median_of \"\${cat_$size[@]}\")"
  eval "p=\$(median_of \"\${plain_$size[@]}\") d=\$(median_of \"\${damaged_$size[@]}\")"
  eval "m=\$(median_of \"\${repair_$size[@]}\")"
  echo
  echo "1 GiB in volumes of $size bytes, recovery by par2 create -r10:"
  printf '  join, PAR2 files beside, whole : %8.3f  %8s MiB/s\n' "$w" "$(mibps "$w")"
  printf '  join, no PAR2 files            : %8.3f  %8s MiB/s\n' "$p" "$(mibps "$p")"
  printf '  cat NAME.* > NAME              : %8.3f  %8s MiB/s\n' "$c" "$(mibps "$c")"
  printf '  join, PAR2, damaged            : %8.3f  %8s MiB/s\n' "$d" "$(mibps "$d")"
  printf '  par2 repair, then cat          : %8.3f  %8s MiB/s\n' "$m" "$(mibps "$m")"
  s=$(ratio "$c" "$w")
  echo "  whole: speed join/cat $s (target >= 1.0: $(verdict at_least "$s" 1.0)); checking costs $(ratio "$w" "$p")x the unchecked join"
  s=$(ratio "$m" "$d")
  echo "  damaged: speed join/(par2 repair + cat) $s (target >= 1.5: $(verdict at_least "$s" 1.5)); repair costs $(ratio "$d" "$w")x the whole set's join"
done
limit_kib=$((128 * 1024))
echo
echo "peak resident memory of the host process, largest of all join runs: $peak KiB (target <= $limit_kib: $(verdict at_most "$peak" "$limit_kib"))"
