#include "launcher/tool_probe.hpp"

#include "host/tool.hpp"
#include "launcher/image_rules.hpp"

// The rules read the headers again each; they are a few hundred bytes.
bool IsToolImage(const unsigned char *file, unsigned long size) {
  return AlignmentsAreSound(file, size) && SectionsAreLaidOut(file, size) &&
         RawDataLiesInFile(file, size) && ExportsLieInOneSection(file, size) &&
         DirectoriesLieInOneSection(file, size) &&
         EntryPointIsCode(file, size) &&
         ExportIsCode(file, size, TOOL_ENTRY_NAME);
}
