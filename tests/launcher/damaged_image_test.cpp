// Damaged copies of the trap tool, one header field changed in each (or
// none, where the trap itself sits on a rule's boundary): the rule aimed
// at must answer as expected on its own and inside the probe, and go: must
// run none of the copy's code unless the probe accepted it, and run a sound
// tool after it. Sound DLLs found on this machine must pass every rule, and
// the checksum's wherever their CheckSum is right or 0.
#include <gtest/gtest.h>
#include <windows.h>
#include <imagehlp.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "launcher/image_checksum.hpp"
#include "launcher/image_rules.hpp"
#include "launcher/tool_probe.hpp"
#include "tests/emuhost/emuhost.hpp"
#include "tests/launcher/fixtures/trap_traces.hpp"

namespace {

// Tests from both sides how the launcher judges a tool's image. Pe opens the bytes of
// trap_tool.dll for editing, and a DamageCase from kDamage joins one edit to the rule it aims at
// and the Outcome expected. LauncherDamagedImage applies the edit, restamps the checksum, asks the
// rule and IsToolImage, and then sends go: through the emulated host. The order matters, as a
// checksum taken before the edit would be stale and hide the rule under test. The second half maps
// DLLs found in folders and runs them through kRules, where a refusal means that a rule is too
// strict.
DWORD RoundUp(DWORD value, DWORD alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The trap tool's bytes with its headers laid open for editing.
class Pe {
 public:
  explicit Pe(std::string bytes) : bytes(std::move(bytes)) {}

  // Finds the headers through the offset stored at 0x3c, afresh at each call. The reference points
  // into bytes, so it must not be kept across a call that replaces them, as LayOutRawData does.
  IMAGE_NT_HEADERS32 &nt() {
    LONG at;
    std::memcpy(&at, bytes.data() + 0x3c, 4);
    return *reinterpret_cast<IMAGE_NT_HEADERS32 *>(&bytes[at]);
  }
  IMAGE_OPTIONAL_HEADER32 &optional() { return nt().OptionalHeader; }
  IMAGE_DATA_DIRECTORY &directory(int index) {
    return optional().DataDirectory[index];
  }
  // A section name fills up to 8 bytes and has no closing null when it uses them all, hence the
  // bounded comparison.
  IMAGE_SECTION_HEADER &section(const char *name) {
    IMAGE_SECTION_HEADER *s = IMAGE_FIRST_SECTION(&nt());
    for (int i = 0; i < nt().FileHeader.NumberOfSections; ++i, ++s)
      if (std::strncmp(reinterpret_cast<char *>(s->Name), name, 8) == 0) return *s;
    ADD_FAILURE() << "no section " << name;
    return *s;
  }
  // The section whose memory holds rva.
  IMAGE_SECTION_HEADER &section_at(DWORD rva) {
    // Goes by the unrounded VirtualSize, so an address in the headers or in the padding behind a
    // section belongs to none.
    IMAGE_SECTION_HEADER *s = IMAGE_FIRST_SECTION(&nt());
    for (int i = 0; i < nt().FileHeader.NumberOfSections; ++i, ++s)
      if (rva >= s->VirtualAddress && rva < s->VirtualAddress + s->Misc.VirtualSize)
        return *s;
    ADD_FAILURE() << "no section holds " << rva;
    return *s;
  }
  // Turns an address in memory into a place in the file. In a section at 0x2000 whose raw data
  // starts at 0x600, rva 0x2010 is byte 0x610. The rva has to lie within the section's raw data,
  // since zero fill has no bytes in the file.
  template <typename T>
  T &at_rva(DWORD rva) {
    IMAGE_SECTION_HEADER &s = section_at(rva);
    return *reinterpret_cast<T *>(&bytes[s.PointerToRawData + rva - s.VirtualAddress]);
  }
  IMAGE_EXPORT_DIRECTORY &exports() {
    return at_rva<IMAGE_EXPORT_DIRECTORY>(directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress);
  }
  // The function slot that the trap's only exported name picks.
  DWORD &far_main() {
    // Takes slot 0 of the function array, which is right only as long as the trap exports a single
    // function.
    return at_rva<DWORD>(exports().AddressOfFunctions);
  }
  IMAGE_SECTION_HEADER &last_section() {
    return IMAGE_FIRST_SECTION(&nt())[nt().FileHeader.NumberOfSections - 1];
  }
  IMAGE_TLS_DIRECTORY32 &tls() {
    return at_rva<IMAGE_TLS_DIRECTORY32>(directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress);
  }
  // The TLS directory holds absolute addresses, so the base comes off before the lookup. The
  // slot's own value is absolute too, and a case that writes one has to go through va().
  DWORD &first_callback() { return at_rva<DWORD>(tls().AddressOfCallBacks - base()); }
  // An RVA as the absolute address that the TLS directory holds.
  DWORD va(DWORD rva) { return base() + rva; }
  // Read from the header at each use, so a case that changes ImageBase changes what va() gives
  // from then on.
  DWORD base() { return optional().ImageBase; }

  // The file laid out again with each section's raw data at a multiple of
  // alignment, as a linker with that FileAlignment would write it.
  void LayOutRawData(DWORD alignment) {
    // Kept from before the change, because the old size says how many header bytes there are to
    // copy at the end.
    const DWORD headers = optional().SizeOfHeaders;
    std::string laid(RoundUp(headers, alignment), '\0');
    for (int i = 0; i < nt().FileHeader.NumberOfSections; ++i) {
      // This edits the header inside the old bytes; the new file receives it when the headers are
      // copied over.
      IMAGE_SECTION_HEADER &s = IMAGE_FIRST_SECTION(&nt())[i];
      // A section without raw data, such as .bss, takes no room in the file and keeps its pointer
      // as it was.
      if (s.SizeOfRawData == 0) continue;
      std::string raw = bytes.substr(s.PointerToRawData, s.SizeOfRawData);
      // laid always ends on a multiple of alignment here, from the rounded headers or from the
      // padding of the section before, so its size is the next aligned pointer.
      s.PointerToRawData = DWORD(laid.size());
      laid += raw;
      laid.resize(RoundUp(DWORD(laid.size()), alignment), '\0');
    }
    optional().FileAlignment = alignment;
    optional().SizeOfHeaders = RoundUp(headers, alignment);
    // Has to come after the edits above, or the new file would carry the old pointers and
    // alignment. Only the old length is copied, and the room up to the rounded size stays zero.
    laid.replace(0, headers, bytes, 0, headers);
    bytes = laid;
  }
  // CheckSum made right for the bytes as they are now, by Windows' own
  // function, as a linker writes it.
  void Restamp() {
    // The sum leaves out the CheckSum field itself, so the old value in it does not matter. Any
    // edit made after this call makes the stamp stale again.
    DWORD stamped = 0, computed = 0;
    ASSERT_TRUE(CheckSumMappedFile(&bytes[0], DWORD(bytes.size()), &stamped, &computed));
    optional().CheckSum = computed;
  }

  std::string bytes;
};

// One past the last address a section takes in memory, before rounding.
DWORD EndOf(const IMAGE_SECTION_HEADER &s) {
  return s.VirtualAddress + s.Misc.VirtualSize;
}

// How much of the directory's section lies from the directory on.
DWORD RoomFor(Pe &pe, int index) {
  // A directory of exactly this size ends with its section, and the cases add 1 to step over the
  // edge. Both ends are unrounded, so the padding up to the next page counts as outside.
  DWORD rva = pe.directory(index).VirtualAddress;
  return EndOf(pe.section_at(rva)) - rva;
}

// The one shape lets the tables hold rules as plain pointers; a rule that needs more than the file
// and its size goes through a wrapper such as FarMainIsCode.
typedef bool (*Rule)(const unsigned char *, unsigned long);

bool FarMainIsCode(const unsigned char *file, unsigned long size) {
  return ExportIsCode(file, size, "FarMain");
}

enum Outcome {
  kRefused,  // the rule and the probe say no; go: runs nothing
  kRuns,     // the rule and the probe say yes; go: runs the tool
  kNotRun,   // the rule and the probe say yes; the code is not fit to run
};

// One row of the table. The damage works on a fresh copy of the trap, so rows do not depend on
// each other or on their order.
struct DamageCase {
  const char *title;
  Rule rule;
  std::function<void(Pe &)> damage;
  Outcome outcome;
  std::vector<std::string> traces = {};  // when it runs, if not all three
};

class LauncherDamagedImage : public testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    // Cleared before and after, so that traces left by one case's tool are not counted for the
    // next.
    ClearTraces();
    ASSERT_TRUE(host.LoadPlugin(emu::BinPath("launcher.dll")));
    // The panel is set up while the folder is still empty; the test writes its DLLs there later.
    host.active = emu::Panel::FromDirectory(dir.path());
    host.passive = host.active;
    // Set after LoadPlugin, so loads lists what go: brings in and not the launcher itself.
    host.on_library_loaded = [this](HMODULE, const char *name) { loads.push_back(name); };
  }
  void TearDown() override { ClearTraces(); }

