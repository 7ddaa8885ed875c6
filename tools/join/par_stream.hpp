// The whole-file MD5 of each file the recovery set codes, which decides
// whether the file is what the set says; the slices only tell what to
// repair. It is taken over the file's bytes as written to the output (a
// file that is not in the output, as read), on the reads the copy makes
// anyway. MD5 takes its bytes in order while the workers copy an input's
// blocks in any order: so the input's hash is advanced by whichever worker
// holds its next bytes. One that begins a task where the hash has got to
// hashes each block as it copies it; tasks that others copied meanwhile
// are read back from the output, still in the cache, by the worker that
// finds them next in line.
#pragma once

#include "tools/join/par_work.hpp"

// Makes a hash for every input, over the copy's tasks (work.tasks of
// work.per_task slices); false without memory.
bool BeginStreams(ParWork &work);

// On a worker about to copy task `k` of the input: whether it takes the
// input's hash, which has got to that task and which no other holds.
bool TakeStream(ParWork &work, int input, int k);
// Whether bytes of the input were found missing: its hash is given up.
bool StreamBroken(ParWork &work, int input);
// The next block of the input, from the worker that holds its hash.
void FeedStream(ParWork &work, int input, const BYTE *data, DWORD length);
// Task k of the input is copied (`complete`), or given up for bytes
// missing. Its hash goes on over the tasks copied next in line, which the
// worker reads back; it is let go when `held`.
void EndStreamTask(ParWork &work, ParWorker &w, int input, int k, bool held, bool complete);
// Once the copy's plan has ended: each input's MD5, where it got through.
void EndStreams(ParWork &work);

// The inputs `which` marks, each hashed anew from the output on a worker
// of its own, as a repair left them. False when the plan failed or was
// stopped; an input that cannot be read back has no MD5.
bool HashAnew(ParWork &work, const BYTE *which);

// Whether the input's bytes, as hashed, are the file that a description of
// it gives: its MD5 is one of theirs and, where they differ, the input's
// slices all have one of its lists of checksums (work.matches).
bool StreamMatches(const ParWork &work, int input);

// The input's checksums (a bit for each) that all its slices have.
BYTE CommonChecksums(const ParWork &work, const ParInput &input);

// The CRC-32 of the output, from the inputs' hashes, which took it too
// where the job asks for it.
DWORD OutputCrc(const ParWork &work);
