# What the benchmark scripts share: sourced after each has set build, work
# and the tool files it needs (in $needs). Checks that the tree is built,
# points Wine at its prefix, and removes the work files at the end; knows
# how many processors the script may use and so which targets hold, and
# which PAR2 program to measure against.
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

# The processors a process may run on, as taskset lists them.
processors_of() { taskset -pc "$1" | sed 's/.*: //'; }

# The processors the Wine server of this prefix may run on, or nothing
# when none runs. The server works in a folder named
# after the prefix's device and inode.
server_processors() {
  local dir pid
  dir=server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for pid in $(pgrep -x wineserver32; pgrep -x wineserver64; pgrep -x wineserver); do
    [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$dir" ]] || continue
    processors_of "$pid"
    return
  done
}

# One warm Wine server for every round, held to this script's processors.
# One that already runs is kept when it is held to the same ones; held to
# others, every Wine program of the rows would run where the server does,
# and the rows would measure something else, so the script stops.
start_server() {
  local theirs ours
  if wineserver -p 2>/dev/null; then
    started_server=1
    return 0
  fi
  theirs=$(server_processors) ours=$(processors_of $$)
  if [[ -n $theirs && $theirs != "$ours" ]]; then
    echo "a Wine server already runs in $WINEPREFIX on processors $theirs, this script on $ours:" \
      "stop it (WINEPREFIX=$WINEPREFIX wineserver -k) and run the script again" >&2
    exit 2
  fi
  return 0
}

# Runs cut_bench with these arguments, its input from nowhere so that the
# tool finds no console to read, and reads what it says of the run: sets
# out (all it printed), processors (how many its affinity mask holds),
# own_seconds (the tool's run inside the host) and hwm_before and hwm_after
# (the host process's peak resident memory before and after the run, KiB).
# A run that fails or leaves any of these unsaid stops the script.
bench_run() {
  out=$("$run" "$bench" "$@" </dev/null | tr -d '\r') ||
    { echo "cut_bench $* failed (exit $?): $out" >&2; exit 1; }
  [[ $out =~ processors=([0-9-]+) ]] || { echo "cut_bench $* said: $out" >&2; exit 1; }
  processors=${BASH_REMATCH[1]}
  [[ $out =~ seconds=([0-9.]+)\ hwm_before_kib=([0-9-]+)\ hwm_after_kib=([0-9-]+) ]] ||
    { echo "cut_bench $* said: $out" >&2; exit 1; }
  own_seconds=${BASH_REMATCH[1]} hwm_before=${BASH_REMATCH[2]} hwm_after=${BASH_REMATCH[3]}
}
# The largest hwm_after so far, in peak.
keep_peak() { if ((hwm_after > peak)); then peak=$hwm_after; fi; }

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

# The processors this script may run on, as `taskset` left them; every
# child, Wine's too, inherits them. (nproc alone would heed OpenMP's
# variables as well.)
processors_here=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
# The targets are set for all of this machine's processors and for two, as
# a small machine has: the limit that holds here of ALL and TWO ("-": none).
target_here() { if ((processors_here == 2)); then echo "$2"; else echo "$1"; fi; }
# "(target >= LIMIT: met)" or how much it was missed by, for the target that
# holds here: judge at_least|at_most VALUE ALL TWO
judge() {
  local kind=$1 value=$2 limit sign='>='
  limit=$(target_here "$3" "$4")
  [[ $kind == at_most ]] && sign='<='
  if [[ $limit == - ]]; then echo "(no target on $processors_here processors)"; return; fi
  echo "(target $sign $limit: $(verdict "$kind" "$value" "$limit"))"
}
targets_note() {
  if ((processors_here == 2)); then
    echo "targets: those for two processors (this script held to $(processors_of $$))"
  else
    echo "targets: those for all processors ($processors_here here); under taskset -c 0,1 the script prints those for two"
  fi
}

# The PAR2 program that par and a repairing join are measured against:
# $PAR2_PEER, by default par2-turbo in the shared tools beside the
# repository; where that is missing, Debian's par2, which is much slower.
# Sets peer (its path) and peer_name, and says which it is.
use_peer() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  peer=${PAR2_PEER:-$root/../shared/tools/par2-turbo}
  if [[ -x $peer ]]; then
    peer=$(realpath "$peer") peer_name=$(basename "$peer")
  else
    echo "PAR2 peer $peer is missing: comparing with Debian's par2 instead (set PAR2_PEER to choose another)"
    command -v par2 >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq par2 >/dev/null
    peer=$(command -v par2) peer_name=par2
  fi
  echo "PAR2 peer: $peer, $("$peer" --version 2>&1 | head -1), run with all its threads as users run it"
}

# The line cut_bench prints under --9x, for a row's label: whether the tool
# DLL asked for what Windows 9x lacks, so that its 486 code ran.
answers_9x_seen() {
  local dll=$1 out=$2
  if [[ $out =~ answers_9x\ patched=1\ refused=([0-9]+) ]]; then
    if ((BASH_REMATCH[1] > 0)); then
      echo "$dll asked for IsProcessorFeaturePresent ${BASH_REMATCH[1]} times and was refused"
    else
      echo "$dll never asked for IsProcessorFeaturePresent: both runs ran the same kernels"
    fi
  else
    echo "$dll does not import GetProcAddress: the answers of Windows 9x were not given"
  fi
}

# A run of join or par, as the rows that set them against a PAR2 peer make
# it: TOOL on ARGS, as bench_run runs them; where the first is --9x, the
# tool DLL's imports answer as Windows 9x does, and seen_9x then says what
# it made of that.
#   tool_run join|par [--9x] ARGS...
tool_run() {
  local tool=$1
  shift
  if [[ ${1:-} == --9x ]]; then
    shift
    bench_run --9x "--$tool" "$@"
    seen_9x=$(answers_9x_seen "$tool.dll" "$out")
  else
    bench_run "--$tool" "$@"
  fi
}
