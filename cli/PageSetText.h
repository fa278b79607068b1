// The page sets of the command line as the user spells them: "all", or a
// comma list of page numbers N, ranges A-B and ranges A- that run to the
// document's end ("1,3,5-7,12-").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pictavel/PageSet.h"

namespace pictavel::cli {

// Sets `set` from `text`; answers why the text is refused, or nothing.
std::string ParsePageSet(std::string_view text, PageSet& set);

// "1,3,5-7,12-"; "all" for no spans.
std::string PageSpansText(const std::vector<PageSpan>& spans);

// What a document converted without the pages `leftOut` warns of; nothing
// when none were left out.
std::string LeftOutWarning(const std::vector<PageSpan>& leftOut, std::int64_t pageCount);

}  // namespace pictavel::cli
