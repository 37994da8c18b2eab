// The built-in list of ad-serving host names that a block writes to the hosts file.
#pragma once

#include <cstddef>

// Rows of the table, of which the first kBlockListRows are filled. The two are
// separate on purpose: the writer writes exactly kBlockListRows rows.
constexpr std::size_t kBlockListCapacity = 250;
constexpr std::size_t kBlockListRows = 207;
// Each row is a NUL-padded field: "0.0.0.0 " and a host name, no line end.
constexpr std::size_t kBlockListFieldSize = 100;

extern const char BlockList[kBlockListCapacity][kBlockListFieldSize];
