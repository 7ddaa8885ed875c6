// What a recovery set's packets may be taken to say, through the chain of
// hashes that binds them: a main packet counts where the MD5 of its body
// is the set ID it carries; a file description where its File ID is the
// MD5 of its 16 KiB hash, its length and its name, and a main packet that
// counts lists that ID; slice checksums only under such a main packet,
// whose set ID they carry. A packet that breaks the chain counts as
// damaged. Copies that are sound and still differ (an older posting of the
// set, a changed field whose MD5 was made right) are kept side by side:
// the chain cannot tell them apart, the data must. Pure, over the library.
#pragma once

#include <windows.h>

#include "tools/join/par_files.hpp"
#include "tools/par2/packets.hpp"

// Copies that differ past this many leave the file with no word to go by.
enum { kMaxVariants = 4 };

// What the set's sound packets say of a file's bytes, as their copies
// differ, and the packet in the library of each.
struct FileHashes {
  // The whole file's MD5, as the descriptions that count differ in it
  // (nothing else of theirs can differ: the File ID covers the rest).
  int hash_count;
  const BYTE *hashes[kMaxVariants];
  int hash_packets[kMaxVariants];
  // Its slices' MD5 and CRC-32, 20 bytes a slice, as the sound slice
  // checksums of the right count differ.
  int checksum_count;
  const BYTE *checksums[kMaxVariants];
  int checksum_packets[kMaxVariants];
};

// What the set says of one file it lists.
struct FileWord : FileHashes {
  FileDescBody desc;  // of the first description that counts
  // Its names in UTF-16, as the name packets differ.
  int name_count;
  UnicodeNameBody names[kMaxVariants];
};

// Whether the main packet counts, and its body then; a slice size past
// 32 bits or a main packet with no file to recover counts as none.
bool ReadSoundMain(const ParPacket &packet, MainBody *main);

// The word of the set `set_id` on the file `id`, which its main packet
// lists. False when no description of it counts, when a file with slices
// has no slice checksums of its slice count, or when copies differ in
// more than kMaxVariants ways.
bool ReadFileWord(const ParLibrary &library, const BYTE *set_id, const BYTE *id,
                  ULONGLONG slice_size, FileWord *word);
