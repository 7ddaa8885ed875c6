// MD5 of several messages at once. One message cannot be hashed faster
// than its chain of steps allows, but the messages of a set (a piece of
// each volume, each recovery slice) are independent, and a vector register
// advances one in each of its lanes. Each entry here gives every message
// exactly the state that Md5Add, Md5AddZeros and Md5AddWithCrc32 give it
// alone; only the speed differs. Pure: no host, no files.
#pragma once

#include <windows.h>

#include "tools/kernels/md5.hpp"

// One message's next bytes.
struct Md5Lane {
  Md5 *md5;          // its running state, begun by Md5Begin; no other lane's
  const void *data;  // `length` bytes, any alignment; null: `length` zeros
  DWORD length;
  // The CRC-32 of the same bytes taken along (as tools/kernels/crc32 takes
  // it), or null where the caller takes the CRC in a pass of its own.
  DWORD *crc;
};

// Adds each lane's bytes to its message. Lanes may differ in length, be
// empty, end while others go on, and be fed again in pieces of any size.
typedef void (*Md5AddLanesFunction)(const Md5Lane *lanes, int count);

// An entry and how many messages it advances at once: a caller gathers
// about that many lanes into one call, and gains nothing from more.
struct Md5LaneKernel {
  Md5AddLanesFunction add;
  int lanes;
};

// The 486's code, a message after the other; it takes a CRC in the same
// pass as the MD5, which is cheaper than two passes.
void Md5AddLanes(const Md5Lane *lanes, int count);
// 4 messages at once (SSE2), 8 (AVX2), 16 (AVX-512F). Each runs only where
// the processor has its instructions and Windows saves their registers.
// A CRC asked for rides along in the same pass, from the 486's tables.
void Md5AddLanesSse2(const Md5Lane *lanes, int count);
void Md5AddLanesAvx2(const Md5Lane *lanes, int count);
void Md5AddLanesAvx512(const Md5Lane *lanes, int count);

enum { kMd5LanesSse2 = 4, kMd5LanesAvx2 = 8, kMd5LanesAvx512 = 16, kMd5MostLanes = 16 };
