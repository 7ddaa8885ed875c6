// The launcher's face toward the host: start-up data, the command prefix,
// the oldest host accepted, and opened files handed to the tool runner.
#include "launcher/exports.hpp"
#include "launcher/run_tool.hpp"

namespace {

// Tools receive these copies, never the host's own records, so that what a
// tool is lent stays valid and identical for every run.
PluginStartupInfo HostInfo;
FarStandardFunctions HostFunctions;

const char kCommandPrefix[] = "go";

}  // namespace

const char *LauncherModuleName() { return HostInfo.ModuleName; }

extern "C" int FAR_API GetMinFarVersion() {
  return MAKEFARVERSION(1, 70, 1282);
}

extern "C" void FAR_API SetStartupInfo(const PluginStartupInfo *Info) {
  HostInfo = *Info;
  HostFunctions = *Info->FSF;
  HostInfo.FSF = &HostFunctions;
}

// Only the size and the prefix: leaving the menu members as the host passed
// them keeps the launcher out of every menu.
extern "C" void FAR_API GetPluginInfo(PluginInfo *Info) {
  Info->StructSize = sizeof(PluginInfo);
  Info->CommandPrefix = kCommandPrefix;
}

extern "C" HANDLE FAR_API OpenFilePlugin(char *Name, const unsigned char *Data,
                                         int DataSize) {
  return RunTool(&HostInfo, Name, Data, DataSize);
}
