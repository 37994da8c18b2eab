// Every registry key and value that the programs read or write for the
// choices, in one table: the Group Policy templates (packaging/policy) may
// write only these, and a test holds them to it. Paths are below
// HKEY_LOCAL_MACHINE, in the 64-bit view on 64-bit Windows.
#pragma once

// The machine's own choices: REG_MULTI_SZ values, one name a string, each
// list replaced in one write.
constexpr char kMachineChoicesKey[] = "SOFTWARE\\Nimbrel";
constexpr char kAllowValue[] = "Allow";
constexpr char kDenyValue[] = "Deny";
// A pause's end (REG_QWORD, seconds since 1970 UTC), while one is pending.
constexpr char kPauseValue[] = "Pause";

// An administrator's policy, as Group Policy lists are laid out: a key for
// each list with one REG_SZ value an entry (whatever the values' names), and
// REG_DWORD switches beside them.
constexpr char kPolicyKey[] = "SOFTWARE\\Policies\\Nimbrel";
constexpr char kPolicyAllowKey[] = "SOFTWARE\\Policies\\Nimbrel\\Allow";
constexpr char kPolicyDenyKey[] = "SOFTWARE\\Policies\\Nimbrel\\Deny";
// 0: only the policy's lists count.
constexpr char kAllowLocalChoicesValue[] = "AllowLocalChoices";
// 1: unblocking is refused.
constexpr char kKeepBlockedValue[] = "KeepBlocked";

struct RegistryName {
  const char* key;
  const char* value;  // empty for a key whose every value is an entry of a list
};

constexpr RegistryName kRegistryNames[] = {
    {kMachineChoicesKey, kAllowValue},
    {kMachineChoicesKey, kDenyValue},
    {kMachineChoicesKey, kPauseValue},
    {kPolicyAllowKey, ""},
    {kPolicyDenyKey, ""},
    {kPolicyKey, kAllowLocalChoicesValue},
    {kPolicyKey, kKeepBlockedValue},
};
