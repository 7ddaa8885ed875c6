#!/usr/bin/env bash
# make_fixtures.sh OUTDIR
#
# PAR2 recovery sets made by par2cmdline, the independent maker and checker
# of the tests, over volumes that GNU split cuts; run natively by CTest as
# the fixture par2_files, so that the tests under Wine read what a real
# creator wrote. Random data, new each run.
#
# For each case below:
#   OUTDIR/CASE/           the volumes' folder, its .par2 files, its damage
#   OUTDIR/CASE.original   the bytes the joined volumes must give
#   OUTDIR/CASE.verdict    the exit code of `par2 verify` on the folder,
#                          its volumes offered as extra files to search:
#                          0 intact, 1 repairable, 2 too little recovery
#
# Base name data.bin unless said; volumes from data.bin.001 unless said.
#   equal               40000 bytes in 4096-byte volumes (10, the last 3136),
#                       -s4096 -c4 over the volumes; undamaged
#   equal-flip          equal, one byte of data.bin.003 flipped
#   equal-delete-middle equal without data.bin.005
#   equal-delete-last   equal without data.bin.010
#   equal-delete-two    equal without data.bin.002 and data.bin.007
#   equal-truncate      equal, data.bin.004 cut to 1000 bytes
#   equal-extend        equal, 100 bytes added to data.bin.006
#   equal-too-many      equal without five volumes, past its 4 recovery
#                       slices (verdict 2)
#   smaller             -s1024 -c8 over 4096-byte volumes, data.bin.002
#                       deleted and a byte of data.bin.008 flipped
#   uneven              -s1500 -c6 (no divisor of 4096), data.bin.003
#                       deleted and the last volume cut short
#   many-missing        200000 bytes in 20000-byte volumes, -s100 -c300,
#                       data.bin.004 deleted and a byte of data.bin.008
#                       flipped: 201 slices to rebuild
#   many-volumes        7200000 bytes in 150000-byte volumes (48), -s30000
#                       -c12, data.bin.007 deleted, data.bin.020 cut to
#                       100000 bytes and a byte of data.bin.033 flipped
#   original            -s2048 -c6 made on data.bin itself before the split;
#                       data.bin removed, data.bin.005 deleted
#   zero                volumes from data.bin.000, -s4096 -c3, data.bin.004
#                       deleted
#   cyrillic            base name "отчёт.bin" (UTF-8, as par2 stores it),
#                       -s4096 -c3, its volume 006 deleted
#   foreign             equal without data.bin.008, and beside it another
#                       set, other.bin and other.bin*.par2, to be passed over
#   damaged-recovery    equal without data.bin.006, a byte of the recovery
#                       slice in data.bin.vol0+1.par2 flipped
#   damaged-recovery-short  the same without four volumes: too few intact
#                       recovery slices (verdict 2)
#   with-script         equal, its recovery files made over data.bin.bat
#                       too; data.bin.005 deleted, a byte of the script
#                       flipped
#   with-original       equal, its recovery files made over data.bin itself
#                       too, which stays in the folder; data.bin.003 deleted
#   prefix              12000 bytes in 1000-byte volumes, -s1000 -c2 over
#                       data.bin.001 to 009 only; undamaged
#   damaged-index       equal without data.bin.009, and bytes of the main
#                       packet in data.bin.par2, the index file, flipped: the
#                       critical packets repeated in the vol files remain
#
# Sets protected as the protecting tool protects them, one slice a volume
# (the volume size rounded up to 4), undamaged, for its files to be
# compared with par2's byte for byte (no .original, no .verdict):
#   made-ten            40000 bytes in 4096-byte volumes, -s4096 -c10
#   made-odd            12289 bytes in 4099-byte volumes, -s4100 -c2
#   made-one            3000 bytes in one volume, -s3000 -c1
#   made-byte           8193 bytes in 4096-byte volumes (the last of one
#                       byte), -s4096 -c3
#   made-many           40000 bytes in 1000-byte volumes (40), -s1000 -c21
#   made-lanes          70000 bytes in 1001-byte volumes (70, the last of
#                       931), -s1004 -c30: volumes and recovery slices
#                       enough for a task to hash several together
#   made-reads          26000000 bytes in 200001-byte volumes (130, the last
#                       of 199871), -s200004 -c1: groups of volumes read a
#                       part of their piece at a time
#   made-pieces         3000000 bytes in 150001-byte volumes (20, the last
#                       of 149981), -s150004 -c20: each slice coded in two
#                       pieces
#   made-wide           35000 bytes in 41-byte volumes (854, the last of
#                       27), -s44 -c800: more factors than are prepared
#                       once for every piece
#   made-zero           10000 bytes in 4096-byte volumes from data.bin.000,
#                       -s4096 -c2
#   made-cyrillic       "отчёт.bin", 10000 bytes in 4096-byte volumes,
#                       -s4096 -c2
#
# Besides, for the pure tests (no .original, no .verdict):
#   known-answer/       hello.txt ("Hello, PAR2!\n") and two.txt ("second
#                       file"), -s8 -c2, set v: v.par2, v.vol0+1.par2,
#                       v.vol1+1.par2
#
# par2 runs with one thread (-t1): with its default count the same tiny job
# can take minutes. It aborts on a single-character file name given at top
# level, so no source here has one.
set -euo pipefail

