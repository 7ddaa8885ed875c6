// The recovery set that protects a volume set: the PAR2 description of
// every file it codes, laid out against the volumes in the folder, and the
// recovery slices the folder holds for it.
#pragma once

#include <windows.h>

#include "tools/join/par_chain.hpp"
#include "tools/join/par_files.hpp"
#include "tools/sets/volume_set.hpp"

enum : ULONGLONG { kNoOutput = ~0ull };

// A file the recovery set codes, in the order of its main packet, with its
// whole MD5 and its slices' MD5 and CRC-32 as the set's sound packets say
// them (par_chain.hpp).
struct ParInput : FileHashes {
  ULONGLONG length;
  DWORD slices;
  int first_slice;         // the index of its first slice in the set
  int volume;              // the volume's number when it is one, else -1
  bool whole;              // it is the joined file, coded instead of volumes
  char name[MAX_PATH];     // when no volume, its name in the folder, or empty
  ULONGLONG output;        // its offset in the joined file, or kNoOutput
};

struct ParSet {
  bool found;   // a recovery set in the folder protects the volume set
  bool sound;   // and the folder's volumes agree with it
  // Not found, but the folder holds PAR2 packets that name its volumes or
  // the joined file, which no recovery set that counts explains: such a
  // set is never joined unchecked.
  bool unvouched;
  const BYTE *set_id;
  DWORD slice_size;
  int input_count;
  ParInput *inputs;
  int slice_count;
  DWORD *logs;  // InputSliceLog of every slice of the set
  // Whether the joined file is what it codes, not the volumes.
  bool whole;
  int first_number;       // the file number of the first volume
  ULONGLONG volume_size;  // of the volumes but the last, when whole
  ULONGLONG total;        // the joined file's length
  int volume_count;
  // Its recovery packets in the library, by their exponents (modulo the
  // order of the field's group, past which exponents repeat), lowest
  // first; packets of one exponent that differ follow each other, as the
  // library found them.
  int *recovery;
  int recovery_count;
};

// Looks in the library for a recovery set that codes the volumes of set
// `name` in `folder` (a full path ending in '\'), or the joined file
// itself. `listing` is the folder's listing of the set (slots up to its
// highest number). Not found when the folder holds volumes numbered past
// those the recovery set accounts for (one made over NAME.0* leaves out
// NAME.100 on); found but not sound when its volumes are no run from 0 or
// 1, or the folder has a file numbered 0 that is not NAME.000. Unvouched
// when none is found that counts, but packets name the set all the same:
// a set whose files its sound packets do not all describe, or whose
// copies differ past telling, or which no main packet that counts lists.
void FindParSet(const ParLibrary &library, const char *folder, const char *name,
                const BYTE *fold, const SetListing &listing, ParSet *set);
void FreeParSet(ParSet *set);
