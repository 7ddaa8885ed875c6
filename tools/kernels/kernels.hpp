// The kernels a run uses: a plain table of functions, filled once per run
// on the host thread, before any worker starts, from what may run here. The
// 486 code comes first, and each newer instruction set overrides the
// entries it serves. The table is handed to the code that hashes; nothing
// of it is kept elsewhere, so each run chooses anew.
#pragma once

#include <windows.h>

#include "tools/kernels/cpu_features.hpp"
#include "tools/kernels/cpu_report.hpp"
#include "tools/kernels/crc32.hpp"
#include "tools/kernels/md5.hpp"

typedef void (*Md5WithCrc32Function)(Md5 *md5, DWORD *crc, const void *data, DWORD length);

struct Kernels {
  // CRC-32: the CRC of the bytes so far followed by these, as Crc32 gives
  // it; and the same bytes added to an MD5 besides, as Md5AddWithCrc32
  // does.
  Crc32Function crc32;
  Md5WithCrc32Function md5_with_crc32;
  // MD5 of many messages at once: its entries come here.
  // GF(2^16) products and sums: their entries come here.
};

// Every entry, for the tools that hash and code (join, par).
Kernels ChooseKernels(const CpuFeatures &features);
// The CRC-32 alone, every other entry null: for cut, which takes no other
// hash and so links no other kernel.
Kernels ChooseCrc32Kernel(const CpuFeatures &features);

// What may run on this processor, under Windows' answer on the XMM
// registers (SystemSavesXmm).
inline CpuFeatures FeaturesHere(bool xmm_saved) { return FeaturesOf(ReadCpuReport(xmm_saved)); }
