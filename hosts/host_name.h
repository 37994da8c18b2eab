// The names a person allows or blocks of their own: checked before anything
// is stored, each refusal with a reason that says what to type instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "reasons/reason.h"

// Names of one's own to block, at most: the hosts file stays small enough for
// the DNS Client, which files of tens of thousands of rows stall for minutes.
constexpr std::size_t kMaxOwnNames = 2000;

// Whether `typed` is a host name that a hosts-file row can hold: labels of 1
// to 63 letters, digits and hyphens, none starting or ending with a hyphen,
// at least two of them, 253 characters at most; an international name in its
// xn-- form. Not an IP address, localhost, a wildcard, nor anything with a
// space or '#'. On success `name` is `typed` in lower case; otherwise
// `reason` says what is wrong, with `typed` as its first detail.
bool CheckHostName(std::string_view typed, std::string& name, Reason& reason);

// The same, and for a name to block also: not one of the Microsoft service
// domains (or a name below one) whose block makes Microsoft Defender reset
// the whole hosts file.
bool CheckNameToBlock(std::string_view typed, std::string& name, Reason& reason);

// Whether `name` equals `parent` or lies below it (ads.example.com below
// example.com), ignoring ASCII case.
bool IsSameOrBelow(std::string_view name, std::string_view parent);
