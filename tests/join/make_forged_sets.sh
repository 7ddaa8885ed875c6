#!/usr/bin/env bash
# make_forged_sets.sh OUTDIR
#
# PAR2 sets whose packets are not all of one piece, for the join tests: a
# set that par2cmdline protects, one of its packets changed and its MD5
# made right again, so that the packet reads as sound; run natively by
# CTest as the fixture par2_forged. Random data, new each run.
#
# The set: 100000 random bytes in five 20000-byte volumes data.bin.001 to
# 005, protected by `par2 create -s4000 -c6` (five slices a volume, six
# recovery slices in data.bin.vol0+1, vol1+2 and vol3+3.par2).
#
# OUTDIR/base/          the set as par2 made it, and OUTDIR/base.original
# OUTDIR/CASE/          the folder: volumes, .par2 files, what was done
# OUTDIR/CASE.original  the bytes the joined volumes must give
# OUTDIR/CASE.par2      what par2 repair made of the folder: "original"
#                       when the volumes it left join into the original,
#                       else "other" (it failed, or mended into another)
#
# Cases, each of them three times over: CASE-whole, CASE-flip (a byte of
# data.bin.003 changed, in its first slice) and CASE-delete (data.bin.003
# deleted).
#   WHERE-PACKET-FIELD  one field of one packet changed, its MD5 made right:
#                       WHERE is index (data.bin.par2) or recovery
#                       (data.bin.vol0+1.par2, the copy there); the packet
#                       describes data.bin.003 where it describes a file;
#                       the fields are those of forge_case below, and
#                       "longer" and "shorter" are its length field, 4
#                       bytes more or less, the MD5 taken over that length
#   everywhere-PACKET-FIELD  the same in every copy of the packet, in
#                       every file: the set's own files cannot vouch for it
#   twice-PACKET        a second packet added to the index with a body of
#                       its own, its MD5 right: data.bin.003's description
#                       with another whole-file MD5, its slice checksums
#                       with another first MD5, or the recovery slice of
#                       exponent 0 with other data
#   posted-again-VOLS   the set posted twice: the second time data.bin.003
#                       mended past its first 16 KiB (one byte at 18000),
#                       which keeps every File ID and the set ID; the
#                       folder holds both postings' recovery files (the
#                       first as data.bin.first*.par2) and the VOLS
#                       posting's volumes (first or second). Damaged in
#                       data.bin.001 (flip, delete) or in the mended
#                       volume (flip-mended, delete-mended).
set -euo pipefail

out=${1:?usage: make_forged_sets.sh OUTDIR}
work="$out.making.$$"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

source "$(dirname "${BASH_SOURCE[0]}")/../par2/par2_steps.sh"

u64() { od -An -tu8 -j "$2" -N8 "$1" | tr -d ' '; }
hex() { od -An -tx1 -j "$2" -N"$3" "$1" | tr -d ' \n'; }
# $3 bytes of a file from offset $2. (No head after tail: with pipefail, a
# tail cut off early fails the script.)
bytes() { dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none; }

