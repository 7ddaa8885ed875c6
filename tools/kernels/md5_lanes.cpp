#include "tools/kernels/md5_lanes.hpp"

#include "tools/kernels/crc32.hpp"
#include "tools/kernels/md5_vector.hpp"

namespace {

// Bytes of one message through the 486's code; null data are zeros.
void AddAlone(Md5 *md5, const BYTE *data, DWORD length, DWORD *crc) {
  if (!data) {
    Md5AddZeros(md5, length);
    if (crc) *crc = Crc32Zeros(*crc, length);
  } else if (crc) {
    Md5AddWithCrc32(md5, crc, data, length);
  } else {
    Md5Add(md5, data, length);
  }
}

// A message in a slot: what of its bytes is still to hash.
struct Busy {
  const Md5Lane *lane;
  const BYTE *at;  // null for zeros
  DWORD left;
};

const BYTE kZeroBlock[64] = {};

// A message's partial block is completed alone, and a message with no
// whole block left is ended alone; true when whole blocks remain for a slot.
bool Enter(const Md5Lane &lane, Busy *busy) {
  const BYTE *data = static_cast<const BYTE *>(lane.data);
  DWORD length = lane.length;
  const DWORD pending = (DWORD)lane.md5->length & 63;
  if (pending && length) {
    const DWORD take = length < 64 - pending ? length : 64 - pending;
    AddAlone(lane.md5, data, take, lane.crc);
    if (data) data += take;
    length -= take;
  }
  if (length < 64) {
    AddAlone(lane.md5, data, length, lane.crc);
    return false;
  }
  busy->lane = &lane;
  busy->at = data;
  busy->left = length;
  return true;
}

// After a call: the length, and the CRC of the zeros it took, which the
// block functions leave to the CRC's own shortcut.
void Advance(Busy *busy, DWORD blocks) {
  const Md5Lane &lane = *busy->lane;
  const DWORD bytes = blocks * 64;
  lane.md5->length += bytes;
  if (lane.crc && !busy->at) *lane.crc = Crc32Zeros(*lane.crc, bytes);
  if (busy->at) busy->at += bytes;
  busy->left -= bytes;
}

void Leave(const Busy &busy) { AddAlone(busy.lane->md5, busy.at, busy.left, busy.lane->crc); }

DWORD FewestBlocks(const Busy *busy, int count) {
  DWORD blocks = busy[0].left / 64;
  for (int s = 1; s < count; ++s)
    if (busy[s].left / 64 < blocks) blocks = busy[s].left / 64;
  return blocks;
}

// The slots of a call: the busy messages, then idle slots that hash a block
// of zeros into a state nobody reads.
void FillSlots(Md5Slots *slots, const Busy *busy, int count, int width, DWORD *idle_state) {
  for (int s = 0; s < width; ++s) {
    const bool used = s < count;
    slots->state[s] = used ? busy[s].lane->md5->state : idle_state;
    slots->block[s] = used && busy[s].at ? busy[s].at : kZeroBlock;
    slots->step[s] = used && busy[s].at ? 64 : 0;
    slots->crc[s] = used && busy[s].at ? busy[s].lane->crc : nullptr;
  }
}

}  // namespace

void Md5AddLanes(const Md5Lane *lanes, int count) {
  for (int i = 0; i < count; ++i)
    AddAlone(lanes[i].md5, static_cast<const BYTE *>(lanes[i].data), lanes[i].length, lanes[i].crc);
}

// A slot freed by a message that has ended takes the next waiting one, so
// that the slots stay busy while messages wait; the last few, too few to
// pay for a call, end alone.
void AddLanesInVectors(const Md5Lane *lanes, int count, const Md5Vectors &vectors) {
  Busy busy[kMd5MostLanes];
  Md5Slots slots;
  DWORD idle_state[4];
  int used = 0, next = 0;
  MakeCrc32Tables();
  for (;;) {
    while (used < vectors.width && next < count)
      if (Enter(lanes[next++], &busy[used])) ++used;
    if (used < vectors.fewest) break;
    const DWORD blocks = FewestBlocks(busy, used);
    FillSlots(&slots, busy, used, vectors.width, idle_state);
    vectors.blocks(&slots, blocks);
    for (int s = 0; s < used;) {
      Advance(&busy[s], blocks);
      if (busy[s].left >= 64) {
        ++s;
        continue;
      }
      Leave(busy[s]);
      busy[s] = busy[--used];
    }
  }
  for (int s = 0; s < used; ++s) Leave(busy[s]);
}
