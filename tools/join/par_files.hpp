// The PAR2 files in the volumes' folder: every packet of every *.par2
// there, read in pieces and each trusted only once its MD5 holds, kept by
// recovery set. The recovery slices, the bulk of the files, are not read
// here: they are only found, and checked when a repair needs them.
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
  RecoveryState state;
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
};

// Reads every *.par2 file in `folder` (a full path ending in '\'). A file
// that cannot be read, damage and packets of no use are passed over;
// without memory the library holds what it could keep.
void ReadParLibrary(const char *folder, ParLibrary *library);
void FreeParLibrary(ParLibrary *library);

// The packet of this type and set for the file `id` (a file description,
// its slice checksums or its name in UTF-16), or null.
const ParPacket *FindFilePacket(const ParLibrary &library, const BYTE *set_id, PacketType type,
                                const BYTE *id);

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
