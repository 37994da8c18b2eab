// ws2_32's getaddrinfo, which goes through the DNS Client and its cache, and
// so reads the hosts file as every browser that asks the system does.
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <windows.h>

#include <algorithm>

#include "durable/wait.h"
#include "resolver/resolver_lookup.h"

namespace {

// Winsock started for the life of the object.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace

std::vector<std::string> AskSystemResolver(const std::string& name) {
  std::vector<std::string> addresses;
  const WinsockSession winsock;
  if (!winsock.Started()) return addresses;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* at = found; at; at = at->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(at->ai_addr, static_cast<socklen_t>(at->ai_addrlen), text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) == 0 &&
        std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

void PauseBeforeAskingAgain(unsigned milliseconds) { hostfs::Wait(nullptr, milliseconds); }
