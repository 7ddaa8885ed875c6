/*
 * Splits one source into volume files through the crew, then deletes those that must not stay. The
 * plan travels as the callback's context, so it has to stay in place from StartVolumes until
 * FinishVolumes has ended the crew. Workers share its source but write through separate directory
 * buffers.
 */
#include "tools/cut/volumes.hpp"

#include "tools/sets/volume_name.hpp"

namespace {

BOOL WriteSourceVolume(void *context, int worker, const VolumeWriter &writer,
                       int volume) {
  SourcePlan &plan = *static_cast<SourcePlan *>(context);
  // The writer is const, so a copy takes the plan's source and keeps the window and hooks it came
  // with.
  VolumeWriter own = writer;
  own.source = plan.source;
  char name[kVolumeNameSize];
  FormatVolumeName(name, plan.part, volume);
  return WriteVolumeFile(own, plan.directories[worker], name,
                         VolumeOffset(volume, plan.volume_size),
                         VolumeLength(volume, plan.volume_size, plan.source->Size()));
}

void DeleteVolumes(const SourcePlan &plan, int first, int last) {
  char name[kVolumeNameSize], path[MAX_PATH];
  for (int volume = first; volume <= last; ++volume) {
    FormatVolumeName(name, plan.part, volume);
    if (JoinOutputPath(path, plan.directory, name)) DeleteFileA(path);
  }
}

}  // namespace

void StartVolumes(VolumeCrew *crew, SourcePlan *plan) {
  for (char *directory : plan->directories) lstrcpynA(directory, plan->directory, MAX_PATH);
  CrewPlan &work = plan->crew;
  work.count = plan->count;
  work.limit = plan->limit;
  work.volume_size = plan->volume_size;
  work.total = plan->source->Size();
  work.granularity = plan->source->Granularity();
  work.one_source = true;
  work.write = WriteSourceVolume;
  work.context = plan;
  work.checked = plan->checked;
  StartCrew(crew, &work);
}

bool FinishVolumes(VolumeCrew *crew, const SourcePlan &plan, DWORD *crc) {
  CrewOutcome outcome;
  // Comes before any deletion: output files are opened without sharing, so one still being written
  // could not be deleted.
  EndCrew(crew, &outcome);
  // After a stop the volumes go from the lowest one not complete; after a
  // failure, those past it, which a lone writer would never have begun.
  const int begun = outcome.begun;
  // An empty range, so by default nothing is deleted.
  int first_gone = begun + 1;
  if (outcome.stopped) {
    // Zero means none. With 7 begun, 5 unfinished and 6 failed, 5 to 7 go.
    if (outcome.unfinished && outcome.unfinished < first_gone) first_gone = outcome.unfinished;
    if (outcome.failed && outcome.failed < first_gone) first_gone = outcome.failed;
  } else if (outcome.failed) {
    // With 7 begun and 3 failed, 4 to 7 go.
    first_gone = outcome.failed + 1;
  }
  DeleteVolumes(plan, first_gone, begun);
  *crc = outcome.crc;
  return AllWritten(plan.crew, outcome);
}
