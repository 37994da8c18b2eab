// What a lookup of a listed name costs with the blocked hosts file, beside a
// hosts file of a big list's size. glibc's files backend reads /etc/hosts
// again on every lookup, so the cost grows with the file.
//
// Runs as root: it leaves the mount namespace it shares with the machine
// (as `unshare -m` does), makes every mount in it private, and bind-mounts
// each file over /etc/hosts in turn, so the machine's own file and lookups
// are never touched.
//
//     resolver_bench [FOLDER] [BIG-ROWS]
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/block_list.h"
#include "hosts/section_stream.h"

namespace {

constexpr int kRounds = 5;
constexpr const char kSystemHosts[] = "/etc/hosts";
// What Debian puts in /etc/hosts, before either list.
constexpr const char kBaseLines[] =
    "127.0.0.1\tlocalhost\n"
    "127.0.1.1\tworkstation.example.org\tworkstation\n\n"
    "::1     localhost ip6-localhost ip6-loopback\n"
    "ff02::1 ip6-allnodes\n"
    "ff02::2 ip6-allrouters\n";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "resolver_bench: %s\n", what.c_str());
  std::exit(1);
}

void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

void WriteFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) FailErrno("cannot create " + path);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) FailErrno("cannot write " + path);
}

std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  for (std::size_t row = 0; row < kBlockListRows; ++row) {
    names.emplace_back(std::string_view(BlockList[row]).substr(std::strlen("0.0.0.0 ")));
  }
  return names;
}

// `rows` rows sent to 0.0.0.0, the listed names spread evenly among made-up
// names of a similar length, as a hosts file made from a big list would be.
std::string BigHostsText(const std::vector<std::string>& listed, long rows) {
  std::string text = kBaseLines;
  const long every = rows / static_cast<long>(listed.size());
  std::size_t next = 0;
  char line[64];
  for (long row = 0; row < rows; ++row) {
    if (row % every == every / 2 && next < listed.size()) {
      text += "0.0.0.0 " + listed[next++] + "\n";
    } else {
      std::snprintf(line, sizeof line, "0.0.0.0 ad%05ld.tracker-%03ld.example\n", row, row % 997);
      text += line;
    }
  }
  return text;
}

// The file over /etc/hosts for as long as this lives.
class BoundOverSystemHosts {
 public:
  explicit BoundOverSystemHosts(const std::string& path) {
    if (mount(path.c_str(), kSystemHosts, nullptr, MS_BIND, nullptr) != 0) {
      FailErrno("cannot bind-mount " + path + " over " + kSystemHosts);
    }
  }
  ~BoundOverSystemHosts() {
    if (umount2(kSystemHosts, 0) != 0) FailErrno(std::string("cannot unmount ") + kSystemHosts);
  }
  BoundOverSystemHosts(const BoundOverSystemHosts&) = delete;
  BoundOverSystemHosts& operator=(const BoundOverSystemHosts&) = delete;
};

// One lookup as a browser makes it; the answer must come from the file, so a
// name that fell through to DNS ends the run instead of timing the network.
void LookUpBlocked(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(name.c_str(), "443", &hints, &found);
  if (status != 0) Fail("getaddrinfo " + name + ": " + gai_strerror(status));
  const bool blocked = found->ai_family == AF_INET && found->ai_next == nullptr &&
                       reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == INADDR_ANY;
  freeaddrinfo(found);
  if (!blocked) Fail(name + " did not resolve to 0.0.0.0 alone: not from the hosts file");
}

// Microseconds per lookup of every name, with `path` as /etc/hosts.
double MicrosecondsPerLookup(const std::string& path, const std::vector<std::string>& names) {
  const BoundOverSystemHosts bound(path);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& name : names) LookUpBlocked(name);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / static_cast<double>(names.size());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const long bigRows = argc > 2 ? std::atol(argv[2]) : 84000;
  if (geteuid() != 0) Fail("run this as root: it bind-mounts files over /etc/hosts in a mount namespace of its own");
  if (bigRows < static_cast<long>(kBlockListRows)) Fail("BIG-ROWS must be at least the list's rows");

  // A mount namespace of our own whose mounts never propagate to the machine's.
  if (unshare(CLONE_NEWNS) != 0) FailErrno("cannot leave the machine's mount namespace");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) FailErrno("cannot make the mounts private");

  const std::vector<std::string> names = ListedNames();
  const std::string blocked = folder + "/resolver-bench-blocked-hosts";
  const std::string big = folder + "/resolver-bench-big-hosts";
  WriteFile(blocked, kBaseLines + BlockSectionText(LineEnds::Lf));
  WriteFile(big, BigHostsText(names, bigRows));

  // By turns, so both see the same load on the machine.
  std::vector<double> blockedTimes, bigTimes;
  for (int round = 0; round < kRounds; ++round) {
    blockedTimes.push_back(MicrosecondsPerLookup(blocked, names));
    bigTimes.push_back(MicrosecondsPerLookup(big, names));
  }
  const double blockedMedian = Median(blockedTimes);
  const double bigMedian = Median(bigTimes);

  std::printf("getaddrinfo of the %zu listed names, each file bind-mounted over %s; median of %d rounds\n\n",
              names.size(), kSystemHosts, kRounds);
  std::printf("%-36s %8s %10s %14s\n", "/etc/hosts", "rows", "bytes", "us per lookup");
  std::printf("%-36s %8zu %10ju %14.1f\n", "blocked by Nimbrel", kBlockListRows,
              static_cast<std::uintmax_t>(std::filesystem::file_size(blocked)), blockedMedian);
  std::printf("%-36s %8ld %10ju %14.1f\n", "a big list's size", bigRows,
              static_cast<std::uintmax_t>(std::filesystem::file_size(big)), bigMedian);
  std::printf("\nbig list / Nimbrel: %.0f times as long per lookup\n", bigMedian / blockedMedian);

  std::filesystem::remove(blocked);
  std::filesystem::remove(big);
  return 0;
}