  emu::TempDir dir;
  emu::Host host;
  // Names of the libraries loaded since SetUp. An empty list shows that a refused tool was not
  // even loaded, which is more than the missing traces can show.
  std::vector<std::string> loads;
};

// A copy damaged on purpose carries the checksum of its damage, so that the
// rule aimed at is the one that refuses it; the checksum's own cases keep
// what they leave.
TEST_P(LauncherDamagedImage, RefusedBeforeAnyOfItRuns) {
  const DamageCase &c = GetParam();
  auto trap = emu::ReadBytes(emu::BinPath("trap_tool.dll"));
  ASSERT_TRUE(trap);
  Pe pe(*trap);
  c.damage(pe);
  // Cases aimed at the checksum are left unstamped, since a new stamp would undo the very damage
  // they test.
  if (c.rule != ChecksumIsRight) pe.Restamp();
  const auto *file = reinterpret_cast<const unsigned char *>(pe.bytes.data());
  const bool accepted = c.outcome != kRefused;
  // Asked apart from the probe: if only the probe were asked, a refusal by some other rule would
  // pass for a refusal by this one.
  EXPECT_EQ(c.rule(file, pe.bytes.size()), accepted) << "the rule itself";
  EXPECT_EQ(IsToolImage(file, pe.bytes.size()), accepted) << "the whole probe";
  // Leaves before the file is written: an entry at the last byte of the code passes the rules, but
  // running it would execute whatever lies there.
  if (c.outcome == kNotRun) return;

  ASSERT_TRUE(emu::WriteBytes(dir / "tool.dll", pe.bytes));
  auto result = host.Command("go:tool.dll");
  ASSERT_TRUE(result.has_value());
  // The command returns the same handle for a refused tool as for one that ran, so only loads and
  // the traces tell the two apart.
  EXPECT_EQ(*result, INVALID_HANDLE_VALUE);
  if (c.outcome == kRefused) {
    EXPECT_TRUE(loads.empty()) << "loaded";
    EXPECT_TRUE(Traces().empty()) << "some of its code ran";
    // An undamaged copy under another name must still run, which shows that the refusal left the
    // launcher usable.
    ASSERT_TRUE(emu::WriteBytes(dir / "sound.dll", *trap));
    host.Command("go:sound.dll");
    // One load in total, as the refused tool added none.
    EXPECT_EQ(loads.size(), 1u) << "the host runs no tool after the refusal";
    EXPECT_EQ(Traces().size(), std::size(kTraces));
    return;
  }
  EXPECT_EQ(loads.size(), 1u);
  std::vector<std::string> expected(std::begin(kTraces), std::end(kTraces));
  // Compares the contents and order of the traces, not just their number. An empty list in the
  // case stands for the full set, so a case cannot use it to say that no trace is expected.
  EXPECT_EQ(Traces(), c.traces.empty() ? expected : c.traces);
}

