#include "tools/join/join_set.hpp"

#include "tools/files/mapped_file.hpp"
#include "tools/files/output_file.hpp"
#include "tools/sets/volume_name.hpp"
#include "tools/crew/watch.hpp"

namespace {

// Each worker writes through a handle of its own, each with its own file
// pointer: Windows 9x has no writes at an offset for files.
enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

struct Output {
  const SetJoin *job;
  char path[MAX_PATH];
  HANDLE worker[kMaxWorkers];
};

HANDLE WorkerHandle(Output &output, int worker) {
  HANDLE &handle = output.worker[worker];
  if (handle == INVALID_HANDLE_VALUE)
    handle = CreateFileA(output.path, GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  return handle;
}

BOOL WriteSetVolume(void *context, int worker, const VolumeWriter &writer, int volume) {
  Output &output = *static_cast<Output *>(context);
  const SetJoin &job = *output.job;
  char name[kVolumeNameSize], path[MAX_PATH];
  // The crew counts from 1 whatever the files' numbers, so that offsets and
  // lengths stay those of the whole.
  FormatVolumeName(name, job.name, volume - 1 + job.first_number);
  if (!JoinOutputPath(path, job.source, name)) return FALSE;
  const ULONGLONG length = VolumeLength(volume, job.sizes->first, job.sizes->total);
  MappedFile source;
  source.Open(path);
  VolumeWriter own = writer;
  own.source = &source;
  HANDLE out = WorkerHandle(output, worker);
  // A volume that changed size since the set was checked would shift every
  // byte after it.
  const BOOL written = source.IsOpen() && source.Size() == length &&
                       out != INVALID_HANDLE_VALUE &&
                       SeekFile(out, VolumeOffset(volume, job.sizes->first)) &&
                       WriteVolume(own, out, 0, length);
  // The next volume is another file: its window cannot be this one.
  UnmapWindow(writer.window);
  source.Close();
  return written;
}

// A write the system held back may fail only when the handle is closed.
bool CloseWorkerHandles(Output &output) {
  bool closed = true;
  for (HANDLE handle : output.worker)
    if (handle != INVALID_HANDLE_VALUE) closed = CloseHandle(handle) && closed;
  return closed;
}

// *crc is the CRC-32 of what was written, when the job asks for one.
bool WriteVolumes(VolumeCrew *crew, Progress *progress, bool *stopped, Output &output,
                  DWORD *crc) {
  const SetSizes &sizes = *output.job->sizes;
  *crc = 0;
  // Empty volumes, all of them: there is nothing to write.
  if (sizes.total == 0) return true;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  CrewPlan plan = {sizes.count, sizes.count, sizes.first, sizes.total,
                   system.dwAllocationGranularity, false, WriteSetVolume, &output,
                   output.job->crc != nullptr};
  StartCrew(crew, &plan);
  WatchCrew(crew, progress, stopped);
  CrewOutcome outcome;
  EndCrew(crew, &outcome);
  ShowCrewStatus(crew, progress);
  *crc = outcome.crc;
  return AllWritten(plan, outcome);
}

}  // namespace

bool JoinSet(VolumeCrew *crew, Progress *progress, bool *stopped, const SetJoin &job) {
  Output output;
  output.job = &job;
  for (HANDLE &handle : output.worker) handle = INVALID_HANDLE_VALUE;
  if (!JoinOutputPath(output.path, job.folder, job.name)) return false;
  // Held open through the join, so that the name stays ours.
  HANDLE made = CreateNewFile(job.folder, job.name, kShare);
  if (made == INVALID_HANDLE_VALUE) return false;
  ProgressSource(progress, job.name, job.sizes->count);
  DWORD crc = 0;
  bool done = WriteVolumes(crew, progress, stopped, output, &crc);
  done = CloseWorkerHandles(output) && done;
  done = CloseHandle(made) && done;
  // Bytes that are not the ones split are no better than a failed write.
  if (job.crc && crc != *job.crc) done = false;
  if (!done) DeleteFileA(output.path);
  return done;
}
