/*
 * Asks getaddrinfo for a name, turns the addresses it lists into numeric text, and provides the
 * plain sleep between two rounds of asking.
 */
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "resolver/resolver_lookup.h"

std::vector<std::string> AskSystemResolver(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type, or getaddrinfo could list an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* at = found; at; at = at->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
        std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.emplace_back(text);
    }
  }
  // Reached only after a success, when `found` holds a list to free.
  freeaddrinfo(found);
  return addresses;
}

void PauseBeforeAskingAgain(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
