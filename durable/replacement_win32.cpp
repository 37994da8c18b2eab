// Replacement on Win32: ReplaceFileA, which keeps the replaced file's
// attributes and security, with its partial failures mended.
#include <windows.h>

#include <string>

#include "durable/internal.h"
#include "durable/replacement.h"
#include "durable/testing.h"
#include "durable/wait.h"
#include "platform/win32_handles.h"

namespace hostfs {

using namespace detail;

namespace {

// Renames, trying again for a while when another program holds a file.
bool MoveRetryingWhileShared(const std::string& from, const std::string& to, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
    if (attempt == kSharingRetries || !IsSharingError(GetLastError())) return false;
    hostfs::Wait(nullptr, kSharingRetryDelayMilliseconds);
  }
}

BOOL WINAPI SystemReplaceFile(const char* replaced, const char* replacement, const char* backup) {
  return ReplaceFileA(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

hostfs::testing::ReplaceFileFunction g_replaceFile = SystemReplaceFile;

}  // namespace

namespace testing {
ScopedReplaceFile::ScopedReplaceFile(ReplaceFileFunction function) : ScopedReplacement(g_replaceFile, function) {}
}  // namespace testing

bool ReplacementFile::TakeTargetMetadata(File&) {
  // ReplaceFileA carries the attributes and the security descriptor over.
  return true;
}

bool ReplacementFile::ReplaceByName(File& target) {
  // Our own handle shares neither deletion nor renaming.
  target.Close();
  const std::string path = JoinPath(folder_.path(), name_);
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A file that another program holds without delete sharing cannot be
  // replaced. Ask first rather than let ReplaceFileA fail: some of its
  // implementations leave a temporary file of their own behind when it does.
  platform::FileHandle probe(OpenRetryingWhileShared(target_.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     OPEN_EXISTING));
  if (!probe) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool oneLink = GetFileInformationByHandle(probe.Get(), &info) && info.nNumberOfLinks == 1;
  probe.Close();
  // A file with more than one link is changed in place, for every link.
  FileIdentity own;
  if (!oneLink || !file_.Identity(own)) return false;
  // ReplaceFileA opens the new file itself.
  file_.Close();
  // ReplaceFileA carries the attributes over itself, but not every
  // implementation does.
  SetFileAttributesA(path.c_str(), attributes);
  // The old file goes to a name of its own, so that it is known where it is
  // should ReplaceFileA stop half-way; no sweep deletes that name.
  const std::string randomName = NameOf(path);
  const std::string backup =
      JoinPath(folder_.path(), randomName.substr(0, randomName.size() - 4) + ".old");  // ".tmp" off
  bool replaced = g_replaceFile(target_.c_str(), path.c_str(), backup.c_str()) != FALSE;
  if (!replaced && IsMissing(target_.c_str()) && !IsMissing(path.c_str())) {
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177): the old file lives on as the
    // backup, the new one under its own name; without a backup name
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176) leaves no old file at all. Put
    // the new one in place; failing that, the old one back.
    replaced = MoveRetryingWhileShared(path, target_, 0);
    if (!replaced && !IsMissing(backup.c_str())) MoveRetryingWhileShared(backup, target_, 0);
    if (!replaced && IsMissing(target_.c_str())) {
      // Never discard the only copy of the new content while the hosts file
      // is missing: it goes to a name that no sweep deletes.
      const std::string kept = backup.substr(0, backup.size() - 4) + ".new";
      keptAfterFailure_ = MoveFileExA(path.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH) ? kept : path;
      name_.clear();
      return false;
    }
  }
  if (!IsMissing(backup.c_str())) DeleteFileA(backup.c_str());
  if (replaced) return true;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Back to the new file for a rewrite in place: by name, so it must be the very file this run made.
  File again(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
             path.c_str());
  FileIdentity identity;
  if (again.IsOpen() && again.Identity(identity) && identity == own) file_ = std::move(again);
  return false;
}

void ReplacementFile::Discard() {
  const std::string path = name_.empty() ? "" : JoinPath(folder_.path(), name_);
  // A run the seam stopped leaves everything as a kill would.
  if (!path.empty() && !Stopped()) DeleteFileA(path.c_str());
  file_.Close();
  name_.clear();
}

}  // namespace hostfs
