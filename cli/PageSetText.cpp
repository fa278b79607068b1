/*
 * Translates between page sets as typed and lists of spans, in both directions. ParsePageSet cuts
 * the text at commas, ParseSpan cuts an item at its first dash, and PageNumber reads the digits;
 * the reason for a refusal travels back up through `error`, and ParsePageSet adds what was
 * expected. LeftOutWarning words its pages through PageSpansText.
 */
#include "PageSetText.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace pictavel::cli {
namespace {

// "'ITEM' WHAT": built by appending, which GCC 12 does not mistake for an
// overlapping copy as it does a sum of literals and strings.
std::string Refusal(std::string_view item, std::string_view what) {
  std::string refusal(1, '\'');
  refusal.append(item).append("' ").append(what);
  return refusal;
}

// A page number of digits only: no sign, no spaces.
std::optional<std::int64_t> PageNumber(std::string_view text, std::string& error) {
  std::int64_t page = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, page);
  // The sign test is needed because std::from_chars accepts a minus. An overlong number still has
  // its digits consumed, so it passes here and gets its own message below.
  if (text.empty() || text.front() == '+' || text.front() == '-' || ptr != end || ec == std::errc::invalid_argument) {
    error = Refusal(text, "is not a page number");
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    error = Refusal(text, "is too large for a page number");
    return std::nullopt;
  }
  if (page < 1) {
    error = "pages count from 1";
    return std::nullopt;
  }
  return page;
}

std::optional<PageSpan> ParseSpan(std::string_view item, std::string& error) {
  const auto dash = item.find('-');
  if (dash == 0) {
    // For "-5" this reads: '-5' has no first page (1-5 from the start).
    error = Refusal(item, "has no first page (1").append(item).append(" from the start)");
    return std::nullopt;
  }
  const auto first = PageNumber(item.substr(0, dash), error);
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) return PageSpan{*first, *first};
  if (dash + 1 == item.size()) return PageSpan{*first, kToTheLastPage};
  // A second dash fails here: "1-2-3" leaves "2-3", which is not a number.
  const auto last = PageNumber(item.substr(dash + 1), error);
  if (!last) return std::nullopt;
  if (*last < *first) {
    error = Refusal(item, "runs backwards");
    return std::nullopt;
  }
  return PageSpan{*first, *last};
}

}  // namespace

std::string ParsePageSet(std::string_view text, PageSet& set) {
  constexpr std::string_view kExpected = "; expected all, or pages N, ranges A-B and A- (to the end) separated by commas";
  if (text == "all") {
    set = PageSet();
    return {};
  }
  std::vector<PageSpan> spans;
  std::string error;
  for (std::size_t start = 0;; ) {
    const auto comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // Also catches empty text and a trailing comma: after "1," the next item starts at the end and
    // is empty.
    if (item.empty()) return "an empty page number" + std::string(kExpected);
    const auto span = ParseSpan(item, error);
    if (!span) return error + std::string(kExpected);
    spans.push_back(*span);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Assigned last, so a refused text leaves the caller's set unchanged.
  set = PageSet(std::move(spans));
  return {};
}

std::string PageSpansText(const std::vector<PageSpan>& spans) {
  if (spans.empty()) return "all";
  std::string text;
  for (const PageSpan& span : spans) {
    if (!text.empty()) text += ',';
    text += std::to_string(span.first);
    // Tested first, so an open span prints as "12-" rather than with the marker's number.
    if (span.last == kToTheLastPage) {
      text += '-';
    } else if (span.last != span.first) {
      text.append("-").append(std::to_string(span.last));
    }
  }
  return text;
}

std::string LeftOutWarning(const std::vector<PageSpan>& leftOut, std::int64_t pageCount) {
  if (leftOut.empty()) return {};
  // Singular needs one span of one page: 5 gives "page 5", 5-7 gives "pages 5-7".
  const bool one = leftOut.size() == 1 && leftOut[0].Count() == 1;
  return (one ? "page " : "pages ") + PageSpansText(leftOut) + " left out: the document has " +
         std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

}  // namespace pictavel::cli