// Many cases come in pairs around a limit, one ending exactly on it and accepted, one a byte or a
// slot further and refused. A limit moved by one in a rule therefore fails one of the two.
const DamageCase kDamage[] = {
    // FileAlignment and SectionAlignment
    {"FileAlignmentNotAPowerOfTwo", AlignmentsAreSound,
     [](Pe &pe) { pe.optional().FileAlignment = 0x300; }, kRefused},
    {"FileAlignmentZero", AlignmentsAreSound,
     [](Pe &pe) { pe.optional().FileAlignment = 0; }, kRefused},
    {"SectionAlignmentNotAPowerOfTwo", AlignmentsAreSound,
     [](Pe &pe) { pe.optional().SectionAlignment = 0x1800; }, kRefused},
    {"FileAlignmentAboveSectionAlignment", AlignmentsAreSound,
     [](Pe &pe) { pe.optional().FileAlignment = 0x2000; }, kRefused},
    {"FileAlignmentEqualToSectionAlignment", AlignmentsAreSound,
     [](Pe &pe) { pe.LayOutRawData(pe.optional().SectionAlignment); }, kRuns},

    // Section addresses and sizes
    {"SectionAtAddressZero", SectionsAreLaidOut,
     [](Pe &pe) { pe.section(".data").VirtualAddress = 0; }, kRefused},
    {"SectionNotAligned", SectionsAreLaidOut,
     [](Pe &pe) { pe.section(".data").VirtualAddress += 0x200; }, kRefused},
    {"SectionStartsInsideThePrevious", SectionsAreLaidOut,
     [](Pe &pe) { pe.section(".data").VirtualAddress = pe.section(".text").VirtualAddress; },
     kRefused},
    {"SectionEndsAtTheNext", SectionsAreLaidOut,
     [](Pe &pe) {
       // Stretches .text until it touches .data. With the two at 0x1000 and 0x2000 the size
       // becomes 0x1000 and the end 0x2000, which is the first address not used.
       pe.section(".text").Misc.VirtualSize =
           pe.section(".data").VirtualAddress - pe.section(".text").VirtualAddress;
     },
     kRuns},
    {"SectionOneBytePastTheNext", SectionsAreLaidOut,
     [](Pe &pe) {
       // The extra byte makes the two sections share an address.
       pe.section(".text").Misc.VirtualSize =
           pe.section(".data").VirtualAddress - pe.section(".text").VirtualAddress + 1;
     },
     kRefused},
    {"SectionWithoutVirtualSizeTakesItsRawSize", SectionsAreLaidOut,
     [](Pe &pe) { pe.section(".data").Misc.VirtualSize = 0; }, kRuns},
    {"SectionHugeVirtualSize", SectionsAreLaidOut,
     [](Pe &pe) { pe.section(".edata").Misc.VirtualSize = 0xffffffff; }, kRefused},
    {"HeadersEndAtTheFirstSection", SectionsAreLaidOut,
     [](Pe &pe) { pe.optional().SizeOfHeaders = pe.section(".text").VirtualAddress; },
     kRuns},
    {"HeadersOneBytePastTheFirstSection", SectionsAreLaidOut,
     [](Pe &pe) { pe.optional().SizeOfHeaders = pe.section(".text").VirtualAddress + 1; },
     kRefused},
    {"LastSectionEndsAtTheImageSize", SectionsAreLaidOut,
     [](Pe &pe) {
       // SizeOfImage counts from the image's start, so the section's own address comes off to get
       // the size that just fills it.
       pe.last_section().Misc.VirtualSize =
           pe.optional().SizeOfImage - pe.last_section().VirtualAddress;
     },
     kRuns},
    {"LastSectionOneBytePastTheImageSize", SectionsAreLaidOut,
     [](Pe &pe) {
       pe.last_section().Misc.VirtualSize =
           pe.optional().SizeOfImage - pe.last_section().VirtualAddress + 1;
     },
     kRefused},
    {"ImageSizeShort", SectionsAreLaidOut,
     [](Pe &pe) { pe.optional().SizeOfImage -= pe.optional().SectionAlignment; }, kRefused},
    {"ImageSizeNotRoundedUp", SectionsAreLaidOut,
     [](Pe &pe) { pe.optional().SizeOfImage -= 0x10; }, kRuns},

    // Raw data
    {"RawDataEndsAtTheFileEnd", RawDataLiesInFile,
     [](Pe &pe) {
       // Changes nothing, but asserts that the trap already ends on the limit. The two cases after
       // this one rely on that when they add a single byte.
       EXPECT_EQ(pe.last_section().PointerToRawData + pe.last_section().SizeOfRawData,
                 pe.bytes.size());
     },
     kRuns},
    {"RawDataOneBytePastTheFileEnd", RawDataLiesInFile,
     [](Pe &pe) { pe.last_section().SizeOfRawData += 1; }, kRefused},
    {"RawPointerOneBytePastTheFileEnd", RawDataLiesInFile,
     [](Pe &pe) { pe.last_section().PointerToRawData += 1; }, kRefused},
    {"RawPointerHuge", RawDataLiesInFile,
     [](Pe &pe) { pe.section(".text").PointerToRawData = 0xfffffe00; }, kRefused},

    // Raw data where the loader reads it
    {"EmptySectionWithARawPointer", RawPointersAreAligned,
     [](Pe &pe) { pe.section(".bss").PointerToRawData = pe.section(".data").PointerToRawData; },
     kRefused},
    {"EmptySectionWithAnUnalignedRawPointer", RawPointersAreAligned,
     [](Pe &pe) { pe.section(".bss").PointerToRawData = 0x12c; }, kRefused},
    {"EmptySectionWithARawPointerPastTheFile", RawPointersAreAligned,
     [](Pe &pe) { pe.section(".bss").PointerToRawData = 0xfffffe00; }, kRefused},
    {"RawPointerNotAligned", RawPointersAreAligned,
     [](Pe &pe) { pe.last_section().PointerToRawData -= 0x10; }, kRefused},
    {"FileAlignmentAboveTheRawPointers", RawPointersAreAligned,
     [](Pe &pe) { pe.optional().FileAlignment = 0x400; }, kRefused},
    {"FileAlignmentBelowTheRawPointers", RawPointersAreAligned,
     [](Pe &pe) { pe.optional().FileAlignment = 0x100; }, kRuns},

    // The export directory and its arrays
    {"ExportDirectoryHuge", ExportsLieInOneSection,
     [](Pe &pe) { pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT).Size = 0xffffffff; }, kRefused},
    {"ExportDirectoryOneBytePastItsSection", ExportsLieInOneSection,
     [](Pe &pe) {
       pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT).Size =
           RoomFor(pe, IMAGE_DIRECTORY_ENTRY_EXPORT) + 1;
     },
     kRefused},
    {"ExportDirectoryEndsAtItsSection", ExportsLieInOneSection,
     [](Pe &pe) {
       // No damage either: the directory already reaches the end of its section, which makes this
       // the accepted partner of the case above.
       EXPECT_EQ(pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT).Size,
                 RoomFor(pe, IMAGE_DIRECTORY_ENTRY_EXPORT));
     },
     kRuns},
    {"FunctionArrayEndsAtItsSection", ExportsLieInOneSection,
     [](Pe &pe) {
       // A slot takes 4 bytes and the division rounds down, so the array is the longest that fits.
       // With 90 bytes left that is 22 slots, or 88 bytes.
       pe.exports().NumberOfFunctions = (EndOf(pe.section(".edata")) -
                                         pe.exports().AddressOfFunctions) / 4;
     },
     kRuns},
    {"FunctionArrayPastItsSection", ExportsLieInOneSection,
     [](Pe &pe) {
       // One slot more than fits: in the example of 90 bytes, 23 slots would need 92.
       pe.exports().NumberOfFunctions = (EndOf(pe.section(".edata")) -
                                         pe.exports().AddressOfFunctions) / 4 + 1;
     },
     kRefused},
    {"NameArrayInAnotherSection", ExportsLieInOneSection,
     [](Pe &pe) { pe.exports().AddressOfNames = EndOf(pe.section(".edata")) - 2; }, kRefused},
    {"OrdinalArrayOutsideEverySection", ExportsLieInOneSection,
     [](Pe &pe) { pe.exports().AddressOfNameOrdinals = 0x7fff0000; }, kRefused},

    // The directories the loader reads
    {"ImportDirectoryOutsideEverySection", DirectoriesLieInOneSection,
     [](Pe &pe) { pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress = 0x7fff0000; },
     kRefused},
    {"ImportDirectoryEndsAtItsSection", DirectoriesLieInOneSection,
     [](Pe &pe) {
       EXPECT_EQ(pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).Size,
                 RoomFor(pe, IMAGE_DIRECTORY_ENTRY_IMPORT));
     },
     kRuns},
    {"ImportDirectoryOneBytePastItsSection", DirectoriesLieInOneSection,
     [](Pe &pe) {
       pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).Size =
           RoomFor(pe, IMAGE_DIRECTORY_ENTRY_IMPORT) + 1;
     },
     kRefused},
    {"RelocationsOneBytePastTheirSection", DirectoriesLieInOneSection,
     [](Pe &pe) {
       pe.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size =
           RoomFor(pe, IMAGE_DIRECTORY_ENTRY_BASERELOC) + 1;
     },
     kRefused},
    {"RelocationsInTheHeaders", DirectoriesLieInOneSection,
     [](Pe &pe) { pe.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).VirtualAddress = 0x100; },
     kRefused},
    {"TlsDirectoryInTheHeaders", DirectoriesLieInOneSection,
     [](Pe &pe) { pe.directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress = 0x100; }, kRefused},
    {"TlsDirectoryAcrossTwoSections", DirectoriesLieInOneSection,
     [](Pe &pe) {
       // The 32-bit TLS directory takes 24 bytes, so with 8 of them before the end of .rdata the
       // other 16 fall outside it.
       pe.directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress = EndOf(pe.section(".rdata")) - 8;
     },
     kRefused},
    {"LoadConfigurationOutsideEverySection", DirectoriesLieInOneSection,
     [](Pe &pe) { pe.directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG) = {0x7fff0000, 0x40}; },
     kRefused},
    {"DelayImportsOutsideEverySection", DirectoriesLieInOneSection,
     [](Pe &pe) {
       // SizeOfImage is the first address past the image, so no section can hold even the first
       // byte.
       pe.directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT) = {pe.optional().SizeOfImage, 0x20};
     },
     kRefused},
    {"BoundImportsInTheHeadersAreNotRead", DirectoriesLieInOneSection,
     [](Pe &pe) { pe.directory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT) = {0x300, 0x20}; }, kRuns},

    // ImageBase and the addresses of the TLS directory
    {"ImageBaseOffTheGrid", ImageBaseIsAligned,
     [](Pe &pe) { pe.optional().ImageBase += 0x1000; }, kRefused},
    {"ImageBaseFarAway", TlsAddressesLieInImage,
     [](Pe &pe) { pe.optional().ImageBase = 0xcc9c0000; }, kRefused},
    {"ImageBaseOneBlockHigher", TlsAddressesLieInImage,
     [](Pe &pe) { pe.optional().ImageBase += 0x10000; }, kRefused},
    {"ImageBaseOneBlockLower", TlsAddressesLieInImage,
     [](Pe &pe) { pe.optional().ImageBase -= 0x10000; }, kRefused},
    {"TemplateInOneSection", TlsAddressesLieInImage,
     [](Pe &pe) {
       IMAGE_SECTION_HEADER &rdata = pe.section(".rdata");
       pe.tls().StartAddressOfRawData = pe.va(rdata.VirtualAddress);
       // The end address is one past the last byte, so a template that fills .rdata completely may
       // name the section's end.
       pe.tls().EndAddressOfRawData = pe.va(EndOf(rdata));
     },
     kRuns},
    {"TemplateOneBytePastItsSection", TlsAddressesLieInImage,
     [](Pe &pe) {
       IMAGE_SECTION_HEADER &rdata = pe.section(".rdata");
       pe.tls().StartAddressOfRawData = pe.va(rdata.VirtualAddress);
       // Start and end now differ by one byte more than the section has.
       pe.tls().EndAddressOfRawData = pe.va(EndOf(rdata)) + 1;
     },
     kRefused},
    {"TemplateEndsBeforeItsStart", TlsAddressesLieInImage,
     [](Pe &pe) {
       DWORD rdata = pe.section(".rdata").VirtualAddress;
       // The end lies 0x10 below the start; as an unsigned length that would be 0xfffffff0 and not
       // a negative number, so the order needs a check of its own.
       pe.tls().StartAddressOfRawData = pe.va(rdata) + 0x10;
       pe.tls().EndAddressOfRawData = pe.va(rdata);
     },
     kRefused},
    {"TemplateOutsideTheImage", TlsAddressesLieInImage,
     [](Pe &pe) {
       pe.tls().StartAddressOfRawData = pe.va(pe.optional().SizeOfImage);
       // Four bytes long and in the right order, so only the place of the template is wrong.
       pe.tls().EndAddressOfRawData = pe.tls().StartAddressOfRawData + 4;
     },
     kRefused},
    {"IndexSlotEndsAtItsSection", TlsAddressesLieInImage,
     [](Pe &pe) { EXPECT_EQ(pe.tls().AddressOfIndex + 4, pe.va(EndOf(pe.section(".bss")))); },
     kRuns},
    {"IndexSlotAcrossTheEndOfItsSection", TlsAddressesLieInImage,
     [](Pe &pe) { pe.tls().AddressOfIndex += 2; }, kRefused},
    {"IndexSlotInReadOnlyData", TlsAddressesLieInImage,
     [](Pe &pe) { pe.tls().AddressOfIndex = pe.va(pe.section(".rdata").VirtualAddress); },
     kRefused},
    {"IndexSlotAtZero", TlsAddressesLieInImage,
     [](Pe &pe) { pe.tls().AddressOfIndex = 0; }, kRefused},
    {"NoCallbacks", TlsAddressesLieInImage,
     [](Pe &pe) { pe.tls().AddressOfCallBacks = 0; }, kRuns,
     {"GO_TRAP_DLLMAIN", "GO_TRAP_FARMAIN"}},
    {"CallbacksEndInZeroFill", TlsAddressesLieInImage,
     [](Pe &pe) {
       // The slot that ended the list is overwritten with a second callback, and the raw data is
       // then cut off just before it. The loader fills the rest of the section with zeros, so in
       // memory the list still ends. A rule that read on in the file would miss that zero.
       IMAGE_SECTION_HEADER &data = pe.section(".data");
       (&pe.first_callback())[1] = pe.first_callback();  // in the file, not in memory
       // The offset of the list within .data plus 4 keeps exactly the first callback.
       // AddressOfCallBacks is absolute, so the section's start is made absolute as well.
       data.SizeOfRawData = pe.tls().AddressOfCallBacks - pe.va(data.VirtualAddress) + 4;
     },
     kRuns},
    {"CallbacksWithoutTheirZero", TlsAddressesLieInImage,
     [](Pe &pe) { (&pe.first_callback())[1] = pe.first_callback(); }, kRefused},
    {"CallbacksAsAnRva", TlsAddressesLieInImage,
     [](Pe &pe) { pe.tls().AddressOfCallBacks -= pe.base(); }, kRefused},
    {"CallbacksOutsideTheImage", TlsAddressesLieInImage,
     [](Pe &pe) { pe.tls().AddressOfCallBacks = pe.va(pe.optional().SizeOfImage); }, kRefused},
    {"CallbackInData", TlsAddressesLieInImage,
     [](Pe &pe) { pe.first_callback() = pe.va(pe.section(".data").VirtualAddress); }, kRefused},
    {"CallbackOutsideTheImage", TlsAddressesLieInImage,
     [](Pe &pe) { pe.first_callback() = 0x7fff0000; }, kRefused},
    {"CallbackAtTheLastByteOfCode", TlsAddressesLieInImage,
     [](Pe &pe) { pe.first_callback() = pe.va(EndOf(pe.section(".text"))) - 1; }, kNotRun},
    {"CallbackJustPastTheCode", TlsAddressesLieInImage,
     [](Pe &pe) { pe.first_callback() = pe.va(EndOf(pe.section(".text"))); }, kRefused},

    // The entry point
    {"EntryPointZero", EntryPointIsCode,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint = 0; }, kRuns,
     {"GO_TRAP_TLS", "GO_TRAP_FARMAIN"}},
    {"EntryPointOutsideEverySection", EntryPointIsCode,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint = 0x7fff0000; }, kRefused},
    {"EntryPointInTheHeaders", EntryPointIsCode,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint = 0x100; }, kRefused},
    {"EntryPointInData", EntryPointIsCode,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint = pe.section(".data").VirtualAddress; },
     kRefused},
    {"EntryPointAtTheLastByteOfCode", EntryPointIsCode,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint = EndOf(pe.section(".text")) - 1; },
     kNotRun},
    {"EntryPointJustPastTheCode", EntryPointIsCode,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint = EndOf(pe.section(".text")); }, kRefused},
    {"EntryPointPastTheRawData", EntryPointIsCode,
     [](Pe &pe) {
       // The raw data now ends where the entry point begins. The address still lies within the
       // section's memory, but it would hold zero fill and not code from the file.
       IMAGE_SECTION_HEADER &text = pe.section(".text");
       text.SizeOfRawData = pe.optional().AddressOfEntryPoint - text.VirtualAddress;
     },
     kRefused},

    // The FarMain export
    {"FarMainOutsideEverySection", FarMainIsCode,
     [](Pe &pe) { pe.far_main() = 0x7fff0000; }, kRefused},
    {"FarMainInData", FarMainIsCode,
     [](Pe &pe) { pe.far_main() = pe.section(".data").VirtualAddress; }, kRefused},
    {"FarMainInTheHeaders", FarMainIsCode, [](Pe &pe) { pe.far_main() = 0x100; }, kRefused},
    {"FarMainForwarded", FarMainIsCode,
     [](Pe &pe) {
       pe.section(".edata").Characteristics |= IMAGE_SCN_MEM_EXECUTE;  // only the forward is wrong
       // An exported address inside the export directory is not code but the place of a string
       // naming another DLL's function. The section was made executable above so that its flags
       // cannot be the reason for the refusal.
       pe.far_main() = pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress;
     },
     kRefused},
    {"FarMainAtTheLastByteOfCode", FarMainIsCode,
     [](Pe &pe) { pe.far_main() = EndOf(pe.section(".text")) - 1; }, kNotRun},
    {"FarMainJustPastTheCode", FarMainIsCode,
     [](Pe &pe) { pe.far_main() = EndOf(pe.section(".text")); }, kRefused},
    {"CodeCutToAFewBytes", FarMainIsCode,
     [](Pe &pe) {
       // The code now ends exactly where FarMain starts, which leaves the function just outside
       // its section.
       pe.section(".text").Misc.VirtualSize = pe.far_main() - pe.section(".text").VirtualAddress;
     },
     kRefused},
    {"CodeNotExecutable", FarMainIsCode,
     [](Pe &pe) { pe.section(".text").Characteristics &= ~DWORD(IMAGE_SCN_MEM_EXECUTE); },
     kRefused},

    // The checksum, left as the damage leaves it
    {"CheckSumAsLinked", ChecksumIsRight, [](Pe &pe) { EXPECT_NE(pe.optional().CheckSum, 0u); },
     kRuns},
    {"CheckSumOneOff", ChecksumIsRight, [](Pe &pe) { pe.optional().CheckSum += 1; }, kRefused},
    {"EntryPointMovedInsideTheCode", ChecksumIsRight,
     [](Pe &pe) { pe.optional().AddressOfEntryPoint += 1; }, kRefused},
    {"CodeByteChanged", ChecksumIsRight,
     [](Pe &pe) { pe.at_rva<unsigned char>(pe.optional().AddressOfEntryPoint + 1) ^= 0x40; },
     kRefused},
    {"LastByteOfTheFileChanged", ChecksumIsRight, [](Pe &pe) { pe.bytes.back() ^= 1; },
     kRefused},
    {"CheckSumZeroIsNotChecked", ChecksumIsRight,
     [](Pe &pe) {
       // Zero is how a file says that it carries no checksum, so there is nothing to compare and
       // the changed byte below goes unnoticed.
       pe.optional().CheckSum = 0;
       pe.bytes[0x50] ^= 1;  // in the DOS stub's text, which nothing runs here
     },
     kRuns},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherDamagedImage, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase> &info) {
                           // The title becomes part of the test's name, so it has to be unique in
                           // the table and made of letters, digits and underscores only.
                           return std::string(info.param.title);
                         });

