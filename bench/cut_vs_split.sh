#!/usr/bin/env bash
# Splits one 1 GiB file with cut (in the emulated host, under Wine) and with
# GNU split, into 1457664-byte and into 256 MiB volumes, and copies it once
# with cp as the limit; all on the same file system, with a warm page cache
# and a warm Wine server. cut runs with the join-script box checked (it
# writes NAME.bat and NAME.crc, taking the CRC-32 as it writes), and once
# more with the box cleared, which shows what the checksum costs. Each round
# runs every row once; the medians of the rounds are printed with
# throughputs, ratios and the targets, then cut's peak resident memory for a
# 1 GiB and a 4 GiB sparse source.
#
#   bench/cut_vs_split.sh [BUILD_DIR] [ROUNDS]
#   taskset -c 0,1 bench/cut_vs_split.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR is a configured and built tree (default: build); its bin/ holds
# cut_bench.exe, launcher.dll and cut.dll. ROUNDS defaults to 7. Held to
# two processors, as the second line does, the script prints the targets
# for two. Work files go to BUILD_DIR/bench-work and are removed at the
# end.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
((rounds >= 1)) || { echo "ROUNDS must be at least 1" >&2; exit 2; }
small=1457664 large=268435456 source_bytes=$((1024 * 1024 * 1024))
max_workers=4
work=$build/bench-work
needs="$build/bin/cut.dll $build/bin/launcher.dll"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Reads the source once more before each timed run. Its pages stay cached
# either way, but here a run that follows another writer's run is much
# slower (for cut and split alike) unless the source was read again just
# before; reading it first gives every tool the same warm start.
warm() { cat "$work/src/big.bin" > /dev/null; }
volumes_of() { echo $(((source_bytes + $1 - 1) / $1)); }
# The worker count cut chooses: min(4, processors of the affinity mask,
# volumes of the source).
workers_for() {
  local n=$max_workers
  (($1 < n)) && n=$1
  (($2 < n)) && n=$2
  echo "$n"
}
# With the box checked (the CRC to take besides the writes): twice as many,
# within the processors.
checked_workers_for() {
  local n=$((2 * $(workers_for "$1" "$2")))
  (($1 < n)) && n=$1
  ((n < $(workers_for "$1" "$2"))) && n=$(workers_for "$1" "$2")
  echo "$n"
}

# Runs cut_bench once with these arguments, as bench_run does, and sets
# messages (progress boxes shown) besides; keeps the per-thread call lines
# in $work/threads.
cut_once() {
  local out
  bench_run "$@"
  grep '^thread\|^untimed' <<<"$out" > "$work/threads" || true
  [[ $out =~ hwm_after_kib=[0-9-]+\ messages=([0-9]+) ]] || { echo "cut_bench said: $out" >&2; exit 1; }
  messages=${BASH_REMATCH[1]}
}

# Splits big.bin with cut into $work/out-cut and checks the volume count
# (and NAME.bat and NAME.crc with --script); in the first round also that
# the volumes join to the source and that NAME.crc holds its CRC. Appends
# the in-process seconds to the array named by $1 and keeps the last
# round's thread lines in $work/threads.$1. Extra arguments go before the
# paths.
cut_row() {
  local row=$1 size=$2 round=$3 count want
  shift 3
  fresh "$work/out-cut"
  warm
  cut_once "$@" "$(winpath "$work/src")" big.bin "$(winpath "$work/out-cut")" "$size"
  count=$(ls "$work/out-cut" | wc -l) want=$(volumes_of "$size")
  [[ " $* " == *" --script "* ]] && want=$((want + 2))
  [[ $count == "$want" ]] ||
    { echo "cut wrote $count files for $size-byte volumes, not $want" >&2; exit 1; }
  if ((round == 1)); then
    cat "$work"/out-cut/big.bin.[0-9]* | cmp -s - "$work/src/big.bin" ||
      { echo "cut's $size-byte volumes do not join to the source" >&2; exit 1; }
    if [[ -e $work/out-cut/big.bin.crc ]] && ! grep -q "crc32=$source_crc" "$work/out-cut/big.bin.crc"; then
      echo "cut's NAME.crc does not hold the source's CRC $source_crc" >&2; exit 1
    fi
  fi
  rm -rf "$work/out-cut"
  eval "$row+=(\"\$own_seconds\")"
  cp "$work/threads" "$work/threads.$row"
  echo "$processors $messages" > "$work/seen.$row"
}

split_row() {
  local size=$1 t0 t1
  fresh "$work/out-split"
  warm
  t0=$(now); split -b "$size" "$work/src/big.bin" "$work/out-split/big.bin."; t1=$(now)
  rm -rf "$work/out-split"
  calc "$t1 - $t0"
}

