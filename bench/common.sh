# What the benchmark scripts share: sourced after each has set build, work
# and the tool files it needs (in $needs). Checks that the tree is built,
# points Wine at its prefix, and removes the work files at the end.
command -v bc >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq bc >/dev/null
run=$build/wine-run.sh
bench=$build/bin/cut_bench.exe
for f in "$run" "$bench" $needs; do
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
calc() { echo "$1" | bc -l; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
median_of() { printf '%s\n' "$@" | median; }
# Each timed run starts with no dirty pages left by the one before.
fresh() { rm -rf "$1"; mkdir -p "$1"; sync; }
mibps() { echo "scale=1; 1024 / $1" | bc -l; }
ratio() { printf "%.2f" "$(calc "$1 / $2")"; }
# "met" or "missed", and by how much: at_least|at_most VALUE LIMIT
verdict() {
  local kind=$1 value=$2 limit=$3 ok
  if [[ $kind == at_least ]]; then ok=$(calc "$value >= $limit"); else ok=$(calc "$value <= $limit"); fi
  if ((ok)); then echo "met"; else printf 'MISSED by %g\n' "$(calc "d = $value - $limit; if (d < 0) -d else d")"; fi
}
# Runs two timed steps of round $1, the first one first in odd rounds: on
# this machine a run that follows a large write and delete is sometimes much
# slower, whoever makes it.
in_turn() {
  if (($1 % 2)); then eval "$2"; eval "$3"; else eval "$3"; eval "$2"; fi
}
