/*
 * Builds packets in the caller's buffer, which must hold as many bytes as the matching length
 * function gives. The Write functions fill the body at packet + 64 first, then call SealPacket,
 * which puts the header before it and hashes the two together. The main packet has to be made
 * before the others of its set, since its body yields the set ID they take. A recovery packet is
 * left open instead: its caller adds the slice's data to the running MD5 and closes it with
 * EndPacketHash.
 */
#include "tools/par2/packet_writer.hpp"

namespace {

void Copy(BYTE *to, const void *from, DWORD length) { __builtin_memcpy(to, from, length); }
void Zero(BYTE *to, DWORD length) { __builtin_memset(to, 0, length); }
void Store32(BYTE *p, DWORD value) { __builtin_memcpy(p, &value, 4); }  // x86: little-endian
void Store64(BYTE *p, ULONGLONG value) { __builtin_memcpy(p, &value, 8); }

void PutType(BYTE *to, PacketType type) {
  // A type without a name gets 16 zero bytes, which TypeOf reads back as kUnknownPacket.
  const BYTE *name = PacketTypeName(type);
  if (name) Copy(to, name, 16); else Zero(to, 16);
}

// A text and the NULs that pad it.
void PutPadded(BYTE *to, const void *text, DWORD length) {
  Copy(to, text, length);
  // Between 0 and 3 NULs: a text of 5 bytes gets 3, one of 8 gets none, so a terminator cannot be
  // counted on.
  Zero(to + length, PaddedLength(length) - length);
}

// Heap sort: no recursion, no extra memory, the same steps for any order.
void SiftDown(const BYTE *ids, DWORD *order, DWORD at, DWORD count) {
  for (;;) {
    DWORD child = 2 * at + 1;
    if (child >= count) return;
    // Takes the child with the greater ID; the last parent may have only one.
    if (child + 1 < count && CompareIds(ids + 16 * order[child], ids + 16 * order[child + 1]) < 0)
      ++child;
    if (CompareIds(ids + 16 * order[at], ids + 16 * order[child]) >= 0) return;
    const DWORD swap = order[at];
    order[at] = order[child];
    order[child] = swap;
    at = child;
  }
}

}  // namespace

DWORD PaddedLength(DWORD length) { return (length + 3) & ~3u; }

void PutPacketHeader(BYTE header[kPacketHeaderSize], ULONGLONG length, const BYTE set_id[16],
                     PacketType type) {
  Copy(header, kPacketMagic, 8);
  Store64(header + 8, length);
  // Holds the place of the hash, which does not cover these bytes, until EndPacketHash fills them.
  Zero(header + 16, 16);
  Copy(header + 32, set_id, 16);
  PutType(header + 48, type);
}

void BeginPacketHash(const BYTE header[kPacketHeaderSize], Md5 *md5) {
  Md5Begin(md5);
  Md5Add(md5, header + 32, kPacketHeaderSize - 32);
}

void EndPacketHash(BYTE header[kPacketHeaderSize], Md5 *md5) { Md5End(md5, header + 16); }

void SealPacket(BYTE *packet, DWORD length, const BYTE set_id[16], PacketType type) {
  // Must come before BeginPacketHash, which reads the set ID and type back out of the header.
  PutPacketHeader(packet, length, set_id, type);
  Md5 md5;
  BeginPacketHash(packet, &md5);
  Md5Add(&md5, packet + kPacketHeaderSize, length - kPacketHeaderSize);
  EndPacketHash(packet, &md5);
}

void SortIds(const BYTE *ids, DWORD count, DWORD *order) {
  for (DWORD i = 0; i < count; ++i) order[i] = i;
  // Builds the heap from the last parent up to the root: with 5 IDs, from index 1 to 0.
  for (DWORD i = count / 2; i-- > 0;) SiftDown(ids, order, i, count);
  // Each pass moves the greatest ID left behind the shrinking heap, which gives ascending order.
  for (DWORD end = count; end > 1; --end) {
    const DWORD top = order[0];
    order[0] = order[end - 1];
    order[end - 1] = top;
    SiftDown(ids, order, 0, end - 1);
  }
}

DWORD MainPacketLength(DWORD count) { return kPacketHeaderSize + 12 + 16 * count; }

void WriteMainPacket(BYTE *packet, ULONGLONG slice_size, const BYTE *ids, DWORD count,
                     BYTE set_id[16]) {
  BYTE *body = packet + kPacketHeaderSize;
  Store64(body, slice_size);
  Store32(body + 8, count);
  Copy(body + 12, ids, 16 * count);
  // The set ID must exist before sealing, as the packet's own hash covers it.
  Md5Of(body, 12 + 16 * count, set_id);
  SealPacket(packet, MainPacketLength(count), set_id, kMainPacket);
}

// The 56 bytes are three 16-byte fields and the 8-byte length; a 5-byte name makes 64 + 56 + 8 =
// 128.
DWORD FileDescPacketLength(DWORD name_length) {
  return kPacketHeaderSize + 56 + PaddedLength(name_length);
}

void WriteFileDescPacket(BYTE *packet, const BYTE set_id[16], const FileDescription &file) {
  BYTE *body = packet + kPacketHeaderSize;
  Copy(body, file.id, 16);
  Copy(body + 16, file.hash, 16);
  Copy(body + 32, file.hash_16k, 16);
  Store64(body + 48, file.length);
  PutPadded(body + 56, file.name, file.name_length);
  SealPacket(packet, FileDescPacketLength(file.name_length), set_id, kFileDescPacket);
}

DWORD SliceChecksumPacketLength(DWORD slices) { return kPacketHeaderSize + 16 + 20 * slices; }

void WriteSliceChecksumPacket(BYTE *packet, const BYTE set_id[16], const BYTE id[16],
                              const BYTE *entries, DWORD slices) {
  BYTE *body = packet + kPacketHeaderSize;
  Copy(body, id, 16);
  Copy(body + 16, entries, 20 * slices);
  SealPacket(packet, SliceChecksumPacketLength(slices), set_id, kSliceChecksumPacket);
}

void PutSliceEntry(BYTE entry[20], const BYTE hash[16], DWORD crc) {
  Copy(entry, hash, 16);
  Store32(entry + 16, crc);
}

DWORD CreatorPacketLength(DWORD text_length) {
  return kPacketHeaderSize + PaddedLength(text_length);
}

void WriteCreatorPacket(BYTE *packet, const BYTE set_id[16], const char *text, DWORD length) {
  PutPadded(packet + kPacketHeaderSize, text, length);
  SealPacket(packet, CreatorPacketLength(length), set_id, kCreatorPacket);
}

ULONGLONG RecoveryPacketLength(ULONGLONG slice_size) { return kRecoveryHeadSize + slice_size; }

void BeginRecoveryPacket(BYTE head[kRecoveryHeadSize], const BYTE set_id[16], DWORD exponent,
                         ULONGLONG slice_size, Md5 *md5) {
  PutPacketHeader(head, RecoveryPacketLength(slice_size), set_id, kRecoverySlicePacket);
  Store32(head + kPacketHeaderSize, exponent);
  BeginPacketHash(head, md5);
  // The exponent belongs to the body, so it is hashed ahead of the data. The head is complete only
  // once EndPacketHash has put the digest into it, after exactly slice_size more bytes.
  Md5Add(md5, head + kPacketHeaderSize, 4);
}