# Writes the bytes a string of hex digits gives at an offset, in place.
put_hex() {
  local file=$1 at=$2 digits=$3
  printf "$(sed 's/../\\x&/g' <<<"$digits")" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

put_u64() {
  local file=$1 at=$2 value=$3 digits="" i
  for ((i = 0; i < 8; i++)); do digits+=$(printf %02x $(((value >> (8 * i)) & 255))); done
  put_hex "$file" "$at" "$digits"
}

# The MD5 of a packet (from its set ID to the end its length field says)
# made right again.
fix_md5() {
  local file=$1 at=$2 length sum
  length=$(u64 "$file" $((at + 8)))
  sum=$(bytes "$file" $((at + 32)) $((length - 32)) | md5sum | cut -c1-32)
  put_hex "$file" $((at + 16)) "$sum"
}

# The packet types as their 16 bytes read in hex.
declare -A type_hex=(
  [main]=$(printf 'PAR 2.0\0Main\0\0\0\0' | od -An -tx1 | tr -d ' \n')
  [desc]=$(printf 'PAR 2.0\0FileDesc' | od -An -tx1 | tr -d ' \n')
  [ifsc]=$(printf 'PAR 2.0\0IFSC\0\0\0\0' | od -An -tx1 | tr -d ' \n')
  [recv]=$(printf 'PAR 2.0\0RecvSlic' | od -An -tx1 | tr -d ' \n')
  [creator]=$(printf 'PAR 2.0\0Creator\0' | od -An -tx1 | tr -d ' \n')
)

# The offsets of the packets of a type in a file (packets lie end to end
# there); with an ID, of those whose body begins with it.
find_packets() {
  local file=$1 type=$2 id=${3:-} at=0 size length
  size=$(stat -c %s "$file")
  while ((at < size)); do
    length=$(u64 "$file" $((at + 8)))
    if [[ $(hex "$file" $((at + 48)) 16) == "${type_hex[$type]}" ]] &&
       [[ -z $id || $(hex "$file" $((at + 64)) 16) == "$id" ]]; then
      echo "$at"
    fi
    at=$((at + length))
  done
}

find_packet() {
  local at
  at=$(find_packets "$@")
  [[ -n $at ]] || { echo "no $2 packet in $1" >&2; return 1; }
  echo "${at%%$'\n'*}"
}

# The File ID of a volume, from its description in the index.
file_id() {
  local dir=$1 name=$2 at=0 size length
  size=$(stat -c %s "$dir/data.bin.par2")
  while ((at < size)); do
    length=$(u64 "$dir/data.bin.par2" $((at + 8)))
    if [[ $(hex "$dir/data.bin.par2" $((at + 48)) 16) == "${type_hex[desc]}" ]] &&
       [[ $(bytes "$dir/data.bin.par2" $((at + 120)) ${#name}) == "$name" ]]; then
      hex "$dir/data.bin.par2" $((at + 64)) 16
      return
    fi
    at=$((at + length))
  done
  return 1
}

# $1 random bytes with the set's volumes cut from them, in folder $2.
volumes() {
  local bytes=$1 dir=$2
  mkdir -p "$dir"
  (cd "$dir" && split -d -a 3 --numeric-suffixes=1 -b 20000 "$bytes" data.bin.)
}

protect() { (cd "$1" && create -s4000 -c6 data.bin.par2 data.bin.0*); }

head -c 100000 /dev/urandom >"$work/first.bin"
cp "$work/first.bin" "$work/second.bin"
flip "$work/second.bin" 58000  # data.bin.003, past its first 16 KiB
volumes "$work/first.bin" "$work/base"
protect "$work/base"
target=$(file_id "$work/base" data.bin.003)

# What par2 repair makes of a case: on a copy, since it mends in place.
par2_outcome() {
  local case=$1 original=$2 copy="$work/$1.repairing"
  cp -r "$work/$case" "$copy"
  (cd "$copy" && par2 repair -t1 -q data.bin.par2 >/dev/null 2>&1) || true
  if cat "$copy"/data.bin.[0-9][0-9][0-9] 2>/dev/null | cmp -s - "$original"; then
    echo original >"$work/$case.par2"
  else
    echo other >"$work/$case.par2"
  fi
  rm -rf "$copy"
}

# Writes the case's three folders from the undamaged one, $1, whose
# original is $2; the damage falls on the volume $3 (data.bin.003 unless
# said), and the cases are named $1-whole and so on, or $1-$4whole.
damage_three() {
  local case=$1 original=$2 volume=${3:-data.bin.003} suffix=${4:-}
  mv "$work/$case" "$work/$case-${suffix}whole"
  cp -r "$work/$case-${suffix}whole" "$work/$case-${suffix}flip"
  flip "$work/$case-${suffix}flip/$volume" 1000
  cp -r "$work/$case-${suffix}whole" "$work/$case-${suffix}delete"
  rm "$work/$case-${suffix}delete/$volume"
  for d in whole flip delete; do
    cp "$original" "$work/$case-$suffix$d.original"
    par2_outcome "$case-$suffix$d" "$original"
  done
}

# One field of the packet at `at` in a file changed, its MD5 made right:
# FIELD as the cases name it.
forge() {
  local file=$1 at=$2 field=$3 body=64
  case $field in
    set-id) flip "$file" $((at + 32)) ;;
    type) flip "$file" $((at + 63)) ;;
    longer) put_u64 "$file" $((at + 8)) $(($(u64 "$file" $((at + 8))) + 4)) ;;
    shorter) put_u64 "$file" $((at + 8)) $(($(u64 "$file" $((at + 8))) - 4)) ;;
    slice-size) flip "$file" $((at + body + 1)) ;;
    count) flip "$file" $((at + body + 8)) ;;
    listed-id) flip "$file" $((at + body + 12)) ;;
    id) flip "$file" $((at + body)) ;;
    hash) flip "$file" $((at + body + 16)) ;;
    hash-16k) flip "$file" $((at + body + 32)) ;;
    length) flip "$file" $((at + body + 48)) ;;
    name) flip "$file" $((at + body + 56 + 9)) ;;  # data.bin.003 reads data.bin.\xcf03
    slice-md5) flip "$file" $((at + body + 16)) ;;
    slice-crc) flip "$file" $((at + body + 32)) ;;
    exponent) flip "$file" $((at + body)) ;;  # exponent 0 reads 255
    data) flip "$file" $((at + body + 4 + 100)) ;;
    text) flip "$file" $((at + body + 10)) ;;
    *) echo "no field $field" >&2; exit 1 ;;
  esac
  fix_md5 "$file" "$at"
}

