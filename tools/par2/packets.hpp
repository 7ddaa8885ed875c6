// PAR2 packets: the header every packet begins with, and the bodies of the
// kinds a reader needs. Pure, over buffers; a file's reading, in pieces,
// is its caller's.
#pragma once

#include <windows.h>

enum : DWORD { kPacketHeaderSize = 64 };

enum PacketType {
  kUnknownPacket,
  kMainPacket,
  kFileDescPacket,
  kSliceChecksumPacket,
  kRecoverySlicePacket,
  kCreatorPacket,
  kUnicodeNamePacket,
};

// Every packet begins with these 8 bytes.
extern const BYTE kPacketMagic[8];

// The 16 bytes that name a packet type in its header; null for
// kUnknownPacket.
const BYTE *PacketTypeName(PacketType type);

struct PacketHeader {
  ULONGLONG length;  // of the whole packet, the header included
  BYTE hash[16];     // MD5 of the packet from byte 32 (set ID) to its end
  BYTE set_id[16];
  PacketType type;
};

// Where the packet magic "PAR2\0PKT" first begins in data[0..length): at
// its offset, or, where only a beginning of it ends the data, at that
// beginning (so that a reader in pieces keeps those bytes for the next
// piece); length when no byte could begin it.
DWORD FindPacketMagic(const BYTE *data, DWORD length);

// The header at data (kPacketHeaderSize bytes). False when the magic is
// not there, or the length is below the header's or no multiple of 4.
bool ReadPacketHeader(const BYTE *data, PacketHeader *header);

// Whether a whole packet in memory, of header.length bytes, hashes to the
// MD5 its header gives; false too when its length field is not `length`.
bool PacketHashMatches(const BYTE *packet, DWORD length);

// 16-byte IDs ordered as the main packet lists them: as little-endian
// 128-bit numbers, the last byte first. <0, 0 or >0.
int CompareIds(const BYTE *a, const BYTE *b);
// Whether two 16-byte hashes or IDs are the same.
inline bool SameHash(const BYTE *a, const BYTE *b) { return __builtin_memcmp(a, b, 16) == 0; }

struct MainBody {
  ULONGLONG slice_size;     // a nonzero multiple of 4
  DWORD recoverable;        // files whose slices are coded
  const BYTE *ids;          // their IDs, 16 bytes each, in order
  DWORD others;             // files described but not coded
  const BYTE *other_ids;
};
// False when the body is not one of a main packet: a slice size of 0 or
// no multiple of 4, or IDs that do not fill the body.
bool ReadMainBody(const BYTE *body, DWORD length, MainBody *main);

struct FileDescBody {
  const BYTE *id;
  const BYTE *hash;        // MD5 of the whole file
  const BYTE *hash_16k;    // MD5 of its first 16384 bytes
  ULONGLONG length;
  const BYTE *name;        // as the packet gives it, no padding NULs
  DWORD name_length;
};
// False when the body is too short or its ID is not the one its hash,
// length and name give.
bool ReadFileDescBody(const BYTE *body, DWORD length, FileDescBody *file);
// The same fields, whether the ID holds or not; false when the body is too
// short.
bool ReadFileDescFields(const BYTE *body, DWORD length, FileDescBody *file);

// The file ID of a file: MD5 of its 16 KiB hash, its length and its name.
void MakeFileId(const BYTE hash_16k[16], ULONGLONG length, const BYTE *name,
                DWORD name_length, BYTE id[16]);

// The slice checksums of one file: for each slice, in order, its MD5 and
// its CRC-32, both of the slice padded with zeros to the slice size.
struct SliceChecksumBody {
  const BYTE *id;
  DWORD slices;
  const BYTE *entries;  // 20 bytes a slice: MD5, then CRC-32 little-endian
};
// False when the entries do not fill the body. The count is the body's
// alone: that it is the file's SliceCount is the caller's to compare.
bool ReadSliceChecksumBody(const BYTE *body, DWORD length, SliceChecksumBody *checksums);
// For slice < checksums.slices.
const BYTE *SliceHash(const SliceChecksumBody &checksums, DWORD slice);
DWORD SliceCrc(const SliceChecksumBody &checksums, DWORD slice);

// A file's name in UTF-16 little-endian.
struct UnicodeNameBody {
  const BYTE *id;
  const BYTE *name;  // chars 16-bit units, no padding
  DWORD chars;
};
// False when the body is too short for its ID or holds no name.
bool ReadUnicodeNameBody(const BYTE *body, DWORD length, UnicodeNameBody *name);

// Slices of a file of `length` bytes: its last one may be short.
ULONGLONG SliceCount(ULONGLONG length, ULONGLONG slice_size);
