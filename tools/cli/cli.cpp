#include "tools/cli/cli.h"

#include <cstring>
#include <string>

#include "hosts/block_command.h"
#include "hosts/hosts_file.h"
#include "hosts/hosts_path.h"
#include "hosts/list_export.h"
#include "hosts/path_check.h"

namespace {

constexpr char kUsage[] =
    "usage: nimbrel-cli [--hosts PATH] status|block|unblock\n"
    "       nimbrel-cli list [--format hosts|domains|dnsmasq|unbound]\n";

// The console's stand-in for the dialog: the outcome becomes output.
class ConsoleView final : public BlockCommandView {
 public:
  explicit ConsoleView(CliOutput& output) : output_(output) {}
  void ShowBlockStatus(bool) override {}
  void ShowMessage(const char* text, MessageIcon icon) override {
    (icon == MessageIcon::Error ? output_.err : output_.out) += std::string(text) + '\n';
  }

 private:
  CliOutput& output_;
};

// `list [--format NAME]`, argv[0] being "list": the built-in list, as
// hosts-file rows unless another format is named.
int RunList(int argc, const char* const argv[], CliOutput& output) {
  ListFormat format = ListFormat::Hosts;
  const bool formatNamed = argc == 3 && std::strcmp(argv[1], "--format") == 0;
  if (argc != 1 && !(formatNamed && ParseListFormat(argv[2], format))) {
    output.err += kUsage;
    return kCliUsage;
  }
  output.out += ExportBlockList(format);
  return kCliSuccess;
}

}  // namespace

int RunCli(int argc, const char* const argv[], CliOutput& output) {
  if (argc >= 2 && std::strcmp(argv[1], "list") == 0) return RunList(argc - 1, argv + 1, output);
  char hostsPath[kHostsPathSize] = "";
  bool pathTooLong = false;
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "--hosts") == 0) {
    if (next + 1 >= argc || argv[next + 1][0] == '\0') {
      output.err += kUsage;
      return kCliUsage;
    }
    pathTooLong = std::strlen(argv[next + 1]) >= kHostsPathSize;
    if (!pathTooLong) std::strcpy(hostsPath, argv[next + 1]);
    next += 2;
  } else {
    GetHostsFilePath(hostsPath);
  }
  if (next + 1 != argc) {
    output.err += kUsage;
    return kCliUsage;
  }

  const char* command = argv[next];
  const bool status = std::strcmp(command, "status") == 0;
  const bool block = std::strcmp(command, "block") == 0;
  if (!status && !block && std::strcmp(command, "unblock") != 0) {
    output.err += kUsage;
    return kCliUsage;
  }
  if (pathTooLong) {
    const std::string reason =
        "The hosts path is too long: at most " + std::to_string(kHostsPathSize - 1) + " characters.";
    if (!status) output.err += std::string(block ? kBlockFailedText : kUnblockFailedText) + "\n\n";
    output.err += reason + '\n';
    return kCliFailure;
  }
  if (status) {
    std::string reason;
    if (!CheckHostsPathGiven(hostsPath, reason) || !FinishInterruptedChange(hostsPath, &reason)) {
      output.err += reason + '\n';
      return kCliFailure;
    }
    switch (ReadBlockStatus(hostsPath, &reason)) {
      case BlockStatus::Blocked:
        output.out += "BLOCKED\n";
        return kCliSuccess;
      case BlockStatus::Unblocked:
        output.out += "UNBLOCKED\n";
        return kCliSuccess;
      case BlockStatus::Unreadable:
        break;
    }
    output.err += reason + '\n';
    return kCliFailure;
  }
  ConsoleView view(output);
  return RunBlockCommand(hostsPath, block ? BlockAction::Block : BlockAction::Unblock, view) ? kCliSuccess
                                                                                             : kCliFailure;
}