// ---- sound DLLs ---------------------------------------------------------

struct RuleName {
  Rule rule;
  const char *name;
};
// The rules a sound DLL must pass whether or not it is a tool. The checksum's is asked separately,
// as a sound DLL may carry a stale sum, and FarMain's is left out because an ordinary DLL has no
// such export.
const RuleName kRules[] = {
    {AlignmentsAreSound, "alignments"},
    {SectionsAreLaidOut, "sections"},
    {RawDataLiesInFile, "raw data"},
    {RawPointersAreAligned, "raw pointers"},
    {ImageBaseIsAligned, "image base"},
    {ExportsLieInOneSection, "exports"},
    {DirectoriesLieInOneSection, "directories"},
    {TlsAddressesLieInImage, "TLS"},
    {EntryPointIsCode, "entry point"},
};

// A file read through a mapping, so that only the pages read are read.
class MappedFile {
 public:
  // A failure at any step leaves view_ null, so a caller learns of it from bytes() and not from
  // size(), which may be set all the same.
  explicit MappedFile(const std::string &path) {
    file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        0, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    size_ = GetFileSize(file_, nullptr);
    // Windows cannot map an empty file, and INVALID_FILE_SIZE is how GetFileSize reports an error.
    if (size_ == 0 || size_ == INVALID_FILE_SIZE) return;
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
  }
  // Undoes the steps in reverse and only as far as they got.
  ~MappedFile() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  const unsigned char *bytes() const { return static_cast<const unsigned char *>(view_); }
  DWORD size() const { return size_; }

