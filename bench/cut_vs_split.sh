#!/usr/bin/env bash
# Splits one 1 GiB file into 1457664-byte volumes with cut (in the emulated
# host, under Wine) and with GNU split, and copies it once with cp as the
# limit; all on the same file system, with a warm page cache and a warm Wine
# server. Prints the median of several rounds, throughputs and ratios, then
# cut's peak resident memory for a 1 GiB and a 4 GiB sparse source.
#
#   bench/cut_vs_split.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR is a configured and built tree (default: build); its bin/ holds
# cut_bench.exe, launcher.dll and cut.dll. Work files go to
# BUILD_DIR/bench-work and are removed at the end.
set -euo pipefail

command -v bc >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq bc >/dev/null
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
volume=1457664
work=$build/bench-work
run=$build/wine-run.sh
bench=$build/bin/cut_bench.exe
for f in "$run" "$bench" "$build/bin/cut.dll" "$build/bin/launcher.dll"; do
  [[ -e $f ]] || { echo "missing $f: build the tree first" >&2; exit 2; }
done
export WINEPREFIX=$build/wineprefix

started_server=0
cleanup() {
  rm -rf "$work"
  if ((started_server)); then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT

winpath() { echo "Z:${1//\//\\}"; }
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
fresh() { rm -rf "$1"; mkdir -p "$1"; }
# Runs cut once; prints "wall in_process hwm_before hwm_after" (seconds, KiB)
# and keeps the time of cut's file calls in $work/calls.
cut_once() {
  local src_dir=$1 name=$2 dst=$3 size=$4 t0 t1 out
  t0=$(now)
  out=$("$run" "$bench" "$(winpath "$src_dir")" "$name" "$(winpath "$dst")" "$size")
  t1=$(now)
  grep '^calls' <<<"$out" | tr -d '\r' > "$work/calls"
  [[ $out =~ seconds=([0-9.]+)\ hwm_before_kib=([0-9-]+)\ hwm_after_kib=([0-9-]+) ]] ||
    { echo "cut_bench said: $out" >&2; exit 1; }
  echo "$(echo "$t1 - $t0" | bc -l) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]}"
}

fresh "$work/src"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2, $1}')"
head -c 1G /dev/urandom > "$work/src/big.bin"
cat "$work/src/big.bin" > /dev/null  # warm cache
# One warm server for every round; one that already runs is kept as it is.
if wineserver -p 2>/dev/null; then started_server=1; fi
"$run" "$bench" "$(winpath "$work/src")" big.bin "$(winpath "$work/warm")" "$volume" >/dev/null 2>&1 || true
rm -rf "$work/warm"

cut_wall=() cut_own=() split_t=() cp_t=() floor_t=()
for ((r = 1; r <= rounds; r++)); do
  fresh "$work/out-cut"
  read -r wall own _ _ < <(cut_once "$work/src" big.bin "$work/out-cut" "$volume")
  count=$(ls "$work/out-cut" | wc -l)
  [[ $count == 737 ]] || { echo "cut wrote $count volumes, not 737" >&2; exit 1; }
  [[ $r == 1 ]] && { cat "$work"/out-cut/big.bin.* | cmp -s - "$work/src/big.bin" ||
                       { echo "cut's volumes do not join to the source" >&2; exit 1; }; }
  rm -rf "$work/out-cut"
  cut_wall+=("$wall") cut_own+=("$own")

  fresh "$work/out-floor"
  out=$("$run" "$bench" --floor "$(winpath "$work/out-floor")" 737)
  [[ $out =~ floor_seconds=([0-9.]+) ]] || { echo "cut_bench --floor said: $out" >&2; exit 1; }
  floor_t+=("${BASH_REMATCH[1]}")
  rm -rf "$work/out-floor"

  fresh "$work/out-split"
  t0=$(now); split -b "$volume" "$work/src/big.bin" "$work/out-split/big.bin."; t1=$(now)
  split_t+=("$(echo "$t1 - $t0" | bc -l)")
  rm -rf "$work/out-split"

  fresh "$work/out-cp"
  t0=$(now); cp --reflink=never "$work/src/big.bin" "$work/out-cp/big.bin"; t1=$(now)
  cp_t+=("$(echo "$t1 - $t0" | bc -l)")
  rm -rf "$work/out-cp"
  sync
done

m_own=$(printf '%s\n' "${cut_own[@]}" | median)
m_wall=$(printf '%s\n' "${cut_wall[@]}" | median)
m_split=$(printf '%s\n' "${split_t[@]}" | median)
m_cp=$(printf '%s\n' "${cp_t[@]}" | median)
m_floor=$(printf '%s\n' "${floor_t[@]}" | median)
mibps() { echo "scale=1; 1024 / $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

echo "1 GiB into 1457664-byte volumes, median of $rounds rounds (seconds):"
printf '  cut, its own run in the host : %8.3f  %8s MiB/s\n' "$m_own" "$(mibps "$m_own")"
printf '  cut, whole wine process      : %8.3f  (start-up and exit %.3f)\n' "$m_wall" "$(echo "$m_wall - $m_own" | bc -l)"
printf '  split -b 1457664             : %8.3f  %8s MiB/s\n' "$m_split" "$(mibps "$m_split")"
printf '  cp --reflink=never           : %8.3f  %8s MiB/s\n' "$m_cp" "$(mibps "$m_cp")"
echo "  cut's file calls in the last round (count:seconds):"
tr ' ' '\n' < "$work/calls" | sed -n 's/^/    /; /=/p'
echo "  speed cut/split: $(ratio "$m_split" "$m_own")  (target >= 1.0)"
echo "  time  cut/cp   : $(ratio "$m_own" "$m_cp")  (target <= 1.5)"
# What Wine alone charges for making 737 files, which split and cp, running
# natively, do not pay; cut's own share is what remains.
m_rest=$(echo "$m_own - $m_floor" | bc -l)
printf '  wine alone, 737 files created, written 1 byte, closed: %.3f s\n' "$m_floor"
printf '  cut without that per-file cost: %.3f s, speed vs split %s, time vs cp %s\n' \
  "$m_rest" "$(ratio "$m_split" "$m_rest")" "$(ratio "$m_rest" "$m_cp")"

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
echo "peak resident memory of the host process (KiB, before the run -> after):"
for c in "big.bin $volume 1 GiB" "sparse.bin $volume 4 GiB sparse" "sparse.bin -1 4 GiB sparse, 4294967295-byte volumes"; do
  read -r name size label <<<"$c"
  fresh "$work/out-mem"
  read -r _ own before after < <(cut_once "$work/src" "$name" "$work/out-mem" "$size")
  printf '  %-45s %8s -> %8s  (%.2f s)\n' "$label" "$before" "$after" "$own"
  rm -rf "$work/out-mem"
done
