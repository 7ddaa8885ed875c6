#!/usr/bin/env bash
# Joins the volumes of one 1 GiB file, made by GNU split as 1457664-byte and
# as 256 MiB volumes, with join (in the emulated host, under Wine) and with
# `cat NAME.* > NAME`; all on the same file system, with a warm page cache
# and a warm Wine server. join runs with the set's NAME.crc beside it (the
# CRC from gzip's trailer), checking the output as it writes, and once more
# without, which shows what the checksum costs. Each round runs every row
# once; the medians of the rounds are printed with throughputs, ratios and
# the targets, and join's peak resident memory.
#
#   bench/join_vs_cat.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR is a configured and built tree (default: build); its bin/ holds
# cut_bench.exe, launcher.dll and join.dll. ROUNDS defaults to 7. Work files
# go to BUILD_DIR/bench-join and are removed at the end.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
((rounds >= 1)) || { echo "ROUNDS must be at least 1" >&2; exit 2; }
small=1457664 large=268435456 source_bytes=$((1024 * 1024 * 1024))
work=$build/bench-join
needs="$build/bin/join.dll $build/bin/launcher.dll"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The volumes are read just before each timed run, so that both tools start
# equally warm.
warm() { cat "$work/$1"/big.bin.[0-9]* > /dev/null; }

# Joins the volumes in $work/$1 with join, with NAME.crc beside them unless
# $3 is "plain"; appends the in-process seconds to the array named by $2,
# and leaves the run's peak resident memory in hwm_after.
join_row() {
  local dir=$1 row=$2 out
  if [[ ${3:-} == plain ]]; then rm -f "$work/$dir/big.bin.crc"; else cp "$work/big.bin.crc" "$work/$dir/"; fi
  fresh "$work/out-join"
  warm "$dir"
  bench_run --join "$(winpath "$work/$dir")" big.bin.001 "$(winpath "$work/out-join")"
  eval "$row+=(\"$own_seconds\")"
  cmp -s "$work/out-join/big.bin" "$work/src/big.bin" ||
    { echo "join's output of $dir differs from the source" >&2; exit 1; }
  rm -rf "$work/out-join"
}

cat_row() {
  local dir=$1 t0 t1
  fresh "$work/out-cat"
  warm "$dir"
  t0=$(now); cat "$work/$dir"/big.bin.[0-9]* > "$work/out-cat/big.bin"; t1=$(now)
  rm -rf "$work/out-cat"
  calc "$t1 - $t0"
}

fresh "$work/src"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2, $1}')"
head -c "$source_bytes" /dev/urandom > "$work/src/big.bin"
crc=$(gzip -c "$work/src/big.bin" | tail -c8 | head -c4 | od -An -tx4 | tr -d ' ' | tr a-f A-F)
printf 'filename=big.bin\r\nsize=%s\r\ncrc32=%s\r\n' "$source_bytes" "$crc" > "$work/big.bin.crc"
for size in $small $large; do
  mkdir -p "$work/v$size"
  (cd "$work/v$size" && split -d -a 3 --numeric-suffixes=1 -b "$size" ../src/big.bin big.bin.)
done
start_server
"$run" cmd /c exit </dev/null >/dev/null 2>&1 || true

join_small=() join_large=() cat_small=() cat_large=() plain_small=() plain_large=()
peak=0
for ((r = 1; r <= rounds; r++)); do
  in_turn "$r" 'join_row v$small join_small' 'cat_small+=("$(cat_row v$small)")'
  keep_peak
  join_row v$small plain_small plain
  in_turn "$r" 'join_row v$large join_large' 'cat_large+=("$(cat_row v$large)")'
  keep_peak
  join_row v$large plain_large plain
done

echo "median of $rounds rounds, seconds; join's time is its own run inside the host"
echo "processors in the affinity mask: $processors"
for c in "small $small" "large $large"; do
  read -r row size <<<"$c"
  eval "j=\$(median_of \"\${join_$row[@]}\") k=\$(median_of \"\${cat_$row[@]}\") p=\$(median_of \"\${plain_$row[@]}\")"
  echo
  echo "1 GiB from $(ls "$work/v$size"/big.bin.[0-9]* | wc -l) volumes of $size bytes:"
  printf '  join, checked by NAME.crc    : %8.3f  %8s MiB/s\n' "$j" "$(mibps "$j")"
  printf '  join, no NAME.crc            : %8.3f  %8s MiB/s\n' "$p" "$(mibps "$p")"
  printf '  cat NAME.* > NAME            : %8.3f  %8s MiB/s\n' "$k" "$(mibps "$k")"
  s=$(ratio "$k" "$j")
  echo "  speed join/cat: $s  (target >= 1.0: $(verdict at_least "$s" 1.0)); no NAME.crc: $(ratio "$k" "$p")"
  echo "  the checksum's cost: time checked/unchecked $(ratio "$j" "$p")"
done
limit_kib=$((100 * 1024))
echo
echo "peak resident memory of the host process, largest of all runs: $peak KiB (target <= $limit_kib: $(verdict at_most "$peak" "$limit_kib"))"
