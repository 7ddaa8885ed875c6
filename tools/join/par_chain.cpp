/*
 * Turns the packets kept in the library into one file's word: hashes, checksums and names.
 * ReadSoundMain tests the main packet; ReadFileWord then gathers the copies of each packet kind in
 * turn and passes them to a reader. The descriptions come first, because the length they give sets
 * the slice count that the checksums are held to. Bodies that cannot be read are skipped, while
 * too many differing ones fail the whole file.
 */
#include "tools/join/par_chain.hpp"

#include "tools/kernels/md5.hpp"

namespace {

// Every packet of a kind for the file, up to a bound that no sound set
// comes near: the library keeps each copy once, so these differ.
enum { kMostCopies = 64 };

struct Copies {
  const ParPacket *packet[kMostCopies];
  int count;
};

bool FindCopies(const ParLibrary &library, const BYTE *set_id, PacketType type, const BYTE *id,
                Copies *copies) {
  copies->count = FindFilePackets(library, set_id, type, id, copies->packet, kMostCopies);
  // The count may exceed what was stored: with 70 copies only 64 pointers are filled, so going on
  // would read past the array.
  return copies->count <= kMostCopies;
}

// The descriptions that count, one for each whole-file MD5 they give.
bool ReadHashes(const ParLibrary &library, const Copies &copies, FileWord *word) {
  for (int c = 0; c < copies.count; ++c) {
    FileDescBody desc;
    const ParPacket &p = *copies.packet[c];
    if (!ReadFileDescBody(p.body, p.length, &desc)) continue;
    if (word->hash_count == 0) word->desc = desc;
    bool known = false;
    for (int v = 0; v < word->hash_count; ++v)
      known = known || SameHash(word->hashes[v], desc.hash);
    // Descriptions that repeat a hash take no place, so only a fifth different hash fails the
    // file.
    if (known) continue;
    if (word->hash_count == kMaxVariants) return false;
    word->hashes[word->hash_count] = desc.hash;
    // p refers into the library's own array, so the subtraction gives the packet's index there.
    word->hash_packets[word->hash_count++] = (int)(&p - library.packets);
  }
  return word->hash_count > 0;
}

bool ReadChecksums(const ParLibrary &library, const Copies &copies, DWORD slices,
                   FileWord *word) {
  for (int c = 0; c < copies.count; ++c) {
    SliceChecksumBody sums;
    const ParPacket &p = *copies.packet[c];
    // Checksums for another slice count are passed over before the limit is tested, so they use up
    // no place.
    if (!ReadSliceChecksumBody(p.body, p.length, &sums) || sums.slices != slices) continue;
    if (word->checksum_count == kMaxVariants) return false;
    word->checksum_packets[word->checksum_count] = (int)(&p - library.packets);
    word->checksums[word->checksum_count++] = sums.entries;
  }
  // A file of no slices needs no checksums.
  return slices == 0 || word->checksum_count > 0;
}

bool ReadNames(const Copies &copies, FileWord *word) {
  for (int c = 0; c < copies.count; ++c) {
    UnicodeNameBody name;
    const ParPacket &p = *copies.packet[c];
    if (!ReadUnicodeNameBody(p.body, p.length, &name)) continue;
    if (word->name_count == kMaxVariants) return false;
    word->names[word->name_count++] = name;
  }
  // Having no name packet is no failure; name_count then stays 0.
  return true;
}

}  // namespace

bool ReadSoundMain(const ParPacket &packet, MainBody *main) {
  if (packet.type != kMainPacket || !ReadMainBody(packet.body, packet.length, main)) return false;
  BYTE id[16];
  Md5Of(packet.body, packet.length, id);
  return SameHash(id, packet.set_id) && main->slice_size <= 0xFFFFFFFCull && main->recoverable > 0;
}

bool ReadFileWord(const ParLibrary &library, const BYTE *set_id, const BYTE *id,
                  ULONGLONG slice_size, FileWord *word) {
  *word = FileWord();
  Copies copies;
  if (!FindCopies(library, set_id, kFileDescPacket, id, &copies) ||
      !ReadHashes(library, copies, word))
    return false;
  const ULONGLONG slices = SliceCount(word->desc.length, slice_size);
  // The count is narrowed to a DWORD below, where a larger one would wrap and match the wrong
  // checksums.
  if (slices > 0xFFFFFFFFull) return false;
  return FindCopies(library, set_id, kSliceChecksumPacket, id, &copies) &&
         ReadChecksums(library, copies, (DWORD)slices, word) &&
         FindCopies(library, set_id, kUnicodeNamePacket, id, &copies) && ReadNames(copies, word);
}
