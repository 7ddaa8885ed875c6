// Panels as the host shows them: a real directory listing in the host's
// order, or a synthetic list of names.
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "tests/emuhost/emuhost.hpp"

namespace emu {
namespace {

// Builds Panel values and manages their selection. FromDirectory reads a directory into separate
// folder and file lists, sorts each with NaturalLess and joins them, while Synthetic takes names
// in the order given without touching the disk. The selection methods walk the entries without
// reordering them, so SelectedNames answers in panel order.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Natural order: digit runs compare by value, the rest without case.
bool NaturalLess(const std::string &a, const std::string &b) {
  // Two positions are needed because equal numbers can differ in length, as "007" and "7" do.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && a[ie] == '0') ++ie;
      while (je < b.size() && b[je] == '0') ++je;
      size_t is = ie, js = je;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      // With leading zeros skipped, the longer run is the larger number: 2 has one digit and 10
      // has two, so shot2 comes first. Nothing is converted to an integer, so long runs cannot
      // overflow.
      if (ie - is != je - js) return ie - is < je - js;
      int c = a.compare(is, ie - is, b, js, je - js);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    // The inner cast keeps OEM bytes above 127 from reaching tolower as negative values, which is
    // undefined.
    unsigned char x = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
    unsigned char y = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[j])));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  // At least one name is used up here, and the one with less left goes first: "shot" before
  // "shot2".
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Names equal so far, such as "a01" and "a1", still need a fixed order; the plain comparison
  // puts "a01" first.
  return a < b;
}

// Accepts "C:" and "C:\"; a network share does not count as a root.
bool IsRoot(const std::string &dir) {
  return dir.size() <= 3 && dir.size() >= 2 && dir[1] == ':';
}

}  // namespace

Panel Panel::FromDirectory(const std::string &dir) {
  Panel panel;
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(dir.c_str(), MAX_PATH, full, nullptr);
  panel.dir = (n > 0 && n < MAX_PATH) ? std::string(full) : dir;
  // Stops at three characters so that "C:\" keeps its backslash.
  while (panel.dir.size() > 3 && (panel.dir.back() == '\\' || panel.dir.back() == '/'))
    panel.dir.pop_back();

  std::vector<PanelEntry> folders, files;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((panel.dir + (IsRoot(panel.dir) && panel.dir.back() == '\\' ? "*" : "\\*")).c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      PanelEntry e;
      e.name = name;
      e.attributes = fd.dwFileAttributes;
      e.size = (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? folders : files).push_back(e);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  auto by_name = [](const PanelEntry &a, const PanelEntry &b) { return NaturalLess(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  if (!IsRoot(panel.dir)) {
    PanelEntry up;
    up.name = "..";
    up.attributes = FILE_ATTRIBUTE_DIRECTORY;
    panel.entries.push_back(up);
  }
  panel.entries.insert(panel.entries.end(), folders.begin(), folders.end());
  panel.entries.insert(panel.entries.end(), files.begin(), files.end());
  return panel;
}

// Entries keep the default attributes and a size of 0, and ".." appears only if it is among the
// names.
Panel Panel::Synthetic(const std::string &dir, const std::vector<std::string> &names) {
  Panel panel;
  panel.dir = dir;
  panel.entries.reserve(names.size());
  for (const std::string &name : names) {
    PanelEntry e;
    e.name = name;
    panel.entries.push_back(e);
  }
  return panel;
}

bool Panel::Select(const std::vector<std::string> &names) {
  // The set folds duplicates, so asking for "a" twice needs one entry. Matching is by exact case,
  // and a missing name does not undo the selection of the others.
  std::unordered_set<std::string> wanted(names.begin(), names.end());
  size_t found = 0;
  for (PanelEntry &e : entries) {
    e.selected = wanted.count(e.name) != 0;
    if (e.selected) ++found;
  }
  return found == wanted.size();
}

void Panel::SelectAll() {
  for (PanelEntry &e : entries) e.selected = e.name != "..";
}

std::vector<std::string> Panel::SelectedNames() const {
  std::vector<std::string> out;
  for (const PanelEntry &e : entries)
    if (e.selected) out.push_back(e.name);
  return out;
}

}  // namespace emu
