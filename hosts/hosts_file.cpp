#include "hosts/hosts_file.h"

#include <cstdint>
#include <string>

#include "hosts/file_attributes.h"
#include "hosts/file_system.h"
#include "hosts/section_stream.h"

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(hostfs::File& file) : file_(file) {}
  long long Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  hostfs::File& file_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(hostfs::File& file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override { return file_.WriteAll(data, size); }

 private:
  hostfs::File& file_;
};

}  // namespace

bool AddDnsToFile(const char* hostsPath) {
  // Windows refuses to write a read-only file even for administrators; POSIX
  // lets root write one, so ask alike on both.
  if (IsFileReadOnly(hostsPath)) return false;
  hostfs::File hosts = hostfs::File::OpenForAppending(hostsPath);
  std::uint64_t originalSize = 0;
  if (!hosts.IsOpen() || !hosts.Size(originalSize)) return false;
  const std::string section = BlockSectionText(kHostsLineEnds);
  if (!hosts.WriteAll(section.data(), section.size()) || !hosts.Sync()) {
    // Half a section would read as blocked and hide the rest of the file.
    hosts.Truncate(originalSize);
    return false;
  }
  return hosts.Close();
}

bool CheckDNSInFile(const char* hostsPath) {
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  if (!hosts.IsOpen()) return false;
  FileSource source(hosts);
  return StreamHasBlockSection(source, kHostsLineEnds);
}

bool RemoveDNSFromFile(const char* hostsPath) {
  // Replacing the file by name would pass over its read-only attribute.
  if (IsFileReadOnly(hostsPath)) return false;
  hostfs::ReplacementFile replacement;
  if (!replacement.Create(hostsPath)) return false;
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  if (!hosts.IsOpen()) return false;
  FileSource source(hosts);
  FileSink sink(replacement.file());
  if (!CopyWithoutBlockSections(source, sink, kHostsLineEnds)) return false;
  hosts.Close();
  return replacement.ReplaceTarget();
}
