// Paths, and the names the layer gives its files: an unpredictable random
// part between our prefix and a suffix that says what the file is.
#include <string>
#include <string_view>

#include "durable/folder.h"
#include "durable/internal.h"
#include "durable/paths.h"

namespace hostfs {

using namespace detail;

namespace {

#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
constexpr char kSeparator = '\\';
#else
constexpr char kSeparators[] = "/";
constexpr char kSeparator = '/';
#endif

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  if (separator == std::string::npos) return ".";
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::string NameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && std::string_view(kSeparators).find(folder.back()) != std::string_view::npos) {
    return folder + name;
  }
  return folder + kSeparator + name;
}

namespace detail {

std::uint64_t NameHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

Reason LockBusyReason(const std::string& folder, unsigned waitMilliseconds) {
  // Whole seconds, rounded up: the run waited no longer than it says.
  return {ReasonKind::LockBusy, folder, std::to_string((waitMilliseconds + 999) / 1000), {}};
}

}  // namespace detail

namespace {

bool HasOurNameWith(std::string_view name, std::string_view suffix) {
  if (name.size() != kReplacementPrefix.size() + 2 * kRandomNameBytes + suffix.size() ||
      name.substr(0, kReplacementPrefix.size()) != kReplacementPrefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return false;
  }
  for (const char c : name.substr(kReplacementPrefix.size(), 2 * kRandomNameBytes)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool IsReplacementFileName(std::string_view name) { return HasOurNameWith(name, kReplacementSuffix); }
bool IsJournalFileName(std::string_view name) { return HasOurNameWith(name, kJournalSuffix); }
bool IsBackupFileName(std::string_view name) { return HasOurNameWith(name, kBackupSuffix); }

namespace detail {

std::string RandomName(std::string_view suffix, const std::string& folder, Reason& reason) {
  // An unpredictable name, so that nobody can lay anything in its way in advance.
  unsigned char bytes[kRandomNameBytes];
  if (!RandomBytes(bytes, sizeof bytes)) {
    reason = {ReasonKind::NoTemporaryName, folder, LastErrorText(), {}};
    return "";
  }
  std::string name(kReplacementPrefix);
  for (const unsigned char b : bytes) {
    name += "0123456789abcdef"[b >> 4];
    name += "0123456789abcdef"[b & 15];
  }
  return name += suffix;
}

std::string CommittedName(const std::string& name) {
  return name.substr(0, name.size() - kReplacementSuffix.size()) + std::string(kJournalSuffix);
}

// Creates a file under a new random name in `folder`.
File CreateRandom(const Folder& folder, std::string& name, Reason& reason) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = RandomName(kReplacementSuffix, folder.path(), reason);
    if (name.empty()) return File();
    File file = folder.CreateNew(name);
    if (file.IsOpen() || !NameWasTaken()) {
      if (!file.IsOpen()) reason = file.failure();
      return file;
    }
  }
  // The system's text of the last attempt says the name exists.
  reason = {ReasonKind::NoTemporaryName, folder.path(), LastErrorText(), {}};
  return File();
}

}  // namespace detail

}  // namespace hostfs
