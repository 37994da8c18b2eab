// close_app_request TITLE: asks the top-level windows titled TITLE to close,
// as Windows Installer's Restart Manager asks a program whose files it must
// replace or remove: WM_QUERYENDSESSION, then WM_ENDSESSION, both with
// ENDSESSION_CLOSEAPP in lParam, each sent with a time limit. Prints what
// each window answered; exits 1 when no such window was found, when one did
// not answer in time, or when one refused.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

constexpr UINT kAnswerMilliseconds = 30000;

struct Search {
  const char* title;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM search) {
  auto& wanted = *reinterpret_cast<Search*>(search);
  char title[256] = "";
  ::GetWindowTextA(window, title, sizeof title);
  if (::IsWindowVisible(window) && lstrcmpA(title, wanted.title) == 0) wanted.found.push_back(window);
  return TRUE;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_app_request TITLE\n");
    return 2;
  }
  Search search{argv[1], {}};
  ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
  if (search.found.empty()) {
    std::fprintf(stderr, "close_app_request: no window titled '%s'\n", argv[1]);
    return 1;
  }
  int status = 0;
  for (HWND window : search.found) {
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, kAnswerMilliseconds,
                               &answer)) {
      std::printf("window %p: no answer to WM_QUERYENDSESSION\n", static_cast<void*>(window));
      status = 1;
      continue;
    }
    std::printf("window %p: WM_QUERYENDSESSION answered %s\n", static_cast<void*>(window),
                answer ? "TRUE (it may close)" : "FALSE (it refuses)");
    if (!answer) status = 1;
    const bool ended = ::SendMessageTimeoutA(window, WM_ENDSESSION, answer ? TRUE : FALSE, ENDSESSION_CLOSEAPP,
                                             SMTO_NORMAL, kAnswerMilliseconds, nullptr) != 0;
    std::printf("window %p: WM_ENDSESSION %s\n", static_cast<void*>(window), ended ? "handled" : "not answered");
    if (!ended) status = 1;
  }
  return status;
}
