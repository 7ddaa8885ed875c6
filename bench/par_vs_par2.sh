#!/usr/bin/env bash
# Protects the volumes of one 1 GiB random file, made by GNU split as
# 1457664-byte volumes with 74 recovery slices (10 %) and as 256 MiB volumes
# with 1, with par (in the emulated host, under Wine) and with the PAR2
# peer's `create` given the same slice size (-s, a slice a volume) and the
# same recovery count (-c), the peer run as users run it, with all its
# threads; all on the same file system with a warm page cache and a warm
# Wine server. The peer is $PAR2_PEER, by default par2-turbo from the
# shared tools beside the repository (../shared/tools/par2-turbo), and
# Debian's par2 where that is missing, which the output says. The small
# volumes are protected once more with a single recovery slice, which
# leaves the reading and the hashes with hardly any product, and par's
# threads' time in ReadFile is printed: together they show how its time
# divides between reading, MD5 and the products. Both rows against the
# peer run once more with par.dll's imports answering as Windows 9x does
# for what chooses its kernels, which leaves it the 486 code. The medians
# of the rounds are printed with ratios, targets and par's peak resident
# memory; the peer's verify checks par's files of the last round.
#
#   bench/par_vs_par2.sh [BUILD_DIR] [ROUNDS]
#   taskset -c 0,1 bench/par_vs_par2.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR is a configured and built tree (default: build); ROUNDS
# defaults to 5. Held to two processors, as the second line does, the
# script prints the targets for two. Work files go to BUILD_DIR/bench-par
# and are removed at the end.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
((rounds >= 1)) || { echo "ROUNDS must be at least 1" >&2; exit 2; }
small=1457664 large=268435456 source_bytes=$((1024 * 1024 * 1024))
work=$build/bench-par
needs="$build/bin/par.dll $build/bin/launcher.dll"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
use_peer

warm() { cat "$1"/big.bin.[0-9]* > /dev/null; }
unprotect() { rm -f "$1"/*.par2; sync; }

# par on the volumes in $1 against $2 losses; appends the in-process
# seconds to the array named by $3, keeps the peak resident memory in peak
# and the threads' seconds in ReadFile in reads. A fourth argument, --9x,
# gives the answers of Windows 9x, and what par.dll made of them goes to
# seen_9x.
par_row() {
  local dir=$1 count=$2 row=$3 out
  unprotect "$dir"
  warm "$dir"
  tool_run par ${4:-} "$(winpath "$dir")" big.bin.001 "$count"
  eval "$row+=(\"$own_seconds\")"
  keep_peak
  reads=$(grep -o 'ReadFile=[0-9]*:[0-9.]*' <<<"$out" | awk -F'[=:]' '{s += $3} END {printf "%.3f", s}')
}

peer_row() {
  local dir=$1 size=$2 count=$3 row=$4 t0 t1
  unprotect "$dir"
  warm "$dir"
  t0=$(now)
  (cd "$dir" && "$peer" create -q -q -s"$size" -c"$count" big.bin.par2 big.bin.[0-9]* >/dev/null)
  t1=$(now)
  eval "$row+=(\"$(calc "$t1 - $t0")\")"
}

fresh "$work/src"
echo "file system: $(df -T "$work" | awk 'NR==2 {print $2, $1}')"
head -c "$source_bytes" /dev/urandom > "$work/src/big.bin"
for size in $small $large; do
  mkdir -p "$work/v$size"
  (cd "$work/v$size" && split -d -a 3 --numeric-suffixes=1 -b "$size" ../src/big.bin big.bin.)
done
rm -rf "$work/src"
start_server
"$run" cmd /c exit </dev/null >/dev/null 2>&1 || true

par_small=() par_large=() par_one=() peer_small=() peer_large=() small_reads=() one_reads=()
old_small=() old_large=()
peak=0 seen_9x=
for ((r = 1; r <= rounds; r++)); do
  in_turn "$r" 'par_row $work/v$small 74 par_small; small_reads+=("$reads")' \
    'peer_row $work/v$small $small 74 peer_small'
  par_row "$work/v$small" 74 old_small --9x
  par_row "$work/v$small" 1 par_one
  one_reads+=("$reads")
  in_turn "$r" 'par_row $work/v$large 1 par_large' 'peer_row $work/v$large $large 1 peer_large'
  par_row "$work/v$large" 1 old_large --9x
done
verified=$( (cd "$work/v$large" && "$peer" verify -q -q big.bin.par2 >/dev/null 2>&1) && echo yes || echo NO)

echo "median of $rounds rounds, seconds; par's time is its own run inside the host, $peer_name runs with all its threads"
echo "processors in the affinity mask: $processors"
targets_note
echo "486 code: par.dll answered as by Windows 9x; $seen_9x"
# The targets for all processors and for two, and the aim for all.
declare -A all=([small]=1.0 [large]=1.5) two=([small]=0.7 [large]=-) aim=([small]=2.0 [large]=-)
for c in "small $small 74" "large $large 1"; do
  read -r row size count <<<"$c"
  eval "p=\$(median_of \"\${par_$row[@]}\") q=\$(median_of \"\${peer_$row[@]}\")"
  eval "o=\$(median_of \"\${old_$row[@]}\")"
  peer_label="$peer_name create -s$size -c$count"
  echo
  echo "1 GiB in $(ls "$work/v$size"/big.bin.[0-9]* | wc -l) volumes of $size bytes, $count recovery slices of a volume each:"
  printf '  %-34s: %8.3f  %8s MiB/s\n' "par" "$p" "$(mibps "$p")" \
    "par, 486 code (answers of 9x)" "$o" "$(mibps "$o")" "$peer_label" "$q" "$(mibps "$q")"
  s=$(ratio "$q" "$p")
  line="  speed par/$peer_name: $s  $(judge at_least "$s" "${all[$row]}" "${two[$row]}")"
  if [[ $(target_here "${aim[$row]}" -) != - ]]; then
    line+="; aim ${aim[$row]}: $(verdict at_least "$s" "${aim[$row]}")"
  fi
  echo "$line"
  echo "  486 code: speed against $peer_name $(ratio "$q" "$o"), time against par's best $(ratio "$o" "$p")"
done
o=$(median_of "${par_one[@]}") p=$(median_of "${par_small[@]}")
echo
echo "where par's time goes, small volumes:"
echo "  with 74 recovery slices: $p s; with 1 (reading, MD5, one XOR): $o s; the 73 more products: $(calc "$p - $o" | xargs printf '%.3f') s"
echo "  threads' time in ReadFile, summed: $(median_of "${small_reads[@]}") s with 74, $(median_of "${one_reads[@]}") s with 1"
echo
limit_kib=$((128 * 1024))
echo "peak resident memory of the host process, largest of all runs: $peak KiB (target <= $limit_kib: $(verdict at_most "$peak" "$limit_kib"))"
echo "$peer_name verify of par's files for the 256 MiB volumes: $verified"
