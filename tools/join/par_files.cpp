#include "tools/join/par_files.hpp"

#include "tools/files/output_file.hpp"
#include "tools/platform/platform.hpp"
#include "tools/kernels/md5.hpp"

namespace {

// A packet other than a recovery slice is read whole: the largest, the
// slice checksums of a file of 32768 slices, take 640 KiB. Past a recovery
// slice the next header is read with a small window, not with a MiB of the
// next slice's data.
enum : DWORD {
  kPacketLimit = 1024 * 1024,
  kWindowSize = kPacketLimit + kPacketHeaderSize,
  kProbeSize = 64 * 1024,
};

void *Allocate(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Free(void *block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Room for item `count` of an array whose capacity is 16, doubled each
// time the count reaches a power of two; false without memory.
bool ReserveFor(void **items, int count, SIZE_T size) {
  const bool full = !*items || (count >= 16 && (count & (count - 1)) == 0);
  if (!full) return true;
  const SIZE_T capacity = count < 16 ? 16 : 2 * (SIZE_T)count;
  void *grown = *items ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, *items, capacity * size)
                       : Allocate(capacity * size);
  if (!grown) return false;
  *items = grown;
  return true;
}

// The hash of a kept packet by its entry in the table of repeats: k + 1
// for packet k, -(k + 1) for recovery packet k.
const BYTE *EntryHash(const ParLibrary *library, int entry) {
  return entry > 0 ? library->packets[entry - 1].hash : library->recovery[-entry - 1].hash;
}

DWORD HashSlot(const BYTE *hash, DWORD mask) {
  DWORD h;
  __builtin_memcpy(&h, hash, 4);
  return h & mask;
}

void Place(int *table, DWORD mask, const BYTE *hash, int entry) {
  DWORD slot = HashSlot(hash, mask);
  while (table[slot]) slot = (slot + 1) & mask;
  table[slot] = entry;
}

bool GrowHashes(ParLibrary *library) {
  const DWORD slots = library->hash_mask ? 2 * (library->hash_mask + 1) : 1024;
  int *table = static_cast<int *>(Allocate(sizeof(int) * slots));
  if (!table) return false;
  for (DWORD i = 0; library->hashes && i <= library->hash_mask; ++i)
    if (library->hashes[i])
      Place(table, slots - 1, EntryHash(library, library->hashes[i]), library->hashes[i]);
  Free(library->hashes);
  library->hashes = table;
  library->hash_mask = slots - 1;
  return true;
}

int KeptCount(const ParLibrary *library) {
  return library->packet_count + library->recovery_count;
}

// Whether a packet of this hash is kept already; else the one at `entry`
// is recorded as the one of that hash. With no room for the record it
// counts as seen, and nothing more is kept.
bool SeenBefore(ParLibrary *library, const BYTE *hash, int entry) {
  if (library->hash_mask == 0 || (DWORD)KeptCount(library) * 2 >= library->hash_mask) {
    if (!GrowHashes(library)) return true;
  }
  DWORD slot = HashSlot(hash, library->hash_mask);
  for (; library->hashes[slot]; slot = (slot + 1) & library->hash_mask)
    if (SameHash(EntryHash(library, library->hashes[slot]), hash)) return true;
  library->hashes[slot] = entry;
  return false;
}

// The kept packet of this hash, not a recovery slice, or -1.
int KeptPacket(const ParLibrary *library, const BYTE *hash) {
  if (library->hash_mask == 0) return -1;
  for (DWORD slot = HashSlot(hash, library->hash_mask); library->hashes[slot];
       slot = (slot + 1) & library->hash_mask) {
    const int entry = library->hashes[slot];
    if (entry > 0 && SameHash(EntryHash(library, entry), hash)) return entry - 1;
  }
  return -1;
}

// The kept packet this header is a copy of, checked and of the same
// length, so that the copy needs no reading; or -1.
int KeptAlready(const ParLibrary *library, const PacketHeader &header) {
  if (header.type == kRecoverySlicePacket) return -1;
  const int kept = KeptPacket(library, header.hash);
  if (kept < 0 || library->packets[kept].length + kPacketHeaderSize != header.length) return -1;
  return kept;
}

// The packet kept for this one, which its MD5 has proved: itself, or the
// copy of it kept before; -1 when it is of no use or there is no memory.
int KeepPacket(ParLibrary *library, const PacketHeader &header, const BYTE *packet) {
  if (header.type == kUnknownPacket || header.type == kCreatorPacket) return -1;
  const int before = KeptPacket(library, header.hash);
  if (before >= 0) return before;
  if (!ReserveFor(reinterpret_cast<void **>(&library->packets), library->packet_count,
                  sizeof(ParPacket)))
    return -1;
  ParPacket &kept = library->packets[library->packet_count];
  const DWORD length = (DWORD)header.length - kPacketHeaderSize;
  kept.body = static_cast<BYTE *>(Allocate(length + 1));
  if (!kept.body) return -1;
  __builtin_memcpy(kept.body, packet + kPacketHeaderSize, length);
  __builtin_memcpy(kept.set_id, header.set_id, 16);
  __builtin_memcpy(kept.hash, header.hash, 16);
  kept.type = header.type;
  kept.length = length;
  if (SeenBefore(library, kept.hash, library->packet_count + 1)) {
    Free(kept.body);
    return -1;
  }
  return library->packet_count++;
}

void NoteSighting(ParLibrary *library, int packet, int file) {
  if (packet < 0) return;
  const PacketType type = library->packets[packet].type;
  if (type != kFileDescPacket && type != kSliceChecksumPacket) return;
  if (!ReserveFor(reinterpret_cast<void **>(&library->sightings), library->sighting_count,
                  sizeof(ParLibrary::Sighting)))
    return;
  library->sightings[library->sighting_count++] = {packet, file};
}

void KeepRecovery(ParLibrary *library, const PacketHeader &header, int file, ULONGLONG offset,
                  DWORD exponent) {
  if (!ReserveFor(reinterpret_cast<void **>(&library->recovery), library->recovery_count,
                  sizeof(RecoveryPacket)))
    return;
  RecoveryPacket &kept = library->recovery[library->recovery_count];
  __builtin_memcpy(kept.set_id, header.set_id, 16);
  __builtin_memcpy(kept.hash, header.hash, 16);
  kept.file = file;
  kept.offset = offset;
  kept.length = header.length;
  kept.exponent = exponent;
  if (SeenBefore(library, kept.hash, -(library->recovery_count + 1))) return;
  ++library->recovery_count;
}

// The bytes of a file seen through one window of kWindowSize bytes.
struct Reader {
  HANDLE file;
  ULONGLONG size;
  BYTE *window;
  ULONGLONG base;  // the file offset of window[0]
  DWORD filled;
};

// Makes [offset, offset + length) lie in the window, reading at least
// kProbeSize bytes where the file has them; false when the file ends
// before, or cannot be read.
bool Bring(Reader &reader, ULONGLONG offset, DWORD length) {
  if (offset >= reader.base && offset + length <= reader.base + reader.filled) return true;
  if (offset + length > reader.size) return false;
  const ULONGLONG rest = reader.size - offset;
  DWORD want = length > kProbeSize ? length : kProbeSize;
  if (rest < want) want = (DWORD)rest;
  reader.filled = 0;
  if (!ReadAt(reader.file, offset, reader.window, want)) return false;
  reader.base = offset;
  reader.filled = want;
  return true;
}

const BYTE *At(const Reader &reader, ULONGLONG offset) {
  return reader.window + (DWORD)(offset - reader.base);
}

// The next place from `offset` on where a packet may begin, or the file's
// size when there is none. Packets lie end to end: the next one is most
// often in the window already.
ULONGLONG NextMagic(Reader &reader, ULONGLONG offset) {
  while (offset < reader.size) {
    const ULONGLONG rest = reader.size - offset;
    const bool inside = offset >= reader.base && offset + 8 <= reader.base + reader.filled;
    DWORD length = inside ? (DWORD)(reader.base + reader.filled - offset) : kProbeSize;
    if (length > rest) length = (DWORD)rest;
    if (!Bring(reader, offset, length)) return reader.size;
    const DWORD found = FindPacketMagic(At(reader, offset), length);
    if (found + 8 <= length) return offset + found;
    if (found == length) {
      offset += length;
    } else {
      // Only a beginning of the magic ends the window: the next window
      // starts with it, unless the file ends there.
      if (length == rest) return reader.size;
      offset += found;
      reader.filled = 0;
    }
  }
  return reader.size;
}

// Whether the next packet, or the file's end, follows at `end`. A length
// field made larger, its MD5 made right, takes in the beginning of the
// packet after it; one made smaller leaves bytes of its own body behind.
bool EndsCleanly(Reader &reader, ULONGLONG end) {
  return end == reader.size ||
         (Bring(reader, end, 8) && FindPacketMagic(At(reader, end), 8) == 0);
}

// Where to search on from a packet at `offset` that was read to `end`: at
// its end where the next packet begins there, else at its second byte, so
// that a packet its length field overlaps is still found.
ULONGLONG SearchOnFrom(Reader &reader, ULONGLONG offset, ULONGLONG end) {
  return EndsCleanly(reader, end) ? end : offset + 1;
}

// Reads the packet at `offset`; the offset to search on from. The critical
// packets stand in every file, several times over: a copy of one kept
// already is passed over by its length, which the kept one confirms.
ULONGLONG ReadPacketAt(ParLibrary *library, Reader &reader, int file, ULONGLONG offset) {
  PacketHeader header;
  if (!Bring(reader, offset, kPacketHeaderSize) || !ReadPacketHeader(At(reader, offset), &header) ||
      header.length > reader.size - offset)
    return offset + 1;
  const ULONGLONG end = offset + header.length;
  if (header.type == kRecoverySlicePacket) {
    // Its MD5 is checked when a repair needs it: a set that is whole
    // never reads its recovery data.
    if (header.length < kPacketHeaderSize + 4 || !Bring(reader, offset, kPacketHeaderSize + 4))
      return offset + 1;
    DWORD exponent;
    __builtin_memcpy(&exponent, At(reader, offset) + kPacketHeaderSize, 4);
    KeepRecovery(library, header, file, offset, exponent);
    return SearchOnFrom(reader, offset, end);
  }
  int kept = KeptAlready(library, header);
  if (kept < 0) {
    if (header.length > kPacketLimit || !Bring(reader, offset, (DWORD)header.length) ||
        !PacketHashMatches(At(reader, offset), (DWORD)header.length))
      return offset + 1;
    kept = KeepPacket(library, header, At(reader, offset));
  }
  NoteSighting(library, kept, file);
  return SearchOnFrom(reader, offset, end);
}

void ReadParFile(ParLibrary *library, int file, BYTE *window) {
  Reader reader = {};
  reader.window = window;
  reader.file = CreateFileA(library->files[file], GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (reader.file == INVALID_HANDLE_VALUE) return;
  if (ReadFileSize(reader.file, &reader.size)) {
    for (ULONGLONG at = NextMagic(reader, 0); at < reader.size;)
      at = NextMagic(reader, ReadPacketAt(library, reader, file, at));
  }
  CloseHandle(reader.file);
}

bool IsFolder(const WIN32_FIND_DATAA &found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void AddFile(ParLibrary *library, const char *folder, const char *name) {
  if (!ReserveFor(reinterpret_cast<void **>(&library->files), library->file_count, MAX_PATH))
    return;
  if (JoinOutputPath(library->files[library->file_count], folder, name)) ++library->file_count;
}

void ListParFiles(const char *folder, ParLibrary *library) {
  char pattern[MAX_PATH];
  if (!JoinOutputPath(pattern, folder, "*.par2")) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsFolder(found)) AddFile(library, folder, found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

bool DescribesAFile(const ParPacket &p) {
  return p.length >= 16 && (p.type == kFileDescPacket || p.type == kSliceChecksumPacket ||
                            p.type == kUnicodeNamePacket);
}

DWORD FileSlot(const BYTE *id, PacketType type, DWORD mask) {
  DWORD h;
  __builtin_memcpy(&h, id, 4);
  return (h ^ (DWORD)type * 0x9E3779B1u) & mask;
}

// Without memory for the index every lookup finds nothing: the sets are
// then joined as if they had no recovery files.
void IndexFilePackets(ParLibrary *library) {
  DWORD slots = 64;
  while (slots < 2 * (DWORD)library->packet_count) slots *= 2;
  library->by_file = static_cast<int *>(Allocate(sizeof(int) * slots));
  if (!library->by_file) return;
  library->file_mask = slots - 1;
  for (int i = 0; i < library->packet_count; ++i) {
    const ParPacket &p = library->packets[i];
    if (!DescribesAFile(p)) continue;
    DWORD slot = FileSlot(p.body, p.type, library->file_mask);
    while (library->by_file[slot]) slot = (slot + 1) & library->file_mask;
    library->by_file[slot] = i + 1;
  }
}

}  // namespace

int FindFilePackets(const ParLibrary &library, const BYTE *set_id, PacketType type,
                    const BYTE *id, const ParPacket **found, int most) {
  if (!library.by_file) return 0;
  int count = 0;
  for (DWORD slot = FileSlot(id, type, library.file_mask); library.by_file[slot];
       slot = (slot + 1) & library.file_mask) {
    const ParPacket &p = library.packets[library.by_file[slot] - 1];
    if (p.type != type || !SameHash(p.set_id, set_id) || !SameHash(p.body, id)) continue;
    if (count < most) found[count] = &p;
    ++count;
  }
  return count;
}

bool ReadAt(HANDLE file, ULONGLONG offset, void *buffer, DWORD length) {
  if (!SeekFile(file, offset)) return false;
  DWORD read = 0;
  return ReadFile(file, buffer, length, &read, nullptr) && read == length;
}

void ReadParLibrary(const char *folder, ParLibrary *library) {
  *library = ParLibrary();
  ListParFiles(folder, library);
  if (library->file_count == 0) return;
  BYTE *window = static_cast<BYTE *>(VirtualAlloc(nullptr, kWindowSize, MEM_COMMIT, PAGE_READWRITE));
  if (!window) return;
  for (int file = 0; file < library->file_count; ++file) ReadParFile(library, file, window);
  VirtualFree(window, 0, MEM_RELEASE);
  IndexFilePackets(library);
}

void FreeParLibrary(ParLibrary *library) {
  for (int i = 0; i < library->packet_count; ++i) Free(library->packets[i].body);
  Free(library->packets);
  Free(library->recovery);
  Free(library->files);
  Free(library->hashes);
  Free(library->by_file);
  Free(library->sightings);
  *library = ParLibrary();
}

bool CheckRecoveryPacket(const ParLibrary &library, const RecoveryPacket &packet, BYTE *buffer,
                         DWORD size) {
  HANDLE file = CreateFileA(library.files[packet.file], GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  Md5 md5;
  Md5Begin(&md5);
  bool read = true;
  // The hash runs from the set ID, 32 bytes into the header.
  for (ULONGLONG at = 32; read && at < packet.length;) {
    const ULONGLONG rest = packet.length - at;
    const DWORD piece = rest < size ? (DWORD)rest : size;
    read = ReadAt(file, packet.offset + at, buffer, piece);
    if (read) Md5Add(&md5, buffer, piece);
    at += piece;
  }
  CloseHandle(file);
  BYTE digest[16];
  Md5End(&md5, digest);
  return read && SameHash(digest, packet.hash);
}
