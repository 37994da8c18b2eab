// RunCli: the command line read, the choices' store, the pause's scheduler and
// the hosts file chosen, and the command handed to its runner (commands.h).
#include "tools/cli/cli.h"

#include <cstring>
#include <string>

#include "durable/path_check.h"
#include "engine/block_command.h"
#include "reasons/reason_text.h"
#include "resolver/hosts_path.h"
#include "settings/choice_store.h"
#include "tools/cli/command_line.h"
#include "tools/cli/commands.h"

int RunCli(int argc, const char* const argv[], CliOutput& output, PauseScheduler* pauses) {
  const cli::CommandLine line = cli::ParseCommandLine(argc, argv);
  if (line.help) {
    output.out += std::string(cli::kUsage) + cli::kHelp;
    return kCliSuccess;
  }
  if (!line.error.empty()) {
    output.err += "nimbrel-cli: " + line.error + "\n" + cli::kUsage;
    return kCliUsage;
  }
  if (line.version) {
    output.out += "nimbrel-cli " NIMBREL_CLI_VERSION "\n";
    return kCliSuccess;
  }
#ifdef _WIN32
  RegistryChoiceStore store;
  TaskSchedulerPauses platformPauses;
#else
  FileChoiceStore store(line.settingsGiven ? line.settings : kDefaultSettingsFolder);
  NextRunEndsPauses platformPauses;
#endif
  PauseScheduler& scheduler = pauses ? *pauses : platformPauses;
  if (line.command == "list") return cli::RunList(line, store, output);
  if (cli::TakesNames(line.command) && line.listChoices) {
    return cli::RunListChoices(line.command == "allow" ? ChoiceList::Allow : ChoiceList::Deny, store, output);
  }

  char hostsPath[kHostsPathSize] = "";
  // Where the system's hosts file is, and what status tells of that.
  const HostsLocation location = line.hostsGiven ? HostsLocation{line.hostsPath, {}} : LocateHostsFile();
  const bool pathTooLong = location.path.size() >= kHostsPathSize;
  if (!pathTooLong) std::strcpy(hostsPath, location.path.c_str());
  const bool status = line.command == "status";
  const bool refresh = line.command == "refresh";
  const bool unblock = line.command == "unblock";
  if (pathTooLong) {
    const Reason reason{ReasonKind::PathTooLong, line.hostsPath, std::to_string(kHostsPathSize - 1), {}};
    if (!status && !cli::TakesWords(line.command)) {
      output.err += std::string(unblock ? kUnblockFailedText : kBlockFailedText) + "\n\n";
    }
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  const bool verify = line.command == "verify";
  if (status || refresh || verify) {
    // The change commands refuse these paths, and finish an interrupted
    // change, themselves under the lock.
    Reason reason;
    if (!CheckHostsPathGiven(hostsPath, reason) || !CheckHostsPathFolders(hostsPath, reason) ||
        !FinishInterruptedChange(hostsPath, &reason)) {
      if (refresh) output.err += std::string(kBlockFailedText) + "\n\n";
      output.err += WordReason(reason) + '\n';
      return kCliFailure;
    }
  }
  if (status || refresh || cli::TakesNames(line.command)) cli::EndPauseThatIsOver(hostsPath, store, scheduler);
  if (status) {
    const int code = cli::RunStatus(hostsPath, store, output);
    // A moved hosts file is worth knowing; a setting Windows may follow
    // while Nimbrel cannot is a warning.
    if (!location.note.empty()) {
      (location.note.kind == ReasonKind::HostsFolderMoved ? output.out : output.err) +=
          WordReason(location.note) + '\n';
    }
    return code;
  }
  if (refresh) return cli::RunRefresh(hostsPath, store, output);
  if (verify) return cli::RunVerify(hostsPath, output);
  if (cli::TakesNames(line.command)) return cli::RunChangeChoices(line, hostsPath, store, output);
  if (line.command == "pause") return cli::RunPause(line, hostsPath, store, scheduler, output);
  if (line.command == "resume") return cli::RunResume(line, hostsPath, store, scheduler, output);
  return cli::RunBlockOrUnblock(line, hostsPath, store, output);
}
