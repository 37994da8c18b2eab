// Reasons in test failure messages, worded as nimbrel-cli words them.
#pragma once

#include <ostream>

#include "reasons/reason_text.h"

inline std::ostream& operator<<(std::ostream& os, const Reason& reason) { return os << WordReason(reason); }