out=${1:?usage: make_fixtures.sh OUTDIR}
work="$out.making.$$"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

source "$(dirname "${BASH_SOURCE[0]}")/par2_steps.sh"

# split's volumes of a file, in its folder: NAME.001... or, with a first
# number given, from that.
volumes() {
  local dir=$1 name=$2 size=$3 first=${4:-1}
  (cd "$dir" && split -d -a 3 --numeric-suffixes="$first" -b "$size" "$name" "$name.")
}

# What par2 makes of a case's folder, into CASE.verdict.
verdict() {
  local case=$1 name=${2:-data.bin} rc=0 extra=()
  local file
  for file in "$work/$case"/*; do
    [[ $file == *.par2 ]] || extra+=("$file")
  done
  (cd "$work/$case" && par2 verify -t1 -q "$name.par2" "${extra[@]}" >/dev/null 2>&1) || rc=$?
  echo "$rc" >"$work/$case.verdict"
}

# A set in folder $1: $2 random bytes in volumes of $3 bytes, protected by
# par2 with the options that follow.
protected_set() {
  local case=$1 bytes=$2 volume=$3 dir="$work/$1"
  shift 3
  mkdir -p "$dir"
  head -c "$bytes" /dev/urandom >"$dir/data.bin"
  volumes "$dir" data.bin "$volume"
  cp "$dir/data.bin" "$work/$case.original"
  rm "$dir/data.bin"
  (cd "$dir" && create "$@" data.bin.par2 data.bin.0*)
}

# The equal set, undamaged, in folder $1.
make_equal() { protected_set "$1" 40000 4096 -s4096 -c4; }

equal_case() {
  local case=$1
  cp -r "$work/equal" "$work/$case"
  cp "$work/equal.original" "$work/$case.original"
}

make_equal equal
verdict equal

equal_case equal-flip
flip "$work/equal-flip/data.bin.003" 1234
verdict equal-flip

equal_case equal-delete-middle
rm "$work/equal-delete-middle/data.bin.005"
verdict equal-delete-middle

equal_case equal-delete-last
rm "$work/equal-delete-last/data.bin.010"
verdict equal-delete-last

equal_case equal-delete-two
rm "$work/equal-delete-two/data.bin.002" "$work/equal-delete-two/data.bin.007"
verdict equal-delete-two

equal_case equal-truncate
truncate -s 1000 "$work/equal-truncate/data.bin.004"
verdict equal-truncate

equal_case equal-extend
head -c 100 /dev/urandom >>"$work/equal-extend/data.bin.006"
verdict equal-extend

equal_case equal-too-many
for n in 002 003 005 007 009; do rm "$work/equal-too-many/data.bin.$n"; done
verdict equal-too-many

# Sets of their own over 4096-byte volumes of 40000 random bytes, with
# slices smaller than a volume and ones that do not divide it.
protected_set smaller 40000 4096 -s1024 -c8
rm "$work/smaller/data.bin.002"
flip "$work/smaller/data.bin.008" 3000
verdict smaller

protected_set uneven 40000 4096 -s1500 -c6
rm "$work/uneven/data.bin.003"
truncate -s 2000 "$work/uneven/data.bin.010"
verdict uneven

# Slices larger than the blocks join reads in (128 KiB, ending where they
# end in the joined file), and blocks that hold the ends of two slices: a
# volume cut short in the block where its first slice ends and its second
# begins, and a byte changed in the second block of another. As many
# recovery slices as slices are wrong: the first slice of the short volume,
# read whole across two blocks, must count as right.
protected_set wide-slices 1200000 300000 -s200000 -c2
truncate -s 210000 "$work/wide-slices/data.bin.002"
flip "$work/wide-slices/data.bin.003" 150000
verdict wide-slices

# More slices missing than the products take at once: 201 equations.
protected_set many-missing 200000 20000 -s100 -c300
rm "$work/many-missing/data.bin.004"
flip "$work/many-missing/data.bin.008" 5000
verdict many-missing
# Enough volumes for each worker to copy several side by side and hash
# them together, each volume more than a block: one deleted, one cut short
# in its third block, a byte changed in the last block of another.
protected_set many-volumes 7200000 150000 -s30000 -c12
rm "$work/many-volumes/data.bin.007"
truncate -s 100000 "$work/many-volumes/data.bin.020"
flip "$work/many-volumes/data.bin.033" 140000
verdict many-volumes

mkdir -p "$work/original"
head -c 40000 /dev/urandom >"$work/original/data.bin"
(cd "$work/original" && create -s2048 -c6 data.bin.par2 data.bin)
volumes "$work/original" data.bin 4096
cp "$work/original/data.bin" "$work/original.original"
rm "$work/original/data.bin" "$work/original/data.bin.005"
verdict original

mkdir -p "$work/zero"
head -c 40000 /dev/urandom >"$work/zero/data.bin"
volumes "$work/zero" data.bin 4096 0
cp "$work/zero/data.bin" "$work/zero.original"
rm "$work/zero/data.bin"
(cd "$work/zero" && create -s4096 -c3 data.bin.par2 data.bin.0*)
rm "$work/zero/data.bin.004"
verdict zero

cyrillic=отчёт.bin
mkdir -p "$work/cyrillic"
head -c 40000 /dev/urandom >"$work/cyrillic/$cyrillic"
volumes "$work/cyrillic" "$cyrillic" 4096
cp "$work/cyrillic/$cyrillic" "$work/cyrillic.original"
rm "$work/cyrillic/$cyrillic"
(cd "$work/cyrillic" && create -s4096 -c3 "$cyrillic.par2" "$cyrillic".0*)
rm "$work/cyrillic/$cyrillic.006"
verdict cyrillic "$cyrillic"

equal_case foreign
rm "$work/foreign/data.bin.008"
head -c 10000 /dev/urandom >"$work/foreign/other.bin"
(cd "$work/foreign" && create -s1024 -c3 other.bin.par2 other.bin)
verdict foreign

equal_case damaged-index
rm "$work/damaged-index/data.bin.009"
# The index file begins with its main packet: bytes of its body.
flip "$work/damaged-index/data.bin.par2" 64
flip "$work/damaged-index/data.bin.par2" 77
verdict damaged-index

# A recovery slice damaged: its packet fails its MD5 and another serves;
# with as many volumes lost as there are recovery slices, none is left to
# spare and the set cannot be repaired.
equal_case damaged-recovery
rm "$work/damaged-recovery/data.bin.006"
# vol0+1 begins with its recovery slice: a byte of its data.
flip "$work/damaged-recovery/data.bin.vol0+1.par2" 200
verdict damaged-recovery

equal_case damaged-recovery-short
for n in 002 004 006 008; do rm "$work/damaged-recovery-short/data.bin.$n"; done
flip "$work/damaged-recovery-short/data.bin.vol0+1.par2" 200
verdict damaged-recovery-short

# Recovery files that code other files beside the volumes: a script, and
# the joined file itself kept in the folder. Their slices count in the
# code as the volumes' do.
equal_case with-script
printf 'copy /b data.bin.001+data.bin.002 data.bin\r\n' >"$work/with-script/data.bin.bat"
rm "$work/with-script/"*.par2
(cd "$work/with-script" && create -s4096 -c4 data.bin.par2 data.bin.0* data.bin.bat)
rm "$work/with-script/data.bin.005"
flip "$work/with-script/data.bin.bat" 3
verdict with-script

equal_case with-original
cp "$work/equal.original" "$work/with-original/data.bin"
rm "$work/with-original/"*.par2
(cd "$work/with-original" && create -s4096 -c4 data.bin.par2 data.bin data.bin.0*)
rm "$work/with-original/data.bin.003"
verdict with-original

# Recovery files over the first volumes only, as NAME.0* gives them for a
# set that runs past NAME.099: they do not protect the set, which is joined
# as one without them. The original is the whole; par2 finds its files whole.
mkdir -p "$work/prefix"
head -c 12000 /dev/urandom >"$work/prefix/data.bin"
volumes "$work/prefix" data.bin 1000
cp "$work/prefix/data.bin" "$work/prefix.original"
rm "$work/prefix/data.bin"
(cd "$work/prefix" && create -s1000 -c2 data.bin.par2 data.bin.00[1-9])
verdict prefix

# A set made as the protecting tool makes it: $1 the case, $2 the bytes,
# $3 the volume size, $4 the first volume's number, then par2's options;
# the set is named $NAME, data.bin unless set.
make_protected() {
  local case=$1 bytes=$2 size=$3 first=$4 dir="$work/$1" name=${NAME:-data.bin}
  shift 4
  mkdir -p "$dir"
  head -c "$bytes" /dev/urandom >"$dir/$name"
  volumes "$dir" "$name" "$size" "$first"
  rm "$dir/$name"
  (cd "$dir" && create "$@" "$name.par2" "$name".[0-9]*)
}
make_protected made-ten 40000 4096 1 -s4096 -c10
make_protected made-odd 12289 4099 1 -s4100 -c2
make_protected made-one 3000 3000 1 -s3000 -c1
make_protected made-byte 8193 4096 1 -s4096 -c3
make_protected made-many 40000 1000 1 -s1000 -c21
make_protected made-lanes 70000 1001 1 -s1004 -c30
make_protected made-reads 26000000 200001 1 -s200004 -c1
make_protected made-pieces 3000000 150001 1 -s150004 -c20
make_protected made-wide 35000 41 1 -s44 -c800
make_protected made-zero 10000 4096 0 -s4096 -c2
NAME=$cyrillic make_protected made-cyrillic 10000 4096 1 -s4096 -c2

mkdir -p "$work/known-answer"
printf 'Hello, PAR2!\n' >"$work/known-answer/hello.txt"
printf 'second file' >"$work/known-answer/two.txt"
(cd "$work/known-answer" && create -s8 -c2 v hello.txt two.txt)

rm -rf "$out"
mv "$work" "$out"
