// Shows the tools as a user meets them: launcher.dll loaded by the
// (emulated) host, the tools run with "go:" on sample files in a temporary
// folder.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/emuhost/emuhost.hpp"

namespace {

void Show(const char *title, const std::string &dir) {
  std::printf("  %s:", title);
  for (const std::string &entry : emu::Listing(dir)) std::printf(" %s", entry.c_str());
  std::printf("\n");
}

// The tools are run by full path, quoted because it may hold spaces, as a
// user types it when the panel shows the files to work on.
void RunTool(emu::Host &host, const std::string &tool) {
  std::string command = emu::GoCommand(tool);
  std::printf("  command line: %s\n", command.c_str());
  host.Command(command);
}

bool FillDemo(emu::Host &host, const emu::TempDir &root) {
  std::printf("fill: zero-pad the first number of the selected names\n");
  std::string dir = root / "shots";
  CreateDirectoryA(dir.c_str(), nullptr);
  for (const char *name : {"shot1.png", "shot2.png", "shot10.png", "shot7-v2.png", "notes.txt"})
    emu::WriteBytes(dir + "\\" + name, name);
  Show("before", dir);
  host.active = emu::Panel::FromDirectory(dir);
  host.active.SelectAll();
  host.input_script.push_back({true, std::nullopt});  // Enter on the proposed width
  RunTool(host, "fill.dll");
  if (host.inputs_seen.empty()) return false;
  std::printf("  proposed width %s, accepted\n", host.inputs_seen.back().source.c_str());
  Show("after ", dir);
  return emu::Exists(dir + "\\shot01.png") && emu::Exists(dir + "\\shot10.png");
}

bool CutDemo(emu::Host &host, const emu::TempDir &root) {
  std::printf("cut: split a file into volumes and join them again\n");
  std::string src = root / "docs";
  std::string parts = root / "parts";
  CreateDirectoryA(src.c_str(), nullptr);
  std::string text;
  for (int i = 0; text.size() < 10000; ++i)
    text += "line " + std::to_string(i) + " of the sample report\r\n";
  emu::WriteBytes(src + "\\report.txt", text);
  Show("source", src);

  host.active = emu::Panel::FromDirectory(src);
  host.active.Select({"report.txt"});
  host.passive.dir = parts;  // the other panel's folder, made on demand
  emu::DialogAnswer answer;
  answer.result = 8;              // "OK"
  answer.edits = {{5, "4096"}};   // volume size
  host.dialog_script.push_back(answer);
  RunTool(host, "cut.dll");
  Show("volumes", parts);

  std::string batch = parts + "\\report.txt.bat";
  auto script = emu::ReadBytes(batch);
  if (!script) return false;
  std::printf("  report.txt.bat: %s\n", script->c_str());
  std::string check = emu::ReadBytes(parts + "\\report.txt.crc").value_or("<missing>");
  for (size_t at; (at = check.find("\r\n")) != std::string::npos;) check.replace(at, 2, " | ");
  std::printf("  report.txt.crc: %s\n", check.c_str());
  int rc = emu::RunProcess("cmd.exe /c report.txt.bat >nul", parts);
  auto joined = emu::ReadBytes(parts + "\\report.txt");
  bool same = rc == 0 && joined && *joined == text;
  std::printf("  cmd /c report.txt.bat: exit %d, joined file %s the original\n", rc,
              same ? "identical to" : "DIFFERS from");
  std::printf("  selection left in the panel: %zu item(s)\n", host.active.SelectedNames().size());
  return same;
}

// Joins the set in parts into `joined`; true when the set lost its
// selection.
bool JoinParts(emu::Host &host, const std::string &parts, const std::string &joined) {
  host.active = emu::Panel::FromDirectory(parts);
  host.active.Select({"report.txt.001"});
  host.passive.dir = joined;  // the other panel's folder, made on demand
  emu::DialogAnswer answer;
  answer.result = 4;  // "OK"
  host.dialog_script.push_back(answer);
  RunTool(host, "join.dll");
  Show("joined", joined);
  std::printf("  selection left in the panel: %zu item(s)\n", host.active.SelectedNames().size());
  return host.active.SelectedNames().empty();
}

// Joins the volumes that the cut demo made, without their script, checked
// by report.txt.crc; then once more after one byte of a volume changed.
bool JoinDemo(emu::Host &host, const emu::TempDir &root) {
  std::printf("join: join the volumes again inside the file manager, checked by NAME.crc\n");
  std::string parts = root / "parts";
  std::string joined = root / "joined";
  DeleteFileA((parts + "\\report.txt").c_str());  // what the script rebuilt
  bool joined_in_full = JoinParts(host, parts, joined);
  auto original = emu::ReadBytes(root / "docs\\report.txt");
  auto result = emu::ReadBytes(joined + "\\report.txt");
  bool same = joined_in_full && original && result && *original == *result;
  std::printf("  joined file %s the original, CRC-32 verified\n", same ? "identical to" : "DIFFERS from");

  std::printf("join: once more after one byte of report.txt.002 changed (l -> L)\n");
  std::string volume = emu::ReadBytes(parts + "\\report.txt.002").value_or("");
  if (volume.empty()) return false;
  volume[0] = volume[0] == 'l' ? 'L' : 'l';
  emu::WriteBytes(parts + "\\report.txt.002", volume);
  const std::string again = root / "joined again";
  const bool refused = !JoinParts(host, parts, again) && !emu::Exists(again + "\\report.txt");
  std::printf("  %s\n", refused ? "refused: the CRC-32 does not match report.txt.crc, no report.txt left"
                                 : "NOT refused");
  return same && refused;
}

// Cuts the sample into 4096-byte volumes in `sent`.
void CutSample(emu::Host &host, const emu::TempDir &root, const std::string &sent) {
  host.active = emu::Panel::FromDirectory(root / "docs");
  host.active.Select({"report.txt"});
  host.passive.dir = sent;
  emu::DialogAnswer cut;
  cut.result = 8;             // "OK"
  cut.edits = {{5, "4096"}};  // volume size
  host.dialog_script.push_back(cut);
  RunTool(host, "cut.dll");
}

// Joins the set in `sent` into `rebuilt`; true when it gives the sample.
bool JoinSample(emu::Host &host, const emu::TempDir &root, const std::string &sent,
                const std::string &rebuilt, const char *how) {
  host.active = emu::Panel::FromDirectory(sent);
  host.active.Select({"report.txt.001"});
  host.passive.dir = rebuilt;
  emu::DialogAnswer join;
  join.result = 4;  // "OK"
  host.dialog_script.push_back(join);
  RunTool(host, "join.dll");
  Show("joined", rebuilt);
  auto original = emu::ReadBytes(root / "docs\\report.txt");
  auto result = emu::ReadBytes(rebuilt + "\\report.txt");
  const bool same = original && result && *original == *result;
  std::printf("  joined file %s the original, %s\n", same ? "identical to" : "DIFFERS from", how);
  return same;
}

// Protects a fresh split of the sample with par2cmdline's recovery files,
// loses one volume and damages another on the way, and joins the set whole.
bool Par2Demo(emu::Host &host, const emu::TempDir &root) {
  std::printf("join: a set protected by PAR2 files, one volume lost and one damaged, joined whole\n");
  const std::string sent = root / "sent";
  CutSample(host, root, sent);
  const std::string protect = "cd '" + emu::UnixPath(sent) +
                              "' && par2 create -q -q -t1 -s4096 -c2 report.txt.par2 report.txt.0* >/dev/null";
  std::printf("  par2 create -s4096 -c2 report.txt.par2 report.txt.0*: %s\n",
              emu::RunUnix(protect) ? "done" : "FAILED (is par2 installed?)");
  Show("protected", sent);
  DeleteFileA((sent + "\\report.txt.002").c_str());
  std::string volume = emu::ReadBytes(sent + "\\report.txt.001").value_or("");
  if (volume.empty()) return false;
  volume[100] ^= 0x20;
  emu::WriteBytes(sent + "\\report.txt.001", volume);
  std::printf("  report.txt.002 deleted, one byte of report.txt.001 changed\n");
  return JoinSample(host, root, sent, root / "rebuilt", "repaired from the recovery slices");
}

// Cuts the sample, protects the set with par against one lost volume,
// loses a volume on the way and joins the set whole: the whole way inside
// the file manager.
bool ParDemo(emu::Host &host, const emu::TempDir &root) {
  std::printf("par: protect a set with PAR2 recovery files, lose a volume, join it whole\n");
  const std::string sent = root / "protected";
  CutSample(host, root, sent);
  host.active = emu::Panel::FromDirectory(sent);
  host.active.Select({"report.txt.001"});
  emu::DialogAnswer protect;
  protect.result = 4;          // "OK"
  protect.edits = {{2, "1"}};  // volumes that may be lost
  host.dialog_script.push_back(protect);
  RunTool(host, "par.dll");
  Show("protected", sent);
  DeleteFileA((sent + "\\report.txt.002").c_str());
  std::printf("  report.txt.002 deleted\n");
  return JoinSample(host, root, sent, root / "rebuilt by par", "repaired from par's recovery files");
}

}  // namespace

int main() {
  emu::Host host;
  if (!host.LoadPlugin(emu::BinPath("launcher.dll"))) {
    std::printf("launcher.dll did not load\n");
    return 1;
  }
  std::printf("host: launcher.dll loaded, prefix \"%s\", minimum host version 0x%08X\n",
              host.prefix().c_str(), static_cast<unsigned>(host.min_version()));
  emu::TempDir root;
  bool ok = FillDemo(host, root);
  ok = CutDemo(host, root) && ok;
  ok = JoinDemo(host, root) && ok;
  ok = Par2Demo(host, root) && ok;
  ok = ParDemo(host, root) && ok;
  std::printf("host calls made by the tools:");
  for (const std::string &call : host.calls) std::printf(" [%s]", call.c_str());
  std::printf("\n%s\n", ok ? "demo: OK" : "demo: FAILED");
  return ok ? 0 : 1;
}
