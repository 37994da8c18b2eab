// The English sentence for each reason kind, with %1 and %2 for its details,
// and the wording of a reason from such a table.
#pragma once

#include <string>
#include <string_view>

#include "reasons/reason.h"

// The sentence for `kind`: what happened, what to do next, then the details.
const char* ReasonSentence(ReasonKind kind);

// `sentence` with %1 and %2 replaced by `first` and `second`; any other % stays.
std::string FillSentence(std::string_view sentence, std::string_view first, std::string_view second);

// The reason and the ones after it, each worded from `sentenceOf`, one
// paragraph each; "" for no reason.
using SentenceSource = std::string (*)(ReasonKind kind);
std::string WordReason(const Reason& reason, SentenceSource sentenceOf);
std::string WordReason(const Reason& reason);
