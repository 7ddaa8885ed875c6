#include "tools/join/par_set.hpp"

#include "tools/sets/name_set.hpp"
#include "tools/files/output_file.hpp"
#include "tools/par2/md5.hpp"
#include "tools/par2/par_names.hpp"
#include "tools/par2/recovery_code.hpp"

namespace {

void *Allocate(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Free(void *block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

bool SameId(const BYTE *a, const BYTE *b) { return __builtin_memcmp(a, b, 16) == 0; }

// Every spelling of a file's name the host may know it by.
struct Spellings {
  HostNameForms forms;
  char unicode[MAX_PATH];
  const char *each[3];
};

void SpellingsOf(const ParLibrary &library, const BYTE *set_id, const FileDescBody &desc,
                 Spellings *names) {
  HostFormsOfName(desc.name, desc.name_length, &names->forms);
  names->unicode[0] = 0;
  UnicodeNameBody unicode;
  const ParPacket *p = FindFilePacket(library, set_id, kUnicodeNamePacket, desc.id);
  if (p && ReadUnicodeNameBody(p->body, p->length, &unicode))
    HostFormOfUnicodeName(unicode.name, unicode.chars, names->unicode);
  names->each[0] = names->forms.utf8;
  names->each[1] = names->forms.ansi;
  names->each[2] = names->unicode;
}

// What a spelling makes of the file: sets *volume, or *whole.
void ReadSpelling(const char *spelling, const char *name, const BYTE *fold, ParInput *input) {
  if (!spelling[0]) return;
  if (SameName(spelling, name, fold)) {
    input->whole = true;
    return;
  }
  bool named;
  const int number = VolumeNumberIn(spelling, name, lstrlenA(name), fold, &named);
  if (number >= 0 && named) input->volume = number;
}

bool IsFile(const char *path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that is neither a volume nor the joined file is read by the first
// of its spellings that the folder holds; none, and its slices are missing.
void FindOtherFile(const char *folder, const Spellings &names, ParInput *input) {
  char path[MAX_PATH];
  for (const char *spelling : names.each) {
    if (spelling[0] && JoinOutputPath(path, folder, spelling) && IsFile(path)) {
      lstrcpynA(input->name, spelling, MAX_PATH);
      return;
    }
  }
}

// False when the set lacks a packet its file needs.
bool ReadInput(const ParLibrary &library, const char *folder, const char *name,
               const BYTE *fold, const BYTE *set_id, const BYTE *id, DWORD slice_size,
               ParInput *input) {
  const ParPacket *desc_packet = FindFilePacket(library, set_id, kFileDescPacket, id);
  FileDescBody desc;
  if (!desc_packet || !ReadFileDescBody(desc_packet->body, desc_packet->length, &desc))
    return false;
  input->length = desc.length;
  const ULONGLONG slices = SliceCount(desc.length, slice_size);
  if (slices > kMaxInputSlices) return false;
  input->slices = (DWORD)slices;
  input->volume = -1;
  input->output = kNoOutput;
  Spellings names;
  SpellingsOf(library, set_id, desc, &names);
  for (const char *spelling : names.each) ReadSpelling(spelling, name, fold, input);
  if (input->volume >= 0) input->whole = false;
  // The joined file itself may lie there too, protected beside its
  // volumes: then it is read as any other file.
  if (input->volume < 0) FindOtherFile(folder, names, input);
  if (input->slices == 0) return true;
  const ParPacket *sums_packet = FindFilePacket(library, set_id, kSliceChecksumPacket, id);
  SliceChecksumBody sums;
  if (!sums_packet || !ReadSliceChecksumBody(sums_packet->body, sums_packet->length, &sums) ||
      sums.slices != input->slices)
    return false;
  input->checksums = sums.entries;
  return true;
}

// The main packets of the library that can be trusted: their set ID is
// their body's MD5.
bool IsSoundMain(const ParPacket &p, MainBody *main) {
  if (p.type != kMainPacket || !ReadMainBody(p.body, p.length, main)) return false;
  BYTE id[16];
  Md5Of(p.body, p.length, id);
  return SameId(id, p.set_id) && main->slice_size <= 0xFFFFFFFCull && main->recoverable > 0;
}

bool ReadInputs(const ParLibrary &library, const char *folder, const char *name,
                const BYTE *fold, const ParPacket &main_packet, const MainBody &main,
                ParSet *set) {
  set->inputs = static_cast<ParInput *>(Allocate(sizeof(ParInput) * main.recoverable));
  if (!set->inputs) return false;
  set->input_count = (int)main.recoverable;
  set->slice_size = (DWORD)main.slice_size;
  set->set_id = main_packet.set_id;
  int slices = 0;
  for (int i = 0; i < set->input_count; ++i) {
    ParInput &input = set->inputs[i];
    if (!ReadInput(library, folder, name, fold, main_packet.set_id, main.ids + 16 * i,
                   set->slice_size, &input))
      return false;
    input.first_slice = slices;
    slices += (int)input.slices;
    if (slices > kMaxInputSlices) return false;
  }
  set->slice_count = slices;
  return true;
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

// The set's recovery slices, one for each exponent (modulo the order of
// the field's group, past which exponents repeat), lowest first.
bool GatherRecovery(const ParLibrary &library, ParSet *set) {
  set->recovery = static_cast<int *>(Allocate(sizeof(int) * (library.recovery_count + 1)));
  BYTE *taken = static_cast<BYTE *>(Allocate(65535));
  if (!set->recovery || !taken) {
    Free(taken);
    return false;
  }
  // In the order of their exponents, lowest first.
  int *by_exponent = static_cast<int *>(Allocate(sizeof(int) * 65535));
  if (!by_exponent) {
    Free(taken);
    return false;
  }
  for (int i = 0; i < library.recovery_count; ++i) {
    const RecoveryPacket &p = library.recovery[i];
    const DWORD e = p.exponent % 65535;
    if (!SameId(p.set_id, set->set_id) || p.length != kPacketHeaderSize + 4 + set->slice_size ||
        taken[e])
      continue;
    taken[e] = 1;
    by_exponent[e] = i;
  }
  for (DWORD e = 0; e < 65535; ++e)
    if (taken[e]) set->recovery[set->recovery_count++] = by_exponent[e];
  Free(taken);
  Free(by_exponent);
  return true;
}

// Whether the recovery set codes the volume set. It does not when the
// folder holds volumes past those it accounts for: made over NAME.0*, say,
// it leaves out NAME.100 on, and then the set is joined as one without
// recovery files.
bool TrySet(const ParLibrary &library, const char *folder, const char *name, const BYTE *fold,
            const SetListing &listing, const ParPacket &main_packet, const MainBody &main,
            ParSet *set) {
  if (!ReadInputs(library, folder, name, fold, main_packet, main, set) || !CodesTheSet(*set))
    return false;
  bool volumes = false;
  for (int i = 0; i < set->input_count; ++i) volumes = volumes || set->inputs[i].volume >= 0;
  // Where it codes the volumes, the joined file is not what is joined.
  for (int i = 0; i < set->input_count && volumes; ++i) set->inputs[i].whole = false;
  const bool laid = volumes ? LayVolumes(set) : LayWhole(set, listing);
  if (laid && listing.highest > LastNumber(*set)) return false;
  set->found = true;
  set->sound = laid && !listing.odd_zero;
  set->logs = static_cast<DWORD *>(Allocate(sizeof(DWORD) * (set->slice_count + 1)));
  if (!set->logs || !GatherRecovery(library, set)) set->sound = false;
  if (set->logs) InputSliceLogs(set->logs, set->slice_count);
  return true;
}

}  // namespace

void FindParSet(const ParLibrary &library, const char *folder, const char *name,
                const BYTE *fold, const SetListing &listing, ParSet *set) {
  *set = ParSet();
  for (int i = 0; i < library.packet_count; ++i) {
    MainBody main;
    if (!IsSoundMain(library.packets[i], &main)) continue;
    if (TrySet(library, folder, name, fold, listing, library.packets[i], main, set)) return;
    FreeParSet(set);
  }
}

void FreeParSet(ParSet *set) {
  Free(set->inputs);
  Free(set->logs);
  Free(set->recovery);
  *set = ParSet();
}
