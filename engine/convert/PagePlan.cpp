/*
 * Turns the pages asked for into ascending, separate spans that fit the document. A set is either
 * a list of spans, where an empty list means every page, or a clamped request. Planning cuts
 * listed spans at the last page and records the excess as left out, whereas a clamped request is
 * moved into the document and reports nothing left out.
 */
#include <algorithm>

#include "pictavel/PageSet.h"

namespace pictavel {

namespace {

// The window's rule, kept as it has always been.
PageSpan ClampedSpan(PageRange range, std::int64_t start, std::int64_t end, std::int64_t pageCount) {
  PageSpan span;
  const auto inDocument = [&](std::int64_t page) { return page >= 1 && page <= pageCount; };
  // With 10 pages, 12 to 5 gives 1-5, because a start outside the document becomes 1. A reversed 8
  // to 3 gives page 3 alone, and an end below 1 counts as 1.
  switch (range) {
    case PageRange::Range:
      span.first = inDocument(start) ? start : 1;
      span.last = std::min(std::max<std::int64_t>(end, 1), pageCount);
      if (span.first > span.last) span.first = span.last;
      break;
    case PageRange::OnePage:
      span.first = span.last = inDocument(start) ? start : 1;
      break;
    default:
      span.first = 1;
      span.last = pageCount;
      break;
  }
  return span;
}

}  // namespace

PageSet::PageSet(std::vector<PageSpan> spans) {
  std::erase_if(spans, [](const PageSpan& span) { return span.Count() == 0; });
  std::sort(spans.begin(), spans.end(), [](const PageSpan& a, const PageSpan& b) { return a.first < b.first; });
  for (const PageSpan& span : spans) {
    // Touching spans join too: 1-3,4 is 1-4.
    if (!spans_.empty() && (spans_.back().last == kToTheLastPage || span.first <= spans_.back().last + 1)) {
      // The larger end is kept because a span may lie inside the one before: 1-9 then 2-3 stays
      // 1-9. An open-ended span takes in all that follow, as sorting means they start no earlier.
      spans_.back().last = std::max(spans_.back().last, span.last);
    } else {
      spans_.push_back(span);
    }
  }
  // One span over the whole document is stored as the empty list, so both spellings count as every
  // page.
  if (spans_.size() == 1 && spans_[0].first <= 1 && spans_[0].last == kToTheLastPage) spans_.clear();
}

PageSet PageSet::Clamped(PageRange range, std::int64_t first, std::int64_t last) {
  PageSet set;
  // Stored as given, even reversed or out of range, since the page count needed to clamp it is
  // known only when planning.
  set.spans_ = {{first, last}};
  set.clamped_ = range;
  return set;
}

bool PageSet::IsEveryPage() const { return clamped_ ? *clamped_ == PageRange::All : spans_.empty(); }

std::int64_t PageSet::FirstAsked() const { return spans_.empty() ? 1 : spans_.front().first; }

std::int64_t PagePlan::Count() const {
  std::int64_t count = 0;
  for (const PageSpan& span : pages) count += span.Count();
  return count;
}

PagePlan PlanPages(const PageSet& set, std::int64_t pageCount) {
  PagePlan plan;
  if (set.IsEveryPage()) {
    if (pageCount > 0) plan.pages.push_back({1, pageCount});
    return plan;
  }
  if (set.Clamping()) {
    const PageSpan& asked = set.Spans().front();
    const PageSpan span = ClampedSpan(*set.Clamping(), asked.first, asked.last, pageCount);
    // A document without pages still gets its one page, which then fails
    // as a page that does not exist.
    if (span.Count() > 0) plan.pages.push_back(span);
    return plan;
  }
  // With 10 pages, 8-12 plans 8-10 and leaves out 11-12, while 15-20 is left out whole.
  for (const PageSpan& span : set.Spans()) {
    if (span.first <= pageCount) plan.pages.push_back({span.first, std::min(span.last, pageCount)});
    // A span to the end leaves nothing out once it starts in the document.
    const bool toTheEnd = span.last == kToTheLastPage;
    if (span.last > pageCount && (!toTheEnd || span.first > pageCount)) {
      plan.leftOut.push_back({std::max(span.first, pageCount + 1), span.last});
    }
  }
  return plan;
}

}  // namespace pictavel
