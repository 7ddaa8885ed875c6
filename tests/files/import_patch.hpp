// Replaces one KERNEL32 import of this test program for the life of the
// object. The code under test is compiled into the program, so its calls
// go through the same import table.
#pragma once

#include <windows.h>

#include "tests/emuhost/emuhost.hpp"

template <typename Fn>
class ImportPatch {
 public:
  ImportPatch(const char *function, Fn replacement) : function_(function) {
    original_ = reinterpret_cast<Fn>(emu::PatchImport(
        GetModuleHandleA(nullptr), "KERNEL32.dll", function,
        reinterpret_cast<void *>(replacement)));
  }
  ~ImportPatch() {
    if (original_)
      emu::PatchImport(GetModuleHandleA(nullptr), "KERNEL32.dll", function_,
                       reinterpret_cast<void *>(original_));
  }
  ImportPatch(const ImportPatch &) = delete;
  ImportPatch &operator=(const ImportPatch &) = delete;
  bool active() const { return original_ != nullptr; }
  Fn original() const { return original_; }

 private:
  const char *function_;
  Fn original_;
};
