// The platform-independent half of the file layer.
#include "hosts/file_system.h"

namespace hostfs {

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = InvalidHandle(); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = InvalidHandle();
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const char* target) {
  Discard();
  target_ = ResolveTarget(target);
#ifdef _WIN32
  const std::string prefix = FolderOf(target_) + "\\~nimbrel-";
#else
  const std::string prefix = FolderOf(target_) + "/~nimbrel-";
#endif
  for (int attempt = 0; attempt < 16; ++attempt) {
    // An unpredictable name, so that nobody can lay anything in its way in advance.
    unsigned char bytes[12];
    if (!RandomBytes(bytes, sizeof bytes)) return false;
    std::string path = prefix;
    for (const unsigned char b : bytes) {
      path += "0123456789abcdef"[b >> 4];
      path += "0123456789abcdef"[b & 15];
    }
    path += ".tmp";
    file_ = File::CreateNew(path.c_str());
    if (file_.IsOpen()) {
      path_ = path;
      return true;
    }
    if (!NameWasTaken()) return false;
  }
  return false;
}

}  // namespace hostfs
