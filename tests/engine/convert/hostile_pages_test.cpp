// Documents built to hang or to pass for converted: a page tree that lies
// about its size, pages that draw for minutes or eat memory, pages without
// a usable box. Each ends soon, and a page that was not drawn is a failure
// with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "convert/PageConversionRun.h"
#include "support/Convert.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::FixturePage;
using fixtures::Request;
using fixtures::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

// A page tree that claims 2147483647 pages and holds one.
void WriteLyingPageCount(const fs::path& path) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
      "<< /Length 22 >>\nstream\n0 0 1 rg 9 9 99 99 re f\nendstream",
  };
  fixtures::WriteBytes(path, fixtures::PdfFromObjects(objects));
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class CancelAfterSeconds final : public pictavel::ConversionProgress {
 public:
  explicit CancelAfterSeconds(double seconds) : deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                            std::chrono::duration<double>(seconds))) {}
  bool IsCancelled() override { return Clock::now() >= deadline_; }
  void PageStarted(std::int64_t) override {}

 private:
  const Clock::time_point deadline_;
};

}  // namespace

TEST(HostilePages, LyingPageCountEndsAtTheFirstMissingPage) {
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    pictavel::SetPageWorkerCount(workers);
    TempDir dir;
    const fs::path pdf = dir.path() / "liar.pdf";
    WriteLyingPageCount(pdf);
    fs::create_directory(dir.path() / "out");
    Request request(pdf, dir.path() / "out");
    const auto start = Clock::now();
    EXPECT_EQ(request.Run(), 0);
    // Milliseconds on an idle machine; walking the claimed pages took hours.
    // The bound leaves room for a loaded one.
    EXPECT_LT(SecondsSince(start), 5.0);
    ASSERT_FALSE(request.report.failedPages.empty());
    if (workers == 1) {
      EXPECT_EQ(request.report.pagesWritten, 1);
      EXPECT_EQ(request.report.failedPages.front().pageNumber, 2);
      EXPECT_NE(request.report.failedPages.front().reason.find("does not exist"), std::string::npos);
    } else {
      // Page 1 may still be waiting for its worker when a missing page
      // ends the run; whichever missing page fails first says why.
      EXPECT_LE(request.report.pagesWritten, 1);
      const auto missing = std::find_if(request.report.failedPages.begin(), request.report.failedPages.end(),
                                        [](const auto& failed) { return failed.pageNumber >= 2; });
      ASSERT_NE(missing, request.report.failedPages.end());
      EXPECT_NE(missing->reason.find("does not exist"), std::string::npos);
    }
  }
  pictavel::SetPageWorkerCount(0);
}

TEST(HostilePages, CancelStopsAPageBeingDrawn) {
  TempDir dir;
  const fs::path pdf = dir.path() / "heavy.pdf";
  fixtures::WritePdf(pdf, {fixtures::HeavyPage()});
  CancelAfterSeconds target(0.3);
  Request request(pdf, dir.path());
  request.record.progress = &target;
  const auto start = Clock::now();
  EXPECT_EQ(request.Run(), 0);
  // The page alone takes minutes; the cancel reaches it within the tick.
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_TRUE(request.report.cancelled);
  EXPECT_TRUE(request.report.failedPages.empty());
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"heavy.pdf"});
}

struct BudgetCase {
  const char* label;
  pictavel::PageBudget budget;
  const char* reason;
};

class PageBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(PageBudget, APageOverBudgetFailsWithItsReason) {
  const BudgetCase& c = GetParam();
  TempDir dir;
  const fs::path pdf = dir.path() / "heavy.pdf";
  fixtures::WritePdf(pdf, {fixtures::HeavyPage()});
  Request request(pdf, dir.path());
  request.record.pageBudget = c.budget;
  const auto start = Clock::now();
  EXPECT_EQ(request.Run(), 0);
  EXPECT_LT(SecondsSince(start), 20.0);
  ASSERT_EQ(request.report.failedPages.size(), 1u);
  EXPECT_EQ(request.report.failedPages[0].pageNumber, 1);
  EXPECT_EQ(request.report.failedPages[0].reason, c.reason);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"heavy.pdf"});
}

