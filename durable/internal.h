// What the layer's own files share and nobody else includes: path helpers,
// the names of our files, the per-platform primitives and the seam's checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "durable/file.h"
#include "durable/folder.h"
#include "durable/paths.h"
#include "durable/testing.h"
#include "reasons/reason.h"

namespace hostfs {
namespace detail {

// Our files: the prefix, 24 lower-case hexadecimal digits, then a suffix
// for what the file is.
constexpr std::string_view kReplacementPrefix = "~nimbrel-";
constexpr std::string_view kReplacementSuffix = ".tmp";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kBackupSuffix = ".old";
constexpr std::size_t kRandomNameBytes = 12;
constexpr std::size_t kCopyBufferSize = 64 * 1024;

using hostfs::FolderOf;
using hostfs::JoinPath;
using hostfs::NameOf;
// A 64-bit hash of `text` (FNV-1a): the lock's name for a folder.
std::uint64_t NameHash(std::string_view text);
Reason LockBusyReason(const std::string& folder, unsigned waitMilliseconds);

// A new name of ours with `suffix`, unpredictable, so that nobody can lay
// anything in its way in advance; empty, with the reason, when the system
// gives no random bytes.
std::string RandomName(std::string_view suffix, const std::string& folder, Reason& reason);
// The name a temporary file of ours gets once it is a committed journal.
std::string CommittedName(const std::string& name);
// Creates a file under a new random name in `folder`.
File CreateRandom(const Folder& folder, std::string& name, Reason& reason);

// Finishes or discards, under the lock, what interrupted runs left for files
// in `folder` (the one of `target`): the old file put back where a
// replacement stopped half-way, committed journals redone, read-only
// attributes set again, files never committed deleted. False, with the
// reason, when a committed change cannot be finished.
bool FinishInterruptedChanges(const std::string& target, const std::string& folder, Reason& reason);

// Per platform.
// The file that a target path stands for: on POSIX a link is replaced where it
// leads, keeping the link.
std::string ResolveTarget(const char* target);
// The temporary folder, whose leftovers of earlier versions the sweep covers;
// empty where the run must not trust what lies in it (an elevated run on
// Windows, whose %TEMP% the same person's unelevated programs share).
std::string TemporaryFolder();
bool RandomBytes(unsigned char* bytes, std::size_t count);
// Whether the last error of a failed creation says the name was taken, or
// that the folder cannot be written.
bool NameWasTaken();
bool FolderRefused();
// The folder candidates for Folder::Private, most wanted first.
std::vector<std::string> PrivateFolderCandidates();
// Whether two folder paths name the same folder as the lock sees it.
bool SameFolder(const std::string& a, const std::string& b);
// Flushes a change of the file's attributes (the read-only one) to disk.
bool FlushAttributes(const char* path);
// Whether two identities, one recorded before a restart, name the same file.
bool SameFile(const FileIdentity& recorded, const FileIdentity& now);
#ifdef _WIN32
// Another program that holds a file without sharing it (a virus scanner, a
// backup, an editor saving) mostly lets go soon: try again for two seconds.
constexpr int kSharingRetries = 8;
constexpr unsigned long kSharingRetryDelayMilliseconds = 250;
bool IsSharingError(unsigned long error);
void* OpenRetryingWhileShared(const char* path, unsigned long access, unsigned long share, unsigned long disposition);
bool IsFolder(const char* path);
// A folder's full path, without separators at its end (a drive's root keeps its own).
std::string FullFolderPath(const std::string& folder);
#else
// Opens a folder of the running account's own, made 0700 when missing (with
// its parents when `parents`): owned by it and closed to every other account.
// A descriptor, or -1.
int OpenOwnFolder(const std::string& path, bool create, bool parents);
#endif

// The seam's checks.
// Whether a test's hook stops the run at `point` (see testing::ScopedHook), or
// stopped it already.
bool StopAt(testing::Point point, const Folder& folder, const std::string& name);
bool Stopped();
// Where the seam points Folder::Private; empty when it does not.
std::string PrivateFolderForTesting();

}  // namespace detail
}  // namespace hostfs