 private:
  // CreateFileA reports failure with this value and CreateFileMappingA with null, so the two
  // handles start out differently and are tested differently.
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void *view_ = nullptr;
  DWORD size_ = 0;
};

// The 32-bit x86 DLL's headers, or null for any other file.
const IMAGE_NT_HEADERS32 *DllHeaders(const MappedFile &f) {
  const unsigned char *bytes = f.bytes();
  // The size is checked before the offset is read: the four bytes at 0x3c end at 0x40.
  if (!bytes || f.size() <= 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return nullptr;
  LONG at;
  std::memcpy(&at, bytes + 0x3c, 4);
  // Negative offsets go first, as the cast would turn them into large numbers. A positive LONG
  // plus the size of the headers cannot wrap in 32 bits, so the comparison holds for any offset in
  // the file.
  if (at <= 0 || DWORD(at) + sizeof(IMAGE_NT_HEADERS32) > f.size()) return nullptr;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(bytes + at);
  bool dll = nt->Signature == IMAGE_NT_SIGNATURE &&
             nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386 &&
             (nt->FileHeader.Characteristics & IMAGE_FILE_DLL) &&
             nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  // The pointer leads into the mapping and is good only while the MappedFile lives.
  return dll ? nt : nullptr;
}

// Collects names and does not stop at the first failure; an empty list means that the DLL passed.
std::vector<std::string> BrokenRules(const MappedFile &f) {
  std::vector<std::string> broken;
  for (const RuleName &r : kRules)
    if (!r.rule(f.bytes(), f.size())) broken.push_back(r.name);
  return broken;
}

// Whether the checksum rule refuses the DLL, asserting that it does so
// exactly when Windows' own function finds CheckSum set and wrong, and
// that both compute the same sum.
bool RefusedForItsChecksum(const MappedFile &f, const IMAGE_NT_HEADERS32 *nt,
                           const std::string &path) {
  DWORD stamped = 0, computed = 0;
  // The function takes a plain pointer but only reads, which matters because the view is mapped
  // read-only and a write would fault.
  EXPECT_TRUE(CheckSumMappedFile(const_cast<unsigned char *>(f.bytes()), f.size(), &stamped,
                                 &computed))
      << path;
  const auto field = reinterpret_cast<const unsigned char *>(&nt->OptionalHeader.CheckSum);
  // The sum needs the offset of the CheckSum field, whose own bytes must not count towards it.
  EXPECT_EQ(ImageChecksum(f.bytes(), f.size(), field - f.bytes()), computed) << path;
  // A zero field counts as not stamped and is therefore not stale, whatever the computed sum is.
  const bool stale = stamped != 0 && stamped != computed;
  EXPECT_EQ(ChecksumIsRight(f.bytes(), f.size()), !stale) << path;
  return stale;
}

bool EndsWithDll(const std::string &name) {
  // Ignores case, so KERNEL32.DLL counts; the size check also keeps the subtraction from going
  // below zero for short names.
  return name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".dll") == 0;
}

