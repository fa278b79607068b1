// Which pages of a document a request converts, and what became of that
// choice once the document's page count is known.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace pictavel {

// Which pages of the document the window converts: its stored codes.
enum class PageRange : std::int32_t {
  All = 0,
  OnePage = 1,  // the first page alone
  Range = 2,    // the first page to the last
};

constexpr PageRange PageRangeFromCode(std::int64_t code) {
  return code == 1 ? PageRange::OnePage : code == 2 ? PageRange::Range : PageRange::All;
}

// The last page of a span that runs to the end of the document, whatever
// its length.
constexpr std::int64_t kToTheLastPage = std::numeric_limits<std::int64_t>::max();

// Pages `first` to `last`, both included.
struct PageSpan {
  std::int64_t first = 1;
  std::int64_t last = 0;
  std::int64_t Count() const { return last >= first ? last - first + 1 : 0; }
  bool operator==(const PageSpan&) const = default;
};

class PageSet {
 public:
  // Every page.
  PageSet() = default;
  // The pages of `spans`, which may overlap, touch and come in any order;
  // they are kept merged and in order. No span, or one from page 1 to the
  // last page, is every page.
  explicit PageSet(std::vector<PageSpan> spans);
  // The window's From and To: pages outside the document are moved into it
  // rather than left out. A first page outside it is page 1, a last page
  // past it is the document's last; one page outside it is page 1.
  static PageSet Clamped(PageRange range, std::int64_t first, std::int64_t last);

  bool IsEveryPage() const;
  // Merged and in order; empty for every page.
  const std::vector<PageSpan>& Spans() const { return spans_; }
  // The first page asked for (1 for every page), which numbers the files
  // when a request asks for numbers counted from its first page.
  std::int64_t FirstAsked() const;
  // How a set of the window's is moved into the document; none for a set
  // whose pages outside the document are left out.
  const std::optional<PageRange>& Clamping() const { return clamped_; }

  bool operator==(const PageSet&) const = default;

 private:
  std::vector<PageSpan> spans_;
  std::optional<PageRange> clamped_;  // the window's choice, kept as given
};

// The pages a run converts, in order, and those it was asked for that the
// document does not have.
struct PagePlan {
  std::vector<PageSpan> pages;
  std::vector<PageSpan> leftOut;
  std::int64_t Count() const;
  std::int64_t First() const { return pages.empty() ? 1 : pages.front().first; }
};

PagePlan PlanPages(const PageSet& set, std::int64_t pageCount);

}  // namespace pictavel
