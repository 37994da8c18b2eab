// The platform-independent half of File.
#include <algorithm>
#include <vector>

#include "durable/file.h"
#include "durable/internal.h"

namespace hostfs {

using namespace detail;

File::~File() { Close(); }

File File::OpenForReading(const char* path) { return Open(path, Mode::Read); }
File File::OpenForRewriting(const char* path) { return Open(path, Mode::Rewrite); }
File File::CreateOrOpenForRewriting(const char* path) { return Open(path, Mode::CreateOrRewrite); }

File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;

// A close can report a write error the system had held back, so its failure counts as CannotWrite.
// The destructor drops this result; call Close directly to learn it.
bool File::Close() {
  if (handle_.Close()) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

// Reads the thread's last error, so it must run before another system call can overwrite it.
void File::Fail(ReasonKind otherwise) {
  // The first failure is the cause; what fails after it follows from it.
  if (failure_.empty()) failure_ = LastErrorReason(otherwise, path_);
}

// Replaces any earlier reason and carries no system text, as the last error need not describe a
// wrong file type.
void File::FailNotRegular() { failure_ = {ReasonKind::NotRegularFile, path_, "", {}}; }

long long CopyBytes(File& from, File& to, std::uint64_t limit) {
  std::vector<char> buffer(kCopyBufferSize);
  std::uint64_t copied = 0;
  while (copied < limit) {
    // Keeps `from` from being read past the limit: with limit 100 and 70 copied, at most 30 are
    // asked for.
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), limit - copied);
    const long long count = from.Read(buffer.data(), static_cast<std::size_t>(wanted));
    if (count < 0) return -1;
    // An early end is no error; the caller sees it as a count below `limit`.
    if (count == 0) break;
    // On failure, chunks written earlier stay in `to`.
    if (!to.WriteAll(buffer.data(), static_cast<std::size_t>(count))) return -1;
    copied += static_cast<std::uint64_t>(count);
  }
  return static_cast<long long>(copied);
}

}  // namespace hostfs
