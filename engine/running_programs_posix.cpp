// The processes' names under /proc, where there is one.
#include <dirent.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/running_programs.h"

namespace {

bool IsFirefoxName(const std::string& name) {
  return name == "firefox" || name == "firefox-esr" || name == "firefox-bin";
}

// A process's name, from /proc/ID/comm; empty when it is gone.
std::string ProcessName(const char* id) {
  const std::string path = std::string("/proc/") + id + "/comm";
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> comm(std::fopen(path.c_str(), "r"), &std::fclose);
  char name[64] = "";
  if (!comm || !std::fgets(name, sizeof name, comm.get())) return "";
  std::string text = name;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

bool FirefoxIsRunning() {
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), &closedir);
  if (!processes) return false;
  while (const dirent* entry = readdir(processes.get())) {
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && IsFirefoxName(ProcessName(entry->d_name))) return true;
  }
  return false;
}
