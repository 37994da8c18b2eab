// The system calls of the resolver check, one file per platform.
#pragma once

#include <string>
#include <vector>

// getaddrinfo for `name`, both families: the numeric addresses, each once;
// none when the resolver gives no answer.
std::vector<std::string> AskSystemResolver(const std::string& name);

// Waits before the resolver is asked again; a window's waits go on handling
// its messages.
void PauseBeforeAskingAgain(unsigned milliseconds);
