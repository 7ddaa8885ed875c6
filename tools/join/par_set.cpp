#include "tools/join/par_set.hpp"

#include "tools/files/output_file.hpp"
#include "tools/sets/name_set.hpp"
#include "tools/par2/par_names.hpp"
#include "tools/par2/recovery_code.hpp"

namespace {

void *Allocate(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Free(void *block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Every spelling of a file's name the host may know it by: its
// description's, read as UTF-8 and as the ANSI code page, and its names in
// UTF-16.
struct Spellings {
  HostNameForms forms;
  char unicode[kMaxVariants][MAX_PATH];
  const char *each[2 + kMaxVariants];
  int count;
};

void SpellingsOf(const FileWord &word, Spellings *names) {
  HostFormsOfName(word.desc.name, word.desc.name_length, &names->forms);
  names->each[0] = names->forms.utf8;
  names->each[1] = names->forms.ansi;
  names->count = 2;
  for (int v = 0; v < word.name_count; ++v) {
    HostFormOfUnicodeName(word.names[v].name, word.names[v].chars, names->unicode[v]);
    names->each[names->count++] = names->unicode[v];
  }
}

enum { kNoPlace = -1, kJoinedFile = -2 };

// What a spelling names in the set: a volume by its number, the joined
// file, or nothing of the set. `named` asks for a volume named as "%03d"
// numbers it; without it any number counts.
int PlaceOf(const char *spelling, const char *name, const BYTE *fold, bool named) {
  if (!spelling[0]) return kNoPlace;
  if (SameName(spelling, name, fold)) return kJoinedFile;
  bool exact;
  const int number = VolumeNumberIn(spelling, name, lstrlenA(name), fold, &exact);
  return number >= 0 && (exact || !named) ? number : kNoPlace;
}

// The place that spellings [from, to) name; false when they name two.
bool PlaceNamed(const Spellings &names, int from, int to, const char *name, const BYTE *fold,
                int *place) {
  *place = kNoPlace;
  for (int k = from; k < to; ++k) {
    const int p = PlaceOf(names.each[k], name, fold, true);
    if (p == kNoPlace) continue;
    if (*place != kNoPlace && p != *place) return false;
    *place = p;
  }
  return true;
}

// Sets the input's volume, or whole. Its description's name is the one
// the File ID vouches for; a name in UTF-16, which nothing vouches for,
// counts only where that one names nothing of the set. False when the
// names that count name two places of the set.
bool PlaceInput(const Spellings &names, const char *name, const BYTE *fold, ParInput *input) {
  int place;
  if (!PlaceNamed(names, 0, 2, name, fold, &place)) return false;
  if (place == kNoPlace && !PlaceNamed(names, 2, names.count, name, fold, &place)) return false;
  input->volume = place >= 0 ? place : -1;
  input->whole = place == kJoinedFile;
  return true;
}

bool IsFile(const char *path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that is neither a volume nor the joined file is read by the first
// of its spellings that the folder holds; none, and its slices are missing.
// The joined file itself may lie there too, protected beside its volumes:
// then it is read as any other file.
void FindOtherFile(const char *folder, const Spellings &names, ParInput *input) {
  char path[MAX_PATH];
  for (int k = 0; k < names.count; ++k) {
    const char *spelling = names.each[k];
    if (spelling[0] && JoinOutputPath(path, folder, spelling) && IsFile(path)) {
      lstrcpynA(input->name, spelling, MAX_PATH);
      return;
    }
  }
}

void TakeWord(const FileWord &word, ParInput *input) {
  input->length = word.desc.length;
  static_cast<FileHashes &>(*input) = word;
}

// False when the set's word on the file does not count.
bool ReadInput(const ParLibrary &library, const char *folder, const char *name,
               const BYTE *fold, const BYTE *set_id, const BYTE *id, DWORD slice_size,
               ParInput *input) {
  input->volume = -1;
  input->output = kNoOutput;
  FileWord word;
  if (!ReadFileWord(library, set_id, id, slice_size, &word)) return false;
  const ULONGLONG slices = SliceCount(word.desc.length, slice_size);
  if (slices > kMaxInputSlices) return false;
  input->slices = (DWORD)slices;
  TakeWord(word, input);
  Spellings names;
  SpellingsOf(word, &names);
  if (!PlaceInput(names, name, fold, input)) return false;
  if (input->volume < 0) FindOtherFile(folder, names, input);
  return true;
}

// Reads every file the main packet lists, those whose word does not count
// too, so that the set is known to be this one all the same. False when
// any does not count or the slices are too many.
bool ReadInputs(const ParLibrary &library, const char *folder, const char *name,
                const BYTE *fold, const ParPacket &main_packet, const MainBody &main,
                ParSet *set, bool *allocated) {
  set->inputs = static_cast<ParInput *>(Allocate(sizeof(ParInput) * main.recoverable));
  *allocated = set->inputs != nullptr;
  if (!set->inputs) return false;
  set->input_count = (int)main.recoverable;
  set->slice_size = (DWORD)main.slice_size;
  set->set_id = main_packet.set_id;
  bool all = true;
  int slices = 0;
  for (int i = 0; i < set->input_count; ++i) {
    ParInput &input = set->inputs[i];
    all = ReadInput(library, folder, name, fold, main_packet.set_id, main.ids + 16 * i,
                    set->slice_size, &input) &&
          all;
    input.first_slice = slices;
    if (slices + input.slices > (DWORD)kMaxInputSlices) all = false;
    if (all) slices += (int)input.slices;
  }
  set->slice_count = slices;
  return all;
}

bool CodesTheSet(const ParSet &set) {
  for (int i = 0; i < set.input_count; ++i)
    if (set.inputs[i].volume >= 0 || set.inputs[i].whole) return true;
  return false;
}

// The volumes are those the recovery set codes, numbered on from 0 or 1
// without a gap; the joined file is the lot of them in order. False when
// they are not such a run.
bool LayVolumes(ParSet *set) {
  int low = 0x7FFFFFFF, high = -1, count = 0;
  for (int i = 0; i < set->input_count; ++i) {
    const int v = set->inputs[i].volume;
    if (v < 0) continue;
    ++count;
    if (v < low) low = v;
    if (v > high) high = v;
  }
  if (low > 1 || high - low + 1 != count) return false;
  set->first_number = low;
  set->volume_count = count;
  int *order = static_cast<int *>(Allocate(sizeof(int) * count));
  if (!order) return false;
  bool once = true;
  for (int i = 0; i < set->input_count; ++i) {
    const int v = set->inputs[i].volume;
    if (v < 0) continue;
    once = once && order[v - low] == 0;  // the same volume twice
    order[v - low] = i + 1;
  }
  ULONGLONG offset = 0;
  for (int k = 0; k < count && once; ++k) {
    ParInput &input = set->inputs[order[k] - 1];
    input.output = offset;
    offset += input.length;
  }
  Free(order);
  if (!once) return false;
  set->total = offset;
  return true;
}

// The size most volumes on disk have, the highest-numbered left out (it
// may be the short last one): every volume, a missing one too, lies at its
// place in the set times that size. A majority vote, so a damaged volume
// of another size cannot move the rest.
ULONGLONG CommonVolumeSize(const SetListing &listing) {
  int last = -1;
  for (int v = 0; v <= listing.slots; ++v)
    if (listing.present[v]) last = v;
  ULONGLONG candidate = last >= 0 ? listing.sizes[last] : 0;
  int votes = 0;
  for (int v = 0; v < last; ++v) {
    if (!listing.present[v]) continue;
    if (votes == 0) candidate = listing.sizes[v];
    votes += listing.sizes[v] == candidate ? 1 : -1;
  }
  return candidate;
}

bool LayWhole(ParSet *set, const SetListing &listing) {
  ParInput *whole = nullptr;
  for (int i = 0; i < set->input_count; ++i)
    if (set->inputs[i].whole) whole = &set->inputs[i];
  whole->output = 0;
  set->whole = true;
  set->total = whole->length;
  set->first_number = listing.slots >= 0 && listing.present[0] ? 0 : 1;
  set->volume_size = CommonVolumeSize(listing);
  if (set->volume_size == 0) return set->total == 0;
  const ULONGLONG count = (set->total + set->volume_size - 1) / set->volume_size;
  if (count > 0x7FFFFFF) return false;
  set->volume_count = count ? (int)count : 1;
  return true;
}

// The last volume number the recovery set accounts for.
int LastNumber(const ParSet &set) { return set.first_number + set.volume_count - 1; }

bool IsSetRecovery(const ParSet &set, const RecoveryPacket &p) {
  return SameHash(p.set_id, set.set_id) && p.length == kPacketHeaderSize + 4 + set.slice_size;
}

// The set's recovery slices by their exponents, lowest first, each
// exponent's packets in the library's order: a counting sort.
bool GatherRecovery(const ParLibrary &library, ParSet *set) {
  set->recovery = static_cast<int *>(Allocate(sizeof(int) * (library.recovery_count + 1)));
  int *first = static_cast<int *>(Allocate(sizeof(int) * 65536));
  if (!set->recovery || !first) {
    Free(first);
    return false;
  }
  const RecoveryPacket *packets = library.recovery;
  for (int i = 0; i < library.recovery_count; ++i)
    if (IsSetRecovery(*set, packets[i])) ++first[packets[i].exponent % 65535 + 1];
  for (int e = 1; e < 65536; ++e) first[e] += first[e - 1];
  for (int i = 0; i < library.recovery_count; ++i)
    if (IsSetRecovery(*set, packets[i])) set->recovery[first[packets[i].exponent % 65535]++] = i;
  set->recovery_count = first[65534];
  Free(first);
  return true;
}

// What a main packet that counts makes of the volume set.
enum SetWord {
  kOtherSet,      // its files are none of the set's
  kCovers,        // it protects the set: *set is filled in
  kFirstVolumes,  // it protects only the first volumes of those there
  kCannotVouch,   // it names the set, but its word on some file does not count
};

// Whether the recovery set codes the volume set. It does not when the
// folder holds volumes past those it accounts for: made over NAME.0*, say,
// it leaves out NAME.100 on, and then the set is joined as one without
// recovery files.
SetWord TrySet(const ParLibrary &library, const char *folder, const char *name,
               const BYTE *fold, const SetListing &listing, const ParPacket &main_packet,
               const MainBody &main, ParSet *set) {
  bool allocated;
  const bool read = ReadInputs(library, folder, name, fold, main_packet, main, set, &allocated);
  if (!allocated) return kCannotVouch;
  if (!CodesTheSet(*set)) return kOtherSet;
  if (!read) return kCannotVouch;
  bool volumes = false;
  for (int i = 0; i < set->input_count; ++i) volumes = volumes || set->inputs[i].volume >= 0;
  // Where it codes the volumes, the joined file is not what is joined.
  for (int i = 0; i < set->input_count && volumes; ++i) set->inputs[i].whole = false;
  const bool laid = volumes ? LayVolumes(set) : LayWhole(set, listing);
  if (laid && listing.highest > LastNumber(*set)) return kFirstVolumes;
  set->found = true;
  set->sound = laid && !listing.odd_zero;
  set->logs = static_cast<DWORD *>(Allocate(sizeof(DWORD) * (set->slice_count + 1)));
  if (!set->logs || !GatherRecovery(library, set)) set->sound = false;
  if (set->logs) InputSliceLogs(set->logs, set->slice_count);
  return kCovers;
}

// Whether a sound packet of a set other than `skip` (null for none)
// names a volume of the set, however numbered, or the joined file: a
// description, whether its File ID holds or not, or a name in UTF-16.
bool NamedByAPacket(const ParLibrary &library, const char *name, const BYTE *fold,
                    const BYTE *skip) {
  for (int i = 0; i < library.packet_count; ++i) {
    const ParPacket &p = library.packets[i];
    if (skip && SameHash(p.set_id, skip)) continue;
    HostNameForms forms;
    char unicode[MAX_PATH];
    const char *spellings[3] = {forms.utf8, forms.ansi, unicode};
    forms.utf8[0] = forms.ansi[0] = unicode[0] = 0;
    FileDescBody desc;
    UnicodeNameBody named;
    if (p.type == kFileDescPacket && ReadFileDescFields(p.body, p.length, &desc))
      HostFormsOfName(desc.name, desc.name_length, &forms);
    else if (p.type == kUnicodeNamePacket && ReadUnicodeNameBody(p.body, p.length, &named))
      HostFormOfUnicodeName(named.name, named.chars, unicode);
    for (const char *spelling : spellings)
      if (PlaceOf(spelling, name, fold, false) != kNoPlace) return true;
  }
  return false;
}

}  // namespace

void FindParSet(const ParLibrary &library, const char *folder, const char *name,
                const BYTE *fold, const SetListing &listing, ParSet *set) {
  *set = ParSet();
  const BYTE *first_volumes = nullptr;
  bool cannot_vouch = false;
  for (int i = 0; i < library.packet_count; ++i) {
    MainBody main;
    if (!ReadSoundMain(library.packets[i], &main)) continue;
    const SetWord word =
        TrySet(library, folder, name, fold, listing, library.packets[i], main, set);
    if (word == kCovers) return;
    if (word == kFirstVolumes) first_volumes = library.packets[i].set_id;
    cannot_vouch = cannot_vouch || word == kCannotVouch;
    FreeParSet(set);
  }
  set->unvouched = cannot_vouch || NamedByAPacket(library, name, fold, first_volumes);
}

void FreeParSet(ParSet *set) {
  Free(set->inputs);
  Free(set->logs);
  Free(set->recovery);
  *set = ParSet();
}