# Each thread's file calls in the last round, their sum against the run.
print_threads() {
  local row=$1 own=$2
  echo "  file calls by thread, last round (busy = summed call time; wall $own s):"
  awk -v own="$own" '
    /^thread/ {
      split($3, b, "="); split($4, s, "=")
      printf "    %-6s busy %6.3f s = %3.0f%% of wall, span %6.3f s:", $2, b[2], 100 * b[2] / own, s[2]
      for (i = 5; i <= NF; ++i) printf " %s", $i
      printf "\n"
    }
    /^untimed/ { print "    " $0 }' "$work/threads.$row"
}
seen_workers() { grep -c '^thread.*WriteFile=' "$work/threads.$1" || true; }
boxes() { awk '{print $2}' "$work/seen.$1"; }

fresh "$work/src"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2, $1}')"
head -c "$source_bytes" /dev/urandom > "$work/src/big.bin"
cat "$work/src/big.bin" > /dev/null  # warm cache
# The source's CRC-32 as gzip's trailer gives it, upper case.
source_crc=$(gzip -c "$work/src/big.bin" | tail -c8 | head -c4 | od -An -tx4 | tr -d ' ' | tr a-f A-F)
start_server
"$run" "$bench" "$(winpath "$work/src")" big.bin "$(winpath "$work/warm")" "$small" </dev/null >/dev/null 2>&1 || true
rm -rf "$work/warm"

cut_small=() cut_large=() cut_one=() split_small=() split_large=() cp_t=() floor_t=()
plain_small=() plain_large=()
for ((r = 1; r <= rounds; r++)); do
  in_turn "$r" 'cut_row cut_small "$small" "$r" --script' 'split_small+=("$(split_row "$small")")'
  cut_row plain_small "$small" "$r"

  fresh "$work/out-floor"
  out=$("$run" "$bench" --floor "$(winpath "$work/out-floor")" "$(volumes_of "$small")" </dev/null)
  [[ $out =~ floor_seconds=([0-9.]+) ]] || { echo "cut_bench --floor said: $out" >&2; exit 1; }
  floor_t+=("${BASH_REMATCH[1]}")
  rm -rf "$work/out-floor"

  fresh "$work/out-cp"
  warm
  t0=$(now); cp --reflink=never "$work/src/big.bin" "$work/out-cp/big.bin"; t1=$(now)
  cp_t+=("$(calc "$t1 - $t0")")
  rm -rf "$work/out-cp"

  in_turn "$r" 'cut_row cut_large "$large" "$r" --script' 'split_large+=("$(split_row "$large")")'
  cut_row plain_large "$large" "$r"

  cut_row cut_one "$small" "$r" --one-cpu
  sync
done

m_small=$(median_of "${cut_small[@]}")
m_large=$(median_of "${cut_large[@]}")
m_one=$(median_of "${cut_one[@]}")
m_plain_small=$(median_of "${plain_small[@]}")
m_plain_large=$(median_of "${plain_large[@]}")
m_split_small=$(median_of "${split_small[@]}")
m_split_large=$(median_of "${split_large[@]}")
m_cp=$(median_of "${cp_t[@]}")
m_floor=$(median_of "${floor_t[@]}")
read -r processors _ < "$work/seen.cut_small"  # as the multi-processor rows saw it
read -r one_processors _ < "$work/seen.cut_one"

echo "median of $rounds rounds, seconds; cut's time is its own run inside the host"
echo "processors in the affinity mask: $processors"
targets_note
echo
n_small=$(volumes_of "$small")
echo "1 GiB into $small-byte volumes ($n_small volumes):"
echo "  workers: $(workers_for "$processors" "$n_small") = min($max_workers, $processors processors, $n_small volumes), box checked $(checked_workers_for "$processors" "$n_small"); $(seen_workers cut_small) threads wrote volumes; $(boxes cut_small) progress boxes"
printf '  cut, NAME.bat and NAME.crc   : %8.3f  %8s MiB/s\n' "$m_small" "$(mibps "$m_small")"
printf '  cut, box cleared             : %8.3f  %8s MiB/s\n' "$m_plain_small" "$(mibps "$m_plain_small")"
printf '  split -b %-20s: %8.3f  %8s MiB/s\n' "$small" "$m_split_small" "$(mibps "$m_split_small")"
printf '  cp --reflink=never           : %8.3f  %8s MiB/s\n' "$m_cp" "$(mibps "$m_cp")"
s=$(ratio "$m_split_small" "$m_small") t=$(ratio "$m_cp" "$m_small")
echo "  speed cut/split: $s  $(judge at_least "$s" 1.5 1.1); box cleared: $(ratio "$m_split_small" "$m_plain_small")"
echo "  speed cut/cp   : $t  $(judge at_least "$t" 1.3 -); box cleared: $(ratio "$m_cp" "$m_plain_small")"
echo "  the checksum's cost: time checked/cleared $(ratio "$m_small" "$m_plain_small")"
# What Wine alone charges for making the files one at a time, which split
# and cp, running natively, do not pay.
printf '  wine alone, %d files created, written 1 byte, closed, one thread: %.3f s\n' "$n_small" "$m_floor"
print_threads cut_small "${cut_small[-1]}"
echo

