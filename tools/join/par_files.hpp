// The PAR2 files in the volumes' folder: every packet of every *.par2
// there, read in pieces and each kept only once its MD5 holds, by recovery
// set. A packet sound by its MD5 may still say what its set does not (a
// changed field whose MD5 was made right, a maker's fault, an older
// posting of the set): what counts is the set's to decide. The recovery
// slices, the bulk of the files, are not read here: they are only found,
// and checked when a repair needs them.
#pragma once

#include <windows.h>

#include "tools/par2/packets.hpp"

struct ParPacket {
  BYTE set_id[16];
  BYTE hash[16];
  PacketType type;
  DWORD length;  // of the body
  BYTE *body;
};

enum RecoveryState : BYTE { kUnchecked, kIntact, kDamaged };

struct RecoveryPacket {
  BYTE set_id[16];
  BYTE hash[16];
  int file;          // in ParLibrary::files
  ULONGLONG offset;  // of the packet in its file
  ULONGLONG length;  // of the whole packet
  DWORD exponent;
};

struct ParLibrary {
  char (*files)[MAX_PATH];  // full paths
  int file_count;
  ParPacket *packets;  // each packet once, however often the files repeat it
  int packet_count;
  RecoveryPacket *recovery;
  int recovery_count;
  int *hashes;  // the kept packets by their hashes, for finding repeats
  DWORD hash_mask;
  // The packets that describe one file, by the file's ID: a set of 32768
  // files has twice as many, looked up once each.
  int *by_file;
  DWORD file_mask;
  // Which file holds which file description and slice checksums, every
  // copy: a file of an older posting carries its recovery slices beside
  // its own descriptions.
  struct Sighting {
    int packet, file;
  } *sightings;
  int sighting_count;
};

// Reads every *.par2 file in `folder` (a full path ending in '\'). A file
// that cannot be read, damage and packets of no use are passed over;
// without memory the library holds what it could keep.
void ReadParLibrary(const char *folder, ParLibrary *library);
void FreeParLibrary(ParLibrary *library);

// The packets of this type and set for the file `id` (file descriptions,
// slice checksums or names in UTF-16), as their sound copies differ: up to
// `most` of them into found[]. Their count, which may be more than `most`.
int FindFilePackets(const ParLibrary &library, const BYTE *set_id, PacketType type,
                    const BYTE *id, const ParPacket **found, int most);

// The offset of a recovery slice's data in its file, past the header and
// the exponent.
inline ULONGLONG RecoveryDataOffset(const RecoveryPacket &packet) {
  return packet.offset + kPacketHeaderSize + 4;
}

// On any thread: whether the recovery packet's MD5 holds, read through
// `buffer` of `size` bytes.
bool CheckRecoveryPacket(const ParLibrary &library, const RecoveryPacket &packet,
                         BYTE *buffer, DWORD size);

// Reads `length` bytes at `offset` of an open file; false unless every
// byte was read.
bool ReadAt(HANDLE file, ULONGLONG offset, void *buffer, DWORD length);
