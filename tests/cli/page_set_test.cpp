// Page sets as the command line spells them, and how a set meets a
// document of a given length.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "PageSetText.h"
#include "ResumeLedger.h"
#include "pictavel/PageSet.h"

using pictavel::kToTheLastPage;
using pictavel::PageSet;
using pictavel::PageSpan;
using Spans = std::vector<PageSpan>;
using namespace pictavel::cli;

namespace {

// These table tests check how page choices become sets and what the sets then do. ParsePageSet
// reads a spelling, ParseCommandLine builds a set from options, OutputOptionsText writes one into
// a resume record, and PlanPages splits one against a page count. A set that means every page has
// an empty span list throughout, so an empty expected list is a real result in valid rows and only
// a filler in refused ones.
TEST(PageSetText, ValidSpellingsMergeInOrderAndInvalidOnesSayWhy) {
  struct Case {
    const char* text;
    Spans spans;        // merged, for a valid text
    const char* error;  // a part of the message, or null
  };
  const std::vector<Case> cases{
      {"all", {}, nullptr},
      {"7", {{7, 7}}, nullptr},
      {"1,3,5-7,12-", {{1, 1}, {3, 3}, {5, 7}, {12, kToTheLastPage}}, nullptr},
      {"5-7,1,6-9,3-3,1", {{1, 1}, {3, 3}, {5, 9}}, nullptr},  // duplicates and overlaps merge
      {"1-3,4,5-6", {{1, 6}}, nullptr},                         // touching spans join
      {"4-,2,9", {{2, 2}, {4, kToTheLastPage}}, nullptr},       // to the end swallows later pages
      {"1-", {}, nullptr},                                      // from 1 to the end is every page
      {"9223372036854775806", {{9223372036854775806, 9223372036854775806}}, nullptr},
      {"", {}, "empty"},
      {"0", {}, "count from 1"},
      {"2-0", {}, "count from 1"},
      {"3-1", {}, "'3-1' runs backwards"},
      {"1,,2", {}, "empty"},
      {"1,", {}, "empty"},
      {",1", {}, "empty"},
      {"-5", {}, "no first page"},
      {"a", {}, "'a' is not a page number"},
      {"1-b", {}, "'b' is not a page number"},
      {"1-2-3", {}, "not a page number"},
      {"+3", {}, "not a page number"},
      {"1, 3", {}, "' 3' is not a page number"},
      {" 1", {}, "not a page number"},
      {"99999999999999999999", {}, "too large"},
      {"ALL", {}, "not a page number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // Starts from page 2 rather than a default set, so both outcomes show: a refused text must
    // leave page 2 there, and a valid one must replace it. "7" gives 7-7 alone, not 2 and 7.
    PageSet set({{2, 2}});
    const std::string error = ParsePageSet(c.text, set);
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(set, PageSet({{2, 2}})) << "a refused text leaves the set alone";
      continue;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(set.Spans(), c.spans);
    // Refused rows have left the loop by now, so an empty expected list here can only mean every
    // page, as for "all" and "1-".
    EXPECT_EQ(set.IsEveryPage(), c.spans.empty());
    // The spelling written back reads as the same set.
    PageSet again;
    // Parses the merged form, so "5-7,1,6-9,3-3,1" is written from 1, 3 and 5-9. For every page
    // the span list is empty, yet the text made from it must not be, since the parser refuses
    // empty text.
    EXPECT_EQ(ParsePageSet(PageSpansText(set.Spans()), again), "");
    EXPECT_EQ(again, set);
  }
}

TEST(PageSetText, FirstAndLastPageOptionsMakeOneRangeAndNeverJoinPages) {
  struct Case {
    std::vector<const char*> arguments;
    Spans spans;
    const char* error;
  };
  // A missing end is filled in: -f 3 alone runs to the last page and -l 4 alone starts at page 1.
  // Equal ends are a valid range of one page, and --pages is refused beside either option,
  // whichever comes first.
  const std::vector<Case> cases{
      {{"-f", "3"}, {{3, kToTheLastPage}}, nullptr},
      {{"-l", "4"}, {{1, 4}}, nullptr},
      {{"-f", "2", "--last-page", "5"}, {{2, 5}}, nullptr},
      {{"-f3", "-l3"}, {{3, 3}}, nullptr},
      {{"-f", "5", "-l", "4"}, {}, "-f 5 comes after -l 4"},
      {{"-f", "0"}, {}, "expected a page number"},
      {{"--pages", "1-2", "-f", "1"}, {}, "cannot be combined"},
      {{"-l", "2", "--pages", "all"}, {}, "cannot be combined"},
      {{"--pages", "3-1"}, {}, "runs backwards"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> arguments = c.arguments;
    // Completes the command line with an output and an input, so that a row can only be refused
    // for its page options.
    arguments.insert(arguments.end(), {"-o", "out", "in.pdf"});
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    SCOPED_TRACE(parsed.error);
    if (c.error) {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos);
      continue;
    }
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.commandLine.request.options.pages.Spans(), c.spans);
  }
}

// A run resumes only with the same pages; the pages records wrote before
// sets existed still read the same.
TEST(PageSetText, ResumeRecordsTellSetsApartAndKeepEarlierSpellings) {
  // Returns the value of the pages field alone: the 7 skips the length of " pages=", and the value
  // ends at the next space. If no space follows, the oversized count makes substr take the rest of
  // the text.
  const auto recordedPages = [](const std::string& pages) {
    pictavel::ImageConversion request;
    EXPECT_EQ(ParsePageSet(pages, request.options.pages), "");
    const std::string text = OutputOptionsText(request, false, std::nullopt);
    const auto start = text.find(" pages=") + 7;
    return text.substr(start, text.find(' ', start) - start);
  };
  // Every page, one page and one closed range are written with a leading 0, 1 or 2 and a colon.
  // Sets of several spans and open-ended ones use the command line's own spelling. Changing any of
  // these would stop an existing record from matching the same request.
  EXPECT_EQ(recordedPages("all"), "0:1-1");
  EXPECT_EQ(recordedPages("3"), "1:3-3");
  EXPECT_EQ(recordedPages("2-5"), "2:2-5");
  EXPECT_EQ(recordedPages("1,3"), "1,3");
  EXPECT_EQ(recordedPages("3-"), "3-");
  // Builds the 1000 odd numbers from 1 to 1999. No two touch, so nothing merges, and the record
  // must carry the whole list without shortening it.
  std::string many = "1";
  for (int page = 3; page < 2000; page += 2) many.append(",").append(std::to_string(page));
  EXPECT_EQ(recordedPages(many), many);
}

TEST(PagePlans, PagesPastTheEndAreLeftOutAndTheWindowsRangeIsMovedIn) {
  struct Case {
    PageSet set;
    std::int64_t pageCount;
    Spans pages, leftOut;
  };
  // A span that crosses the end is cut in two: with 14 pages, 12-20 draws 12-14 and leaves out
  // 15-20. An open-ended span that starts inside the document leaves nothing out, while one that
  // starts at 15 is left out whole. A clamped range wholly past the end becomes the full document,
  // and a clamped single page becomes page 1.
  const std::vector<Case> cases{
      {PageSet(), 14, {{1, 14}}, {}},
      {PageSet({{20, 30}}), 14, {}, {{20, 30}}},
      {PageSet({{1, 1}, {3, 3}, {12, 20}, {40, kToTheLastPage}}), 14, {{1, 1}, {3, 3}, {12, 14}},
       {{15, 20}, {40, kToTheLastPage}}},
      {PageSet({{12, kToTheLastPage}}), 14, {{12, 14}}, {}},
      {PageSet({{15, kToTheLastPage}}), 14, {}, {{15, kToTheLastPage}}},
      // The window's From and To never leave a page out.
      {PageSet::Clamped(pictavel::PageRange::Range, 20, 30), 14, {{1, 14}}, {}},
      {PageSet::Clamped(pictavel::PageRange::OnePage, 20, 20), 14, {{1, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PageSpansText(c.set.Spans()));
    const pictavel::PagePlan plan = pictavel::PlanPages(c.set, c.pageCount);
    EXPECT_EQ(plan.pages, c.pages);
    EXPECT_EQ(plan.leftOut, c.leftOut);
  }
}

}  // namespace
