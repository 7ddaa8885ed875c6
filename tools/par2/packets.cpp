/*
 * Turns raw PAR2 bytes into checked structures. A reader finds a packet by its magic, parses the
 * header, checks the hash once the whole packet is in memory, then hands the body to the reader
 * for its type. The body readers copy only numbers: their pointers lead into the caller's buffer,
 * which must outlive the result. They check sizes and layout but not the packet hash, so that
 * check is a separate call.
 */
#include "tools/par2/packets.hpp"

#include "tools/kernels/md5.hpp"

const BYTE kPacketMagic[8] = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};

namespace {

struct TypeName {
  BYTE name[16];
  PacketType type;
};

// One table serves both directions, name to type and type to name. kUnknownPacket has no row,
// which is why PacketTypeName gives null for it.
const TypeName kTypes[] = {
    {{'P', 'A', 'R', ' ', '2', '.', '0', 0, 'M', 'a', 'i', 'n', 0, 0, 0, 0}, kMainPacket},
    {{'P', 'A', 'R', ' ', '2', '.', '0', 0, 'F', 'i', 'l', 'e', 'D', 'e', 's', 'c'},
     kFileDescPacket},
    {{'P', 'A', 'R', ' ', '2', '.', '0', 0, 'I', 'F', 'S', 'C', 0, 0, 0, 0},
     kSliceChecksumPacket},
    {{'P', 'A', 'R', ' ', '2', '.', '0', 0, 'R', 'e', 'c', 'v', 'S', 'l', 'i', 'c'},
     kRecoverySlicePacket},
    {{'P', 'A', 'R', ' ', '2', '.', '0', 0, 'C', 'r', 'e', 'a', 't', 'o', 'r', 0},
     kCreatorPacket},
    {{'P', 'A', 'R', ' ', '2', '.', '0', 0, 'U', 'n', 'i', 'F', 'i', 'l', 'e', 'N'},
     kUnicodeNamePacket},
};

bool SameBytes(const BYTE *a, const BYTE *b, DWORD length) {
  for (DWORD i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void CopyBytes(BYTE *to, const BYTE *from, DWORD length) { __builtin_memcpy(to, from, length); }

DWORD Load32(const BYTE *p) {
  DWORD value;
  __builtin_memcpy(&value, p, 4);  // x86 is little-endian and reads unaligned
  return value;
}

ULONGLONG Load64(const BYTE *p) {
  ULONGLONG value;
  __builtin_memcpy(&value, p, 8);
  return value;
}

PacketType TypeOf(const BYTE *name) {
  for (const TypeName &t : kTypes)
    if (SameBytes(name, t.name, 16)) return t.type;
  // An unlisted name is no error: ReadPacketHeader still succeeds, and the packet's length is
  // there to step over it.
  return kUnknownPacket;
}

// A text field's length without the NULs that pad it.
DWORD Unpadded(const BYTE *text, DWORD length) {
  while (length && text[length - 1] == 0) --length;
  return length;
}

}  // namespace

const BYTE *PacketTypeName(PacketType type) {
  for (const TypeName &t : kTypes)
    if (t.type == type) return t.name;
  return nullptr;
}

DWORD FindPacketMagic(const BYTE *data, DWORD length) {
  for (DWORD at = 0; at < length; ++at) {
    if (data[at] != kPacketMagic[0]) continue;
    const DWORD left = length - at;
    // Near the end only the bytes left are compared: data ending in "PAR" has left = 3 and matches
    // at the 'P'.
    if (SameBytes(data + at, kPacketMagic, left < 8 ? left : 8)) return at;
  }
  return length;
}

bool ReadPacketHeader(const BYTE *data, PacketHeader *header) {
  if (!SameBytes(data, kPacketMagic, 8)) return false;
  header->length = Load64(data + 8);
  if (header->length < kPacketHeaderSize || header->length % 4 != 0) return false;
  CopyBytes(header->hash, data + 16, 16);
  CopyBytes(header->set_id, data + 32, 16);
  header->type = TypeOf(data + 48);
  return true;
}

bool PacketHashMatches(const BYTE *packet, DWORD length) {
  // The hash leaves out the length field, so a length it does not cover
  // must still be the one the packet was read by.
  if (length < kPacketHeaderSize || Load64(packet + 8) != length) return false;
  BYTE digest[16];
  // Byte 32 is past the magic (8), the length (8) and the hash itself (16).
  Md5Of(packet + 32, length - 32, digest);
  return SameBytes(digest, packet + 16, 16);
}

int CompareIds(const BYTE *a, const BYTE *b) {
  // Byte 15 weighs most: an ID with 1 there and zeros elsewhere sorts after one with 0 there and
  // 0xFF elsewhere.
  for (int i = 15; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

bool ReadMainBody(const BYTE *body, DWORD length, MainBody *main) {
  // The 12 bytes are the slice size (8) and the recoverable count (4). A body of 60 bytes leaves
  // 48, so 3 IDs; with 2 recoverable, one other follows at ids + 32.
  if (length < 12 || (length - 12) % 16 != 0) return false;
  main->slice_size = Load64(body);
  if (main->slice_size == 0 || main->slice_size % 4 != 0) return false;
  const DWORD ids = (length - 12) / 16;
  main->recoverable = Load32(body + 8);
  // Must come before the subtraction below, which would wrap for a count larger than the IDs
  // present.
  if (main->recoverable > ids) return false;
  main->ids = body + 12;
  main->others = ids - main->recoverable;
  main->other_ids = main->ids + 16 * main->recoverable;
  return true;
}

// The name must come without its padding NULs, since each byte given changes the ID.
void MakeFileId(const BYTE hash_16k[16], ULONGLONG length, const BYTE *name,
                DWORD name_length, BYTE id[16]) {
  Md5 md5;
  Md5Begin(&md5);
  Md5Add(&md5, hash_16k, 16);
  Md5Add(&md5, &length, 8);  // x86 holds it little-endian, as the ID takes it
  Md5Add(&md5, name, name_length);
  Md5End(&md5, id);
}

bool ReadFileDescFields(const BYTE *body, DWORD length, FileDescBody *file) {
  // Three 16-byte fields and the 8-byte length; a body of just 56 bytes gives an empty name.
  if (length < 56) return false;
  file->id = body;
  file->hash = body + 16;
  file->hash_16k = body + 32;
  file->length = Load64(body + 48);
  file->name = body + 56;
  file->name_length = Unpadded(file->name, length - 56);
  return true;
}

// The fields are already filled in when the ID turns out not to match.
bool ReadFileDescBody(const BYTE *body, DWORD length, FileDescBody *file) {
  if (!ReadFileDescFields(body, length, file)) return false;
  BYTE id[16];
  MakeFileId(file->hash_16k, file->length, file->name, file->name_length, id);
  return SameBytes(id, file->id, 16);
}

bool ReadSliceChecksumBody(const BYTE *body, DWORD length, SliceChecksumBody *checksums) {
  if (length < 16 || (length - 16) % 20 != 0) return false;
  checksums->id = body;
  checksums->slices = (length - 16) / 20;
  checksums->entries = body + 16;
  return true;
}

const BYTE *SliceHash(const SliceChecksumBody &checksums, DWORD slice) {
  return checksums.entries + 20 * slice;
}

DWORD SliceCrc(const SliceChecksumBody &checksums, DWORD slice) {
  return Load32(checksums.entries + 20 * slice + 16);
}

bool ReadUnicodeNameBody(const BYTE *body, DWORD length, UnicodeNameBody *name) {
  if (length < 16) return false;
  name->id = body;
  name->name = body + 16;
  // Counted in 16-bit units; a unit is padding only if both its bytes are 0, so 'A' (0x41, 0)
  // stays.
  DWORD chars = (length - 16) / 2;
  while (chars && name->name[2 * chars - 2] == 0 && name->name[2 * chars - 1] == 0) --chars;
  name->chars = chars;
  return chars != 0;
}

ULONGLONG SliceCount(ULONGLONG length, ULONGLONG slice_size) {
  if (slice_size == 0) return 0;
  // Rounds up without adding to length first, which could overflow: 10 bytes in slices of 4 give 2
  // + 1 = 3, and 8 bytes give 2.
  return length / slice_size + (length % slice_size != 0);
}
