// The block and unblock command on a large hosts file, side by side with what
// a crash-safe rewrite of the whole file cannot avoid: copying it and flushing
// it to disk. A change writes only the file's changed tail, through a journal,
// where the section lies in the file's second half; the same then on a file
// with a second link, which can never be replaced by name. Last, an unblock
// of a file whose section comes first, which writes a whole new file.
// Also the peak memory of nimbrel-cli doing the same, which must not grow with
// the file.
//
//     hosts_bench [FOLDER] [LINES]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "durable/durable.h"
#include "engine/block_command.h"
#include "hosts/section_stream.h"

namespace {

constexpr int kRounds = 5;

// The toggle command as the window and nimbrel-cli run it, lock and all.
class SilentView final : public BlockCommandView {
 public:
  void ShowBlockStatus(bool) override {}
  void ShowMessage(const char*, MessageIcon) override {}
};

std::string MakeHostsFile(const std::string& path, long lines) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot create " + path;
  for (long i = 0; i < lines; ++i) {
    std::fprintf(file, "10.%ld.%ld.%ld host%07ld.ads.example.com\n", (i >> 16) & 255, (i >> 8) & 255, i & 255, i);
  }
  return std::fclose(file) == 0 ? "" : "cannot write " + path;
}

// Copies and flushes to disk, as a crash-safe rewrite must.
bool DurableCopy(const std::string& from, const std::string& to) {
  std::filesystem::remove(to);
  hostfs::File in = hostfs::File::OpenForReading(from.c_str());
  hostfs::File out = hostfs::File::CreateNew(to.c_str());
  static char buffer[64 * 1024];
  long long count;
  while ((count = in.Read(buffer, sizeof buffer)) > 0) {
    if (!out.WriteAll(buffer, static_cast<std::size_t>(count))) return false;
  }
  return count == 0 && out.Sync() && out.Close();
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[64 * 1024];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
    std::fclose(file);
  }
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "hosts_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

double Milliseconds(const std::function<bool()>& step) {
  const auto start = std::chrono::steady_clock::now();
  if (!step()) {
    std::fprintf(stderr, "hosts_bench: a step failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Peak resident memory of one nimbrel-cli run, in KiB.
long CliPeakKiB(const std::string& hosts, const char* command) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);  // its messages are not what we measure
    execl(NIMBREL_CLI, NIMBREL_CLI, "--hosts", hosts.c_str(), command, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "hosts_bench: nimbrel-cli %s failed\n", command);
    std::exit(1);
  }
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const long lines = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string hosts = folder + "/bench-hosts";
  const std::string copy1 = folder + "/bench-copy-1";
  const std::string copy2 = folder + "/bench-copy-2";
  if (const std::string error = MakeHostsFile(hosts, lines); !error.empty()) {
    std::fprintf(stderr, "hosts_bench: %s\n", error.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(std::filesystem::file_size(hosts)) / 1e6;

  std::vector<double> copies, blocks, unblocks;
  for (int round = 0; round < kRounds; ++round) {
    copies.push_back(Milliseconds([&] { return DurableCopy(hosts, copy1) && DurableCopy(hosts, copy2); }));
    SilentView view;
    blocks.push_back(Milliseconds([&] { return RunBlockCommand(hosts.c_str(), BlockAction::Block, view); }));
    unblocks.push_back(Milliseconds([&] { return RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view); }));
  }
  const double copy = Median(copies);
  const double block = Median(blocks);
  const double unblock = Median(unblocks);

  std::printf("hosts file: %ld lines, %.1f MB; median of %d rounds\n\n", lines, megabytes, kRounds);
  std::printf("%-34s %10s %10s\n", "", "ms", "MB/s");
  std::printf("%-34s %10.1f %10.0f\n", "two durable copies", copy, 2 * megabytes / copy * 1000);
  std::printf("%-34s %10.1f %10.0f\n", "block (scan, tail journal)", block, megabytes / block * 1000);
  std::printf("%-34s %10.1f %10.0f\n", "unblock (scan, tail journal)", unblock, megabytes / unblock * 1000);
  std::printf("%-34s %10.1f\n", "block + unblock", block + unblock);
  std::printf("\n(block + unblock) / two durable copies: %.2f\n", (block + unblock) / copy);

  // A second link makes every change one in place: the journal, then the file.
  const std::string link = folder + "/bench-hosts-link";
  std::filesystem::remove(link);
  std::filesystem::create_hard_link(hosts, link);
  std::vector<double> inPlaceBlocks, inPlaceUnblocks;
  for (int round = 0; round < kRounds; ++round) {
    SilentView view;
    inPlaceBlocks.push_back(Milliseconds([&] { return RunBlockCommand(hosts.c_str(), BlockAction::Block, view); }));
    inPlaceUnblocks.push_back(Milliseconds([&] { return RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view); }));
  }
  std::filesystem::remove(link);
  const double inPlaceBlock = Median(inPlaceBlocks);
  const double inPlaceUnblock = Median(inPlaceUnblocks);
  std::printf("\n%-34s %10s %10s\n", "in place (a file with two links)", "ms", "MB/s");
  std::printf("%-34s %10.1f %10.0f\n", "block (scan, tail journal)", inPlaceBlock, megabytes / inPlaceBlock * 1000);
  std::printf("%-34s %10.1f %10.0f\n", "unblock (scan, tail journal)", inPlaceUnblock,
              megabytes / inPlaceUnblock * 1000);
  std::printf("%-34s %10.1f\n", "block + unblock", inPlaceBlock + inPlaceUnblock);
  std::printf("\nunblock in place / two durable copies: %.2f\n", inPlaceUnblock / copy);
  std::printf("(block + unblock) in place / two durable copies: %.2f\n", (inPlaceBlock + inPlaceUnblock) / copy);

  // The section first: an unblock writes a whole new file and renames it into place.
  std::vector<double> wholeUnblocks;
  for (int round = 0; round < kRounds; ++round) {
    SilentView view;
    const std::string body = ReadAll(hosts);
    WriteAll(hosts, BlockSectionText(kHostsLineEnds) + body);
    wholeUnblocks.push_back(Milliseconds([&] { return RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view); }));
  }
  const double wholeUnblock = Median(wholeUnblocks);
  std::printf("\n%-34s %10s %10s\n", "section first (a new file by name)", "ms", "MB/s");
  std::printf("%-34s %10.1f %10.0f\n", "unblock (scan, copy, rename)", wholeUnblock, megabytes / wholeUnblock * 1000);
  std::printf("\nunblock of the whole file / one durable copy: %.2f\n", wholeUnblock / (copy / 2));

  // Against the same runs on a file of two lines: streaming keeps them equal.
  const std::string small = folder + "/bench-small-hosts";
  MakeHostsFile(small, 2);
  std::printf("\n%-34s %10s %10s\n", "nimbrel-cli peak memory (KiB)", "block", "unblock");
  std::printf("%-34s %10ld %10ld\n", "on this file", CliPeakKiB(hosts, "block"), CliPeakKiB(hosts, "unblock"));
  std::printf("%-34s %10ld %10ld\n", "on a file of two lines", CliPeakKiB(small, "block"),
              CliPeakKiB(small, "unblock"));

  for (const std::string& path : {hosts, copy1, copy2, small}) std::filesystem::remove(path);
  return 0;
}
