#include "launcher/tool_probe.hpp"

#include "host/tool.hpp"
#include "launcher/image_rules.hpp"

// The rules read the headers again each; they are a few hundred bytes.
// The checksum, which reads the whole file, comes last.
bool IsToolImage(const unsigned char *file, unsigned long size) {
  return AlignmentsAreSound(file, size) && SectionsAreLaidOut(file, size) &&
         RawDataLiesInFile(file, size) && RawPointersAreAligned(file, size) &&
         ImageBaseIsAligned(file, size) &&
         ExportsLieInOneSection(file, size) &&
         DirectoriesLieInOneSection(file, size) &&
         TlsAddressesLieInImage(file, size) && EntryPointIsCode(file, size) &&
         ExportIsCode(file, size, TOOL_ENTRY_NAME) &&
         ChecksumIsRight(file, size);
}
