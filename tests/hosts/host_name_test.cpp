// The names a person may allow or block: each refusal with the sentence it
// gives, and the names that pass in the form they are stored.
#include <gtest/gtest.h>

#include <string>

#include "hosts/host_name.h"
#include "reasons/reason_text.h"

namespace {

TEST(HostName, RefusalsSayWhatToTypeInstead) {
  const std::string longLabel(64, 'a');
  const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                               std::string(62, 'd');  // 254 characters
  const struct {
    std::string typed;
    bool toBlock;
    std::string says;
  } cases[] = {
      {"", false, "A name is needed. Type a host name, such as ads.example.com. (\"\")"},
      {"ads example.com", false,
       "A host name holds no spaces. Type the name alone, without spaces or tabs. (\"ads example.com\")"},
      {"ads.example.com\t", false,
       "A host name holds no spaces. Type the name alone, without spaces or tabs. (\"ads.example.com\t\")"},
      {"ads.example.com#x", false,
       "A host name holds no \"#\", which starts a comment in the hosts file. Type the name alone. "
       "(\"ads.example.com#x\")"},
      {"*.example.com", false,
       "The hosts file knows no wildcards. Type each host name in full, such as ads.example.com; an allowed name "
       "also allows every name below it. (\"*.example.com\")"},
      {"192.0.2.7", false,
       "This is an IP address, not a host name. Type the host name instead, such as ads.example.com. "
       "(\"192.0.2.7\")"},
      {"2001:db8::7", false,
       "This is an IP address, not a host name. Type the host name instead, such as ads.example.com. "
       "(\"2001:db8::7\")"},
      {"b\xC3\xBC"
       "cher.example",
       false,
       "The hosts file holds international names in their xn-- form. Type that form of the name, such as "
       "xn--bcher-kva.example. (\"b\xC3\xBC"
       "cher.example\")"},
      {"ads_1.example.com", false,
       "A host name holds only letters, digits, hyphens and dots. Type the name without other characters. "
       "(\"ads_1.example.com\")"},
      {"https://ads.example.com/", false,
       "A host name holds only letters, digits, hyphens and dots. Type the name without other characters. "
       "(\"https://ads.example.com/\")"},
      {"LocalHost", false,
       "Names of localhost stand for this computer and stay as the system has them. Type another host name. "
       "(\"LocalHost\")"},
      {"app.localhost", false,
       "Names of localhost stand for this computer and stay as the system has them. Type another host name. "
       "(\"app.localhost\")"},
      {longName, false,
       "A host name is at most 253 characters long. Check the name, then type it again. (\"" + longName + "\")"},
      {".example.com", false,
       "A host name has no empty part: no dot at its start or end, and never two dots in a row. Type the name "
       "without them. (\".example.com\")"},
      {"example.com.", false,
       "A host name has no empty part: no dot at its start or end, and never two dots in a row. Type the name "
       "without them. (\"example.com.\")"},
      {"ads..example.com", false,
       "A host name has no empty part: no dot at its start or end, and never two dots in a row. Type the name "
       "without them. (\"ads..example.com\")"},
      {longLabel + ".com", false,
       "Each part of a host name between its dots is at most 63 characters long. Check the name, then type it "
       "again. (\"" +
           longLabel + ".com\")"},
      {"-ads.example.com", false,
       "No part of a host name starts or ends with a hyphen. Check the name, then type it again. "
       "(\"-ads.example.com\")"},
      {"ads.example-.com", false,
       "No part of a host name starts or ends with a hyphen. Check the name, then type it again. "
       "(\"ads.example-.com\")"},
      {"example", false,
       "A host name has at least two parts with a dot between them, such as example.com. Type the whole name. "
       "(\"example\")"},
      {"Telemetry.Microsoft.com", true,
       "Microsoft Defender resets the whole hosts file, every block with it, when the file blocks a name of "
       "microsoft.com, one of Microsoft's own service domains. Leave this name unblocked. "
       "(\"Telemetry.Microsoft.com\")"},
      {"windowsupdate.com", true,
       "Microsoft Defender resets the whole hosts file, every block with it, when the file blocks a name of "
       "windowsupdate.com, one of Microsoft's own service domains. Leave this name unblocked. "
       "(\"windowsupdate.com\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string name = "untouched";
    Reason reason;
    const bool accepted = c.toBlock ? CheckNameToBlock(c.typed, name, reason) : CheckHostName(c.typed, name, reason);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(WordReason(reason), c.says);
  }
}

TEST(HostName, NamesThatPassAreStoredInLowerCase) {
  const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                              std::string(61, 'd');  // 253 characters
  const struct {
    std::string typed, stored;
  } cases[] = {
      {"Ads.Example.COM", "ads.example.com"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"3lift.com", "3lift.com"},
      {"a-b.c-d.example", "a-b.c-d.example"},
      {"1.2.3.example", "1.2.3.example"},
      {longest, longest},
      // Only the block of a Microsoft name resets the file; allowing one is harmless.
      {"notmicrosoft.com", "notmicrosoft.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string name;
    Reason reason;
    EXPECT_TRUE(CheckNameToBlock(c.typed, name, reason)) << WordReason(reason);
    EXPECT_EQ(name, c.stored);
  }
  std::string name;
  Reason reason;
  EXPECT_TRUE(CheckHostName("www.microsoft.com", name, reason)) << WordReason(reason);
}

TEST(HostName, SameOrBelowGoesByWholeLabels) {
  EXPECT_TRUE(IsSameOrBelow("doubleclick.net", "doubleclick.net"));
  EXPECT_TRUE(IsSameOrBelow("stats.g.DoubleClick.net", "doubleclick.NET"));
  EXPECT_FALSE(IsSameOrBelow("notdoubleclick.net", "doubleclick.net"));
  EXPECT_FALSE(IsSameOrBelow("doubleclick.net", "g.doubleclick.net"));
}

}  // namespace
