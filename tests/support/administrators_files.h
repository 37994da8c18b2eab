// The Windows file layer's rules for an elevated run, on the tests' own files.
// An elevated run trusts only what Administrators or SYSTEM own and no other
// account may change; the tests' files lie in the running account's temporary
// folder, and Wine shows its one account as the owner of every file, with
// full access, whatever a test asks. While the environment below is in place,
// the file layer sees Administrators wherever the running account stands in
// an owner or a DACL: what Windows shows of the files an elevated
// administrator made in a folder of administrators.
#pragma once

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <cctype>
#include <memory>
#include <string>

#include "durable/durable.h"
#include "durable/testing.h"

namespace testing_files {

// The running account's SID, as text.
inline std::string RunningAccountSid() {
  HANDLE token = nullptr;
  std::string sid;
  alignas(TOKEN_USER) char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  char* text = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
      GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  if (token) CloseHandle(token);
  return sid;
}

// `sddl` with the SID `from`, wherever it stands whole (the owner, an ACE's
// account), put as `to`.
inline std::string WithSid(const std::string& sddl, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = sddl.find(from, at)) != std::string::npos; at = found + from.size()) {
    const std::size_t end = found + from.size();
    const bool whole = found > 0 && (sddl[found - 1] == ':' || sddl[found - 1] == ';') &&
                       (end == sddl.size() || sddl[end] == ')' || std::isalpha(static_cast<unsigned char>(sddl[end])));
    out += sddl.substr(at, found - at) + (whole ? to : from);
  }
  return out + sddl.substr(at);
}

// The owner and DACL the file layer sees: Administrators for the running account.
inline std::string AsAdministrators(const std::string& /*path*/, const std::string& sddl) {
  static const std::string running = RunningAccountSid();
  return WithSid(sddl, running, "BA");
}

// For the whole test program.
class TestFilesAsAdministrators : public ::testing::Environment {
 public:
  void SetUp() override { lookup_ = std::make_unique<hostfs::testing::ScopedSecurityLookup>(AsAdministrators); }
  void TearDown() override { lookup_.reset(); }

 private:
  std::unique_ptr<hostfs::testing::ScopedSecurityLookup> lookup_;
};

}  // namespace testing_files
