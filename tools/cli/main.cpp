#include <csignal>
#include <cstdio>

#include "platform/system_dlls.h"
#include "tools/cli/cli.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char* argv[]) {
  LoadDllsFromSystem32Only();
#ifdef _WIN32
  // Ctrl+C would end the program part-way through a change; it ends right
  // after the change anyway.
  SetConsoleCtrlHandler(nullptr, TRUE);
#else
  // Past a file-size limit a write should fail and be reported, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Output nobody reads must not end the run either: the exit code tells the outcome.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C, a kill or a closed terminal would leave a half-done change and its
  // temporary file; such a signal waits until the change is over, then ends
  // the program as it would have.
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, stop);
  sigprocmask(SIG_BLOCK, &stops, &previous);
#endif
  CliOutput output;
  const int status = RunCli(argc, argv, output);
  // The exit code tells what happened to the hosts file, whatever becomes of the output.
  std::fwrite(output.out.data(), 1, output.out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(output.err.data(), 1, output.err.size(), stderr);
#ifndef _WIN32
  sigprocmask(SIG_SETMASK, &previous, nullptr);
#endif
  return status;
}
