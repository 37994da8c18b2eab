// For any hosts file that holds no marker text, an unblock after a block gives
// the file back with its line ends as text mode stores them and one line end
// added at the end, for both ways of storing line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "hosts/section_stream.h"
#include "tests/hosts/string_streams.h"

namespace {

std::string Unblocked(const std::string& hosts, LineEnds lineEnds, std::size_t chunk) {
  StringSource source(hosts, chunk);
  StringSink sink;
  if (!CopyWithoutBlockSections(source, sink, lineEnds)) std::abort();
  return sink.data_;
}

bool Blocked(const std::string& hosts, LineEnds lineEnds) {
  StringSource source(hosts, hosts.size());
  return StreamHasBlockSection(source, lineEnds);
}

// What text mode makes of the bytes: CR LF read as LF, every LF written as CR LF.
std::string Normalised(const std::string& input, LineEnds lineEnds) {
  if (lineEnds == LineEnds::Lf) return input;
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const bool crBeforeLf = input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n';
    if (input[i] == '\n') out += '\r';
    if (!crBeforeLf) out += input[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The marker search against a plain one: lower-case everything, then find.
  std::string lower = input;
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (const std::string_view key : {kStartMarkerKey, kEndMarkerKey}) {
    if (ContainsIgnoringCase(input, key) != (lower.find(key) != std::string::npos)) std::abort();
  }
  if (lower.find(kStartMarkerKey) != std::string::npos) return 0;
  // Vary where the reads split the input, to reach CR LF across two reads.
  const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 7;
  for (const LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
    const std::string lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
    const std::string hosts = Unblocked(input, lineEnds, chunk);  // the removal before a block
    if (hosts != Normalised(input, lineEnds) || Blocked(hosts, lineEnds)) std::abort();
    const std::string blocked = hosts + BlockSectionText(lineEnds);
    if (!Blocked(blocked, lineEnds)) std::abort();
    if (Unblocked(blocked, lineEnds, chunk) != hosts + lineEnd) std::abort();
  }
  return 0;
}