void AddDlls(const std::string &dir, bool below, std::vector<std::string> *files) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  // A folder that cannot be opened leaves the list as it was, which lets the caller name folders
  // that may not exist.
  if (find == INVALID_HANDLE_VALUE) return;
  // FindFirstFileA has already delivered the first entry, so the test for more comes at the end.
  do {
    std::string name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (EndsWithDll(name)) files->push_back(dir + "\\" + name);
    } else if (below && name != "." && name != "..") {
      // Going into "." or ".." would lead back here or upwards without end, hence the check before
      // the call.
      AddDlls(dir + "\\" + name, below, files);
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

struct DllFolder {
  std::string path;
  bool below;  // the folders inside it too
};

// The folders of DLLs that others built: the system's, and those of the
// cross compiler's run time and of Wine that the build found on this
// machine, as Wine paths; a folder that is not there adds nothing.
std::vector<DllFolder> ForeignFolders() {
  char system[MAX_PATH];
  EXPECT_TRUE(GetSystemDirectoryA(system, MAX_PATH));
  // The include is expanded inside the braces, so that file has to hold DllFolder initializers
  // separated by commas and nothing else.
  std::vector<DllFolder> folders = {
      {system, false},
#include "sound_dll_folders.inc"
  };
  return folders;
}

// Every i386 DLL of the build and of the folders above passes every rule
// but the checksum's: a rule that refuses any of them is stricter than the
// loader. The checksum's refuses those whose CheckSum is set and stale,
// which none that is a tool may be.
TEST(LauncherSoundImages, PassEveryRule) {
  std::vector<DllFolder> folders = ForeignFolders();
  // The build's own DLLs go first, without the folders below them.
  folders.insert(folders.begin(), {emu::BinDir(), false});
  int dlls = 0, stale = 0;
  for (const DllFolder &folder : folders) {
    std::vector<std::string> paths;
    AddDlls(folder.path, folder.below, &paths);
    int here = 0, stale_here = 0;
    for (const std::string &path : paths) {
      MappedFile f(path);
      const IMAGE_NT_HEADERS32 *nt = DllHeaders(f);
      // Files that are not 32-bit x86 DLLs, or could not be mapped, are passed over and not
      // counted.
      if (!nt) continue;
      ++here;
      std::vector<std::string> broken = BrokenRules(f);
      // The message is built only when the check fails, so broken[0] is not reached while the list
      // is empty.
      EXPECT_TRUE(broken.empty()) << path << " breaks the rule on " << broken[0];
      if (!RefusedForItsChecksum(f, nt, path)) continue;
      ++stale_here;
      // Reached only for a stale checksum. If such a DLL exported FarMain as code, the checksum
      // rule would be turning away a real tool.
      EXPECT_FALSE(ExportIsCode(f.bytes(), f.size(), "FarMain")) << path << " is a tool";
    }
    std::printf("%s: %d DLLs, %d of them refused for a stale CheckSum\n", folder.path.c_str(),
                here, stale_here);
    dlls += here;
    stale += stale_here;
  }
  // With no folders found the loops above would check nothing and still pass, so a minimum count
  // guards against an empty run.
  EXPECT_GT(dlls, 100) << "too few DLLs found to tell";
  std::printf("%d DLLs pass every rule but the checksum's, %d refused by it\n", dlls, stale);
}

TEST(LauncherSoundImages, OwnToolsAreTools) {
  for (const char *name : {"cut.dll", "fill.dll", "tool_recorder.dll", "trap_tool.dll"}) {
    auto bytes = emu::ReadBytes(emu::BinPath(name));
    ASSERT_TRUE(bytes) << name;
    // Asks the whole probe, including the checksum and FarMain, about the tools as the build left
    // them, with no restamping.
    EXPECT_TRUE(IsToolImage(reinterpret_cast<const unsigned char *>(bytes->data()),
                            bytes->size()))
        << name;
  }
}

}  // namespace
