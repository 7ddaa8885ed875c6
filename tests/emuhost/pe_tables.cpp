// Import and export tables: read from a DLL file on disk (to check what a
// build produced) and patched in a loaded module (to watch or fail the
// calls a DLL makes).
#include <cstring>

#include "tests/emuhost/emuhost.hpp"

namespace emu {
namespace {

// Reads import and export names from a DLL file on disk, and swaps a single import slot in a DLL
// already mapped into the process. ImportedNames and ExportedNames go through PeFile, which holds
// the whole file and turns RVAs into checked file positions; PatchImport needs no such
// translation, since in a mapped image the base plus an RVA is an address. The 32-bit structures
// are used throughout, so a thunk is four bytes. A file that PeFile rejects yields one "<not a PE
// file>" entry instead of an empty list.
bool SameNoCase(const char *a, const char *b) { return lstrcmpiA(a, b) == 0; }

// A PE file read whole, with RVAs translated through its section table.
class PeFile {
 public:
  // Each early return leaves nt_ null, so callers must check ok() before using dir or At, which
  // dereference it.
  explicit PeFile(const std::string &path) {
    auto bytes = ReadBytes(path);
    if (!bytes || bytes->size() < sizeof(IMAGE_DOS_HEADER)) return;
    data_ = *bytes;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(data_.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    size_t nt_at = static_cast<size_t>(dos->e_lfanew);
    if (nt_at + sizeof(IMAGE_NT_HEADERS32) > data_.size()) return;
    nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(data_.data() + nt_at);
    if (nt_->Signature != IMAGE_NT_SIGNATURE) nt_ = nullptr;
  }
  bool ok() const { return nt_ != nullptr; }
  const IMAGE_DATA_DIRECTORY &dir(int i) const {
    return nt_->OptionalHeader.DataDirectory[i];
  }
  // Pointer into the file for an RVA, or null when it lies outside.
  const char *At(DWORD rva, size_t need = 1) const {
    auto section = IMAGE_FIRST_SECTION(nt_);
    for (int i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section) {
      // Either size can be the larger: raw data is padded in the file, while zero-filled data
      // takes space only in memory.
      DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
      if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
        // For a section at RVA 0x2000 stored at file offset 0x600, RVA 0x2010 becomes 0x610.
        size_t off = rva - section->VirtualAddress + section->PointerToRawData;
        // The whole structure has to fit, hence need. Names are checked for their first byte only;
        // the string's own terminator stops one that would run past the end of the file.
        if (off + need > data_.size()) return nullptr;
        return data_.data() + off;
      }
    }
    return nullptr;
  }

 private:
  std::string data_;
  // Points into data_, so a copied PeFile would still refer to the buffer of the first.
  const IMAGE_NT_HEADERS32 *nt_ = nullptr;
};

}  // namespace

std::vector<std::string> ImportedNames(const std::string &path) {
  std::vector<std::string> names;
  PeFile pe(path);
  if (!pe.ok()) return {"<not a PE file>"};
  const IMAGE_DATA_DIRECTORY &imports = pe.dir(IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (!imports.VirtualAddress) return names;
  // The table has no count: it ends at a descriptor whose Name is zero, or where At finds no more
  // file.
  for (DWORD at = imports.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    auto desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(pe.At(at, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    if (!desc || !desc->Name) break;
    const char *dll = pe.At(desc->Name);
    // Some linkers leave OriginalFirstThunk zero; in the file, FirstThunk then holds the same name
    // references.
    DWORD thunks = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
    for (DWORD t = thunks;; t += 4) {
      auto thunk = reinterpret_cast<const DWORD *>(pe.At(t, 4));
      if (!thunk || !*thunk) break;
      std::string entry = std::string(dll ? dll : "?") + "!";
      // The top bit marks an import by number: 0x80000011 is listed as "#17".
      if (*thunk & IMAGE_ORDINAL_FLAG32) {
        entry += "#" + std::to_string(*thunk & 0xffff);
      } else {
        // Skips the two-byte hint stored before the name.
        const char *name = pe.At(*thunk + 2);
        entry += name ? name : "?";
      }
      names.push_back(entry);
    }
  }
  return names;
}

std::vector<std::string> ExportedNames(const std::string &path) {
  std::vector<std::string> names;
  PeFile pe(path);
  if (!pe.ok()) return {"<not a PE file>"};
  const IMAGE_DATA_DIRECTORY &exports = pe.dir(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!exports.VirtualAddress) return names;
  auto dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(pe.At(exports.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY)));
  if (!dir) return names;
  for (DWORD i = 0; i < dir->NumberOfNames; ++i) {
    auto rva = reinterpret_cast<const DWORD *>(pe.At(dir->AddressOfNames + 4 * i, 4));
    const char *name = rva ? pe.At(*rva) : nullptr;
    names.push_back(name ? name : "?");
  }
  // Functions exported by ordinal alone have no name entry: 10 functions with 8 names add "<2
  // unnamed>".
  if (dir->NumberOfFunctions > dir->NumberOfNames)
    names.push_back("<" + std::to_string(dir->NumberOfFunctions - dir->NumberOfNames) + " unnamed>");
  return names;
}

void *PatchImport(HMODULE module, const char *dll, const char *function,
                  void *replacement) {
  auto base = reinterpret_cast<BYTE *>(module);
  auto dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
  auto nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return nullptr;
  for (auto desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
       desc->Name; ++desc) {
    if (!SameNoCase(reinterpret_cast<const char *>(base + desc->Name), dll)) continue;
    // Loading overwrites the FirstThunk slots with addresses, so names are read from the parallel
    // OriginalFirstThunk array; index i means the same function in both.
    auto names = reinterpret_cast<DWORD *>(base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
    auto slots = reinterpret_cast<void **>(base + desc->FirstThunk);
    for (int i = 0; names[i]; ++i) {
      // An ordinal entry holds no RVA, so following it as a name would read a wild address.
      if (names[i] & IMAGE_ORDINAL_FLAG32) continue;
      auto by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names[i]);
      if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), function) != 0) continue;
      DWORD old_protect;
      // Import slots may lie in read-only pages, where a plain write would fault.
      VirtualProtect(&slots[i], sizeof(void *), PAGE_READWRITE, &old_protect);
      void *old = slots[i];
      slots[i] = replacement;
      // The last argument must be a valid pointer or the call fails, so old_protect is reused to
      // receive the value no longer needed.
      VirtualProtect(&slots[i], sizeof(void *), old_protect, &old_protect);
      return old;
    }
  }
  return nullptr;
}

}  // namespace emu