INSTANTIATE_TEST_SUITE_P(
    Heavy, PageBudget,
    testing::Values(BudgetCase{"Time", {0.5, 0}, "the page took longer than 0.5 s"},
                    BudgetCase{"Memory", {0, 4 << 20}, "drawing the page needs more than 4 MB of memory"}),
    [](const auto& test) { return std::string(test.param.label); });

// Many bands that each draw well within the limit: the limit is the page's,
// across all its bands and its encoding, not each band's.
class BandedPageTime : public testing::TestWithParam<pictavel::ImageType> {};

TEST_P(BandedPageTime, ABandedPageFailsAtItsDeadline) {
  TempDir dir;
  const fs::path pdf = dir.path() / "bands.pdf";
  FixturePage page;
  page.content.clear();
  for (int i = 0; i < 20000; ++i) page.content += i % 2 ? "1 0 0 rg 0 0 612 792 re f\n" : "0 0 1 rg 0 0 612 792 re f\n";
  fixtures::WritePdf(pdf, {page});
  Request request(pdf, dir.path(), GetParam(), 72);
  request.record.pageBudget.seconds = 2.0;
  request.record.pageBudget.bandMemoryBytes = 612 * 4 * 2;  // two rows a band: about 400 bands
  const auto start = Clock::now();
  EXPECT_EQ(request.Run(), 0);
  EXPECT_LT(SecondsSince(start), 4.0);
  ASSERT_EQ(request.report.failedPages.size(), 1u);
  EXPECT_EQ(request.report.failedPages[0].reason, "the page took longer than 2 s");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"bands.pdf"});
}

INSTANTIATE_TEST_SUITE_P(Engine, BandedPageTime, testing::Values(pictavel::ImageType::PNG, pictavel::ImageType::TIFF));

struct BoxCase {
  const char* label;
  FixturePage page;
  int width, height;
};

FixturePage Page(const std::string& mediaBox, int rotate = 0, const std::string& extra = {}) {
  FixturePage page;
  page.mediaBox = mediaBox;
  page.rotate = rotate;
  page.extra = extra;
  return page;
}

class PageBoxes : public testing::TestWithParam<BoxCase> {};

// A page without a usable MediaBox is drawn on the default letter page, as
// other readers draw it; a UserUnit page comes out at its physical size.
TEST_P(PageBoxes, PagesAreDrawnAtTheirSize) {
  const BoxCase& c = GetParam();
  TempDir dir;
  const fs::path pdf = dir.path() / "page.pdf";
  fixtures::WritePdf(pdf, {c.page});
  fs::create_directory(dir.path() / "out");
  Request request(pdf, dir.path() / "out", pictavel::ImageType::PNG, 72);
  EXPECT_EQ(request.Run(), 1);
  const auto image = fixtures::ReadImage(dir.path() / "out" / "page.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PageBoxes,
    testing::Values(BoxCase{"NoMediaBox", Page(""), 612, 792}, BoxCase{"EmptyMediaBox", Page("0 0 0 0"), 612, 792},
                    BoxCase{"UnreadableMediaBox", Page("/a /b"), 612, 792},
                    BoxCase{"UserUnit", Page("0 0 300 200", 0, "/UserUnit 2"), 600, 400},
                    BoxCase{"UserUnitRotated", Page("0 0 300 200", 90, "/UserUnit 1.5"), 300, 450}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(HostilePages, UserUnitPagesOfTheCorpusComeOutAtPhysicalSize) {
  // Pages 2, 6, 10 and 14 carry UserUnit 2, 1.5, 0.75 and 1.25.
  const struct {
    int page, width, height;
  } cases[] = {{2, 1224, 1584}, {6, 1188, 918}, {10, 459, 594}, {14, 990, 765}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    TempDir out;
    Request request(Corpus("rotate-negative-and-over-360.pdf"), out.path(), pictavel::ImageType::PNG, 72);
    request.Pages(pictavel::PageRange::OnePage, c.page, c.page);
    ASSERT_EQ(request.Run(), 1);
    ASSERT_EQ(out.Files().size(), 1u);
    const auto image = fixtures::ReadImage(out.path() / out.Files()[0]);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
  }
}