# One field of one packet changed in a copy of the base set: WHERE PACKET
# FIELD, as the cases are named. WHERE "everywhere" changes every copy of
# the packet in every file.
forge_case() {
  local where=$1 packet=$2 field=$3 case="$1-$2-$3" file at id="" files
  cp -r "$work/base" "$work/$case"
  [[ $packet == desc || $packet == ifsc ]] && id=$target
  case $where in
    index) file="$work/$case/data.bin.par2"; forge "$file" "$(find_packet "$file" "$packet" "$id")" "$field" ;;
    recovery) file="$work/$case/data.bin.vol0+1.par2"; forge "$file" "$(find_packet "$file" "$packet" "$id")" "$field" ;;
    everywhere)
      for file in "$work/$case"/*.par2; do
        for at in $(find_packets "$file" "$packet" "$id"); do forge "$file" "$at" "$field"; done
      done ;;
  esac
  damage_three "$case" "$work/first.bin"
}

for where in index recovery; do
  for field in slice-size count listed-id set-id longer shorter; do forge_case $where main $field; done
  for field in id hash hash-16k length name set-id type longer shorter; do
    forge_case $where desc $field
  done
  for field in id slice-md5 slice-crc set-id longer shorter; do forge_case $where ifsc $field; done
  forge_case $where creator text
done
for field in exponent data set-id longer shorter; do forge_case recovery recv $field; done
# No copy left that counts: the set's own files cannot vouch for it.
forge_case everywhere main slice-size
forge_case everywhere desc hash-16k

# A packet of the set added to the index once more, with a body of its
# own: its copy in data.bin.vol0+1.par2, one byte changed and its MD5 made
# right.
twice_case() {
  local packet=$1 offset=$2 case="twice-$1" from at length id=""
  cp -r "$work/base" "$work/$case"
  from="$work/$case/data.bin.vol0+1.par2"
  [[ $packet == desc || $packet == ifsc ]] && id=$target
  at=$(find_packet "$from" "$packet" "$id")
  length=$(u64 "$from" $((at + 8)))
  bytes "$from" "$at" "$length" >"$work/$case.packet"
  flip "$work/$case.packet" "$offset"
  fix_md5 "$work/$case.packet" 0
  cat "$work/$case.packet" >>"$work/$case/data.bin.par2"
  rm "$work/$case.packet"
  damage_three "$case" "$work/first.bin"
}
twice_case desc 80   # the whole file's MD5
twice_case ifsc 80   # the first slice's MD5
twice_case recv 200  # the recovery data

# The set posted again: the first posting's recovery files beside the
# second's, and the volumes of one of them.
volumes "$work/second.bin" "$work/second"
protect "$work/second"
for posting in first second; do
  case="posted-again-$posting"
  [[ $posting == first ]] && other=second || other=first
  volumes "$work/$posting.bin" "$work/$case"
  cp "$work/$([[ $posting == first ]] && echo base || echo second)"/*.par2 "$work/$case/"
  for f in "$work/$([[ $other == first ]] && echo base || echo second)"/*.par2; do
    name=$(basename "$f")
    cp "$f" "$work/$case/${name/data.bin/data.bin.$other}"
  done
  cp -r "$work/$case" "$work/$case.keep"
  damage_three "$case" "$work/$posting.bin" data.bin.001
  mv "$work/$case.keep" "$work/$case"
  damage_three "$case" "$work/$posting.bin" data.bin.003 mended-
  rm -rf "$work/$case-mended-whole" "$work/$case-mended-whole.original" "$work/$case-mended-whole.par2"
done

cp "$work/first.bin" "$work/base.original"
rm -rf "$work/second" "$work/first.bin" "$work/second.bin"
rm -rf "$out"
mv "$work" "$out"
