# The steps the scripts that make PAR2 fixtures share; sourced by them.

# par2 runs with one thread (-t1): with its default count the same tiny job
# can take minutes.
create() { par2 create -t1 -q "$@" >/dev/null; }

# Flips every bit of the byte at an offset, in place.
flip() {
  local file=$1 at=$2 byte
  byte=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 0xFF)))" |
    dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}
