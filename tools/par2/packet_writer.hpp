// PAR2 packets written: the header with its hash, and the bodies a
// creator writes, each into the caller's buffer. Pure; a recovery slice,
// too large for memory, is hashed as its pieces come.
#pragma once

#include <windows.h>

#include "tools/kernels/md5.hpp"
#include "tools/par2/packets.hpp"

// Text fields take NULs up to a multiple of 4.
DWORD PaddedLength(DWORD length);

// The header of a packet of `length` bytes, all but its hash: the hash
// covers the packet from the set ID on, so it can only follow the body.
void PutPacketHeader(BYTE header[kPacketHeaderSize], ULONGLONG length, const BYTE set_id[16],
                     PacketType type);
// The hash of a packet, taken as its body comes: begun over the header's
// set ID and type, then given every byte of the body, then put in place.
void BeginPacketHash(const BYTE header[kPacketHeaderSize], Md5 *md5);
void EndPacketHash(BYTE header[kPacketHeaderSize], Md5 *md5);
// The header of a whole packet in memory, its body already at packet + 64.
void SealPacket(BYTE *packet, DWORD length, const BYTE set_id[16], PacketType type);

// The order of the main packet: order[0..count) gets the indices of ids
// (16 bytes each) sorted by CompareIds.
void SortIds(const BYTE *ids, DWORD count, DWORD *order);

// The main packet of `count` files, all recoverable, their IDs in the
// main packet's order; its set ID, the hash of its body, into set_id.
DWORD MainPacketLength(DWORD count);
void WriteMainPacket(BYTE *packet, ULONGLONG slice_size, const BYTE *ids, DWORD count,
                     BYTE set_id[16]);

struct FileDescription {
  BYTE id[16];
  BYTE hash[16];      // MD5 of the whole file
  BYTE hash_16k[16];  // of its first 16384 bytes
  ULONGLONG length;
  const BYTE *name;   // UTF-8, as the packet stores it
  DWORD name_length;
};
DWORD FileDescPacketLength(DWORD name_length);
void WriteFileDescPacket(BYTE *packet, const BYTE set_id[16], const FileDescription &file);

// The slice checksums of one file, `slices` entries of 20 bytes: each
// slice's MD5 then its CRC-32, both over the slice padded to the slice size.
DWORD SliceChecksumPacketLength(DWORD slices);
void WriteSliceChecksumPacket(BYTE *packet, const BYTE set_id[16], const BYTE id[16],
                              const BYTE *entries, DWORD slices);
void PutSliceEntry(BYTE entry[20], const BYTE hash[16], DWORD crc);

DWORD CreatorPacketLength(DWORD text_length);
void WriteCreatorPacket(BYTE *packet, const BYTE set_id[16], const char *text, DWORD length);

// A recovery slice packet: its header and the exponent that begins its
// body, the slice's data to follow; its hash begun over them.
enum : DWORD { kRecoveryHeadSize = kPacketHeaderSize + 4 };
ULONGLONG RecoveryPacketLength(ULONGLONG slice_size);
void BeginRecoveryPacket(BYTE head[kRecoveryHeadSize], const BYTE set_id[16], DWORD exponent,
                         ULONGLONG slice_size, Md5 *md5);
