/*
 * Reads the export names listed for kernel32 or user32 from a text file, one a line with # lines
 * skipped, into a set that is empty for other names or an unreadable file.
 */
#include "tests/emuhost/emuhost.hpp"

namespace emu {

std::set<std::string> Windows95Exports(const std::string &dll) {
  std::set<std::string> names;
  if (dll != "kernel32" && dll != "user32") return names;
  const std::string text = ReadBytes(BinPath("win95-" + dll + ".txt")).value_or("");
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') names.insert(line);
    start = end + 1;
  }
  return names;
}

}  // namespace emu