n_large=$(volumes_of "$large")
echo "1 GiB into $large-byte volumes ($n_large volumes):"
echo "  workers: $(workers_for "$processors" "$n_large") = min($max_workers, $processors processors, $n_large volumes), box checked $(checked_workers_for "$processors" "$n_large"); volumes of 64 MiB or more go one at a time; $(boxes cut_large) progress boxes"
printf '  cut, NAME.bat and NAME.crc   : %8.3f  %8s MiB/s\n' "$m_large" "$(mibps "$m_large")"
printf '  cut, box cleared             : %8.3f  %8s MiB/s\n' "$m_plain_large" "$(mibps "$m_plain_large")"
printf '  split -b 256M                : %8.3f  %8s MiB/s\n' "$m_split_large" "$(mibps "$m_split_large")"
printf '  cp --reflink=never           : %8.3f  %8s MiB/s\n' "$m_cp" "$(mibps "$m_cp")"
s=$(ratio "$m_split_large" "$m_large") t=$(ratio "$m_cp" "$m_large")
echo "  speed cut/split: $s  $(judge at_least "$s" 1.2 1.1); box cleared: $(ratio "$m_split_large" "$m_plain_large")"
echo "  speed cut/cp   : $t  $(judge at_least "$t" 1.2 -); box cleared: $(ratio "$m_cp" "$m_plain_large")"
echo "  the checksum's cost: time checked/cleared $(ratio "$m_large" "$m_plain_large")"
print_threads cut_large "${cut_large[-1]}"
echo

if [[ $one_processors == 1 ]]; then
  echo "1 GiB into $small-byte volumes on one processor (affinity mask 1; no target):"
  echo "  workers: $(workers_for 1 "$n_small"); $(seen_workers cut_one) threads wrote volumes; $(boxes cut_one) progress boxes"
  printf '  cut                          : %8.3f  %8s MiB/s, speed cut/split %s\n' \
    "$m_one" "$(mibps "$m_one")" "$(ratio "$m_split_small" "$m_one")"
  print_threads cut_one "${cut_one[-1]}"
else
  echo "one processor: row left out, the affinity mask still held $one_processors processors"
fi
echo

# Peak resident memory of the process that runs the host: it must not grow
# with the source. The 4 GiB source is sparse, with data at a few places,
# but its volumes are written out whole, so they need 4 GiB of free space.
free_kib=$(df -Pk "$work" | awk 'NR==2 {print $4}')
if ((free_kib < 5 * 1024 * 1024)); then
  echo "peak resident memory: skipped, less than 5 GiB free in $work for the 4 GiB volumes"
  exit 0
fi
truncate -s $((4 * 1024 * 1024 * 1024 + 4096)) "$work/src/sparse.bin"
for at in 0 2147483000 4294967000; do
  head -c 4096 /dev/urandom | dd of="$work/src/sparse.bin" bs=1 seek="$at" conv=notrunc status=none
done
limit_kib=$((100 * 1024)) apart_kib=$((8 * 1024))
echo "peak resident memory of the host process (KiB, before the run -> after; target <= $limit_kib):"
peaks=()
for c in "big.bin $small 1 GiB" "sparse.bin $small 4 GiB sparse" "sparse.bin -1 4 GiB sparse, 4294967295-byte volumes"; do
  read -r name size label <<<"$c"
  fresh "$work/out-mem"
  cut_once --script "$(winpath "$work/src")" "$name" "$(winpath "$work/out-mem")" "$size"
  printf '  %-45s %8s -> %8s  (%.2f s)  %s\n' "$label" "$hwm_before" "$hwm_after" "$own_seconds" \
    "$(verdict at_most "$hwm_after" "$limit_kib")"
  peaks+=("$hwm_after")
  rm -rf "$work/out-mem"
done
apart=$((peaks[1] - peaks[0]))
echo "  4 GiB sparse row minus 1 GiB row: $apart KiB (target within $apart_kib: $(verdict at_most "${apart#-}" "$apart_kib"))"
