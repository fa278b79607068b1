// The document job every front end uses: what it refuses before anything is
// made, where the images go, and what a failed or cancelled document leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <vector>

#include "pictavel/DocumentJob.h"
#include "pictavel/OutputRun.h"
#include "pictavel/WatchFolders.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::TempDir;
using pictavel::DocumentJob;
using pictavel::DocumentStatus;

namespace {

// The default of 10 dpi keeps the images tiny, since a PDF point is 1/72 inch: a page 612 points
// wide comes out 85 pixels wide. Options not set here keep the defaults of the request.
pictavel::ImageConversion PngRequest(std::int64_t dpi = 10) {
  pictavel::ImageConversion request;
  request.options.imageType = pictavel::ImageType::PNG;
  request.options.resolution = dpi;
  return request;
}

// Takes the overload that does not throw, so a path that cannot be looked up counts as absent and
// the test fails on its expectation instead of an exception.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Asks for a stop once the engine has taken up `pages` pages.
class StopAfter final : public pictavel::ConversionProgress {
 public:
  explicit StopAfter(int pages) : pages_(pages) {}
  // The count only grows, so once this answers true it stays true. With `pages` at 2 it is false
  // after the first page start and true from the second on.
  bool IsCancelled() override { return started_.load() >= pages_; }
  void PageStarted(std::int64_t) override { ++started_; }

 private:
  const int pages_;
  // Atomic, so that a start counted on one thread is seen by a query from another.
  std::atomic<int> started_{0};
};

// One document with the passwords offered for it, in order. `reason` is read only where `opens` is
// false.
struct OpenCase {
  const char* name;
  const char* file;
  std::vector<std::string> passwords;
  bool opens;
  const char* reason;  // part of the reason when it does not
};

class DocumentJobOpening : public testing::TestWithParam<OpenCase> {};

TEST_P(DocumentJobOpening, RefusesWithTheReasonEveryFrontEndShows) {
  const OpenCase& c = GetParam();
  DocumentJob job(PngRequest(), Corpus(c.file));
  // Unlock is skipped when Open already refused, so the reason checked below belongs to the step
  // that said no.
  const bool opened = job.Open() && job.Unlock(pictavel::TryPasswords(c.passwords));
  EXPECT_EQ(opened, c.opens) << job.Reason();
  if (!c.opens) {
    // An empty `reason` is found in whatever text there is, so the NotAPdf and EmptyFile cases
    // only demand a refusal and leave its wording open.
    EXPECT_NE(job.Reason().find(c.reason), std::string::npos) << job.Reason();
  }
}

// The names become part of the test names, so they must be unique and hold nothing but letters and
// digits. Three cases share one locked file to fix the wording: no password or only the empty one
// means that one is needed, while "nope" after the empty one is a wrong password.
INSTANTIATE_TEST_SUITE_P(
    Jobs, DocumentJobOpening,
    testing::Values(OpenCase{"Plain", "tracemonkey.pdf", {}, true, ""},
                    OpenCase{"RightPasswordAfterWrongOne", "enc-aes128-user.pdf", {"nope", "ELXRTQWS"}, true, ""},
                    OpenCase{"EmptyUserPassword", "enc-aes128-emptyuser-copyok.pdf", {""}, true, ""},
                    OpenCase{"NoPasswordGiven", "enc-aes128-user.pdf", {}, false, "a password is needed"},
                    OpenCase{"OnlyTheEmptyPassword", "enc-aes128-user.pdf", {""}, false, "a password is needed"},
                    OpenCase{"WrongPassword", "enc-aes128-user.pdf", {"", "nope"}, false, "wrong password"},
                    OpenCase{"NoPages", "zero-pages-empty.pdf", {}, false, "the document has no pages"},
                    OpenCase{"NotAPdf", "not-a-pdf-png.pdf", {}, false, ""},
                    OpenCase{"EmptyFile", "empty-file.pdf", {}, false, ""}),
    [](const testing::TestParamInfo<OpenCase>& test) { return test.param.name; });

TEST(DocumentJob, AFailedDocumentTakesItsOwnFolderAwayAndSaysWhy) {
  TempDir dir, out;
  // The second page cannot be held as a bitmap, and GIF cannot take it in
  // bands: the document fails after its first page was written.
  std::vector<fixtures::FixturePage> pages(2, fixtures::FixturePage{"0 0 72 72", "", 0, ""});
  // 14400 points are 200 inches, so at 300 dpi the page is 60000 pixels on each side, 3.6 thousand
  // million in all. The first page, one inch square, needs only 300 by 300.
  pages[1].mediaBox = "0 0 14400 14400";
  fixtures::WritePdf(dir.path() / "big.pdf", pages);
  pictavel::ImageConversion request = PngRequest(300);
  request.options.imageType = pictavel::ImageType::GIF;
  pictavel::OutputRun run;
  // The request holds a bare pointer, so the run is declared before the job and outlives it.
  request.outputRun = &run;
  DocumentJob job(request, dir.path() / "big.pdf");
  ASSERT_TRUE(job.Open() && job.Unlock(pictavel::TryPasswords({})));
  // With true the job gets a folder of its own, named after the document without its extension:
  // big.pdf goes to "big".
  job.PlaceImagesIn(out.path(), true);
  EXPECT_EQ(job.Folder(), out.path() / "big");
  const pictavel::DocumentResult result = job.Convert();
  EXPECT_EQ(result.status, DocumentStatus::Failed);
  EXPECT_TRUE(result.ownFolderRemoved);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // reason begins with the page.
  EXPECT_EQ(result.reason.rfind("page 2: ", 0), 0u) << result.reason;
  // The image of page 1 had been written, and it goes away together with the folder.
  EXPECT_FALSE(Exists(out.path() / "big"));
}

TEST(DocumentJob, AFailedDocumentInASharedFolderLeavesTheFolder) {
  TempDir out;
  // Two levels are missing, and a shared folder is not made by the job, which is what lets the
  // conversion fail here.
  fs::path notThere = out.path() / "missing" / "deeper";
  DocumentJob job(PngRequest(), Corpus("tracemonkey.pdf"));
  ASSERT_TRUE(job.Open() && job.Unlock(pictavel::TryPasswords({})));
  job.PlaceImagesIn(notThere, false);
  const pictavel::DocumentResult result = job.Convert();
  EXPECT_EQ(result.status, DocumentStatus::Failed);
  EXPECT_FALSE(result.ownFolderRemoved);
  EXPECT_FALSE(result.reason.empty());
  EXPECT_TRUE(Exists(out.path()));
}

TEST(DocumentJob, OwnFolderFallsBackToTheSharedOneWhenItCannotBeMade) {
  TempDir out;
  // The stream is a temporary that closes at the end of this statement, so the file is on disk
  // before the job looks for a place. Its name is the one the document's own folder would get.
  std::ofstream(out.path() / "rotate-180") << "a file where the folder would go";
  DocumentJob job(PngRequest(), Corpus("rotate-180.pdf"));
  ASSERT_TRUE(job.Open() && job.Unlock(pictavel::TryPasswords({})));
  job.PlaceImagesIn(out.path(), true);
  EXPECT_EQ(job.Folder(), out.path());
  const pictavel::DocumentResult result = job.Convert();
  EXPECT_EQ(result.status, DocumentStatus::Converted) << result.reason;
  // The blocking file is neither replaced nor removed; the image lands beside it.
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"rotate-180", "rotate-180.png"}));
}

TEST(DocumentJob, ACancelKeepsTheOwnFolderAndWhatWasWritten) {
  TempDir out;
  StopAfter stop(2);
  pictavel::ImageConversion request = PngRequest(5);
  request.progress = &stop;
  // One page at a time, so that the stop comes after the first pages.
  struct OneWorker {
    OneWorker() { pictavel::SetPageWorkerCount(1); }
    // Runs on the early return of a failed ASSERT too, so later tests in this process do not
    // inherit the single worker.
    ~OneWorker() { pictavel::SetPageWorkerCount(0); }
  } oneWorker;
  DocumentJob job(request, Corpus("long-234-pages.pdf"));
  ASSERT_TRUE(job.Open() && job.Unlock(pictavel::TryPasswords({})));
  // The plan is known once the document is unlocked, before a folder is chosen.
  EXPECT_EQ(job.PlannedPages().Count(), 234);
  job.PlaceImagesIn(out.path(), true);
  const pictavel::DocumentResult result = job.Convert();
  EXPECT_EQ(result.status, DocumentStatus::Cancelled);
  // A cancel is told by the status alone; a reason is kept for failures.
  EXPECT_TRUE(result.reason.empty());
  EXPECT_FALSE(result.ownFolderRemoved);
  ASSERT_TRUE(fs::is_directory(out.path() / "long-234-pages"));
  EXPECT_GE(result.report.pagesWritten, 1);
  // A range and not an exact number, because it depends on when the engine asks about the stop. It
  // still proves that the job ended far short of 234 pages.
  EXPECT_LT(result.report.pagesWritten, 10);
  std::int64_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.path() / "long-234-pages")) ++files;
  // The iterator lists hidden files as well, so a half-written or temporary one left in the folder
  // would break the match.
  EXPECT_EQ(files, result.report.pagesWritten);
}

// The range as asked for, the length of the document, and the span expected. A `last` below
// `first` stands for an empty plan.
struct SpanCase {
  pictavel::PageRange range;
  std::int64_t start, end, pageCount;
  std::int64_t first, last;
};

TEST(PageSpans, TheRangeIsClampedToTheDocumentOnce) {
  using pictavel::PageRange;
  const SpanCase cases[] = {
      {PageRange::All, 5, 9, 12, 1, 12},
      {PageRange::All, 0, 0, 0, 1, 0},  // nothing to convert
      {PageRange::OnePage, 3, 0, 12, 3, 3},
      {PageRange::OnePage, 13, 0, 12, 1, 1},  // beyond the document: page 1
      {PageRange::Range, 2, 9, 3, 2, 3},      // the end is clamped
      {PageRange::Range, 0, 2, 3, 1, 2},      // a start before page 1 is page 1
      {PageRange::Range, 5, 9, 3, 1, 3},      // a start past the document is page 1
      {PageRange::Range, 3, 2, 5, 2, 2},      // a start after the end moves to it
      {PageRange::Range, 2, -4, 3, 1, 1},     // an end below 1 is page 1
  };
  for (const SpanCase& c : cases) {
    // Clamped does not know the length of the document; PlanPages gets it. For 5-9 of 3 pages the
    // start falls back to 1 and the end comes down to 3, giving 1-3.
    const pictavel::PagePlan plan =
        pictavel::PlanPages(pictavel::PageSet::Clamped(c.range, c.start, c.end), c.pageCount);
    const auto expected =
        c.last >= c.first ? std::vector<pictavel::PageSpan>{{c.first, c.last}} : std::vector<pictavel::PageSpan>{};
    EXPECT_EQ(plan.pages, expected) << c.range << " " << c.start << "-" << c.end << " of " << c.pageCount;
    // Pages cut off by clamping are not reported as left out.
    EXPECT_TRUE(plan.leftOut.empty());
  }
}

TEST(FailureText, OneWordingPerCause) {
  pictavel::ConversionReport report;
  // With neither a document failure nor a failed page recorded, the text falls back to a general
  // sentence.
  EXPECT_EQ(pictavel::ConversionFailureText(report), "some pages could not be written");
  report.failedPages = {{4, "too large"}, {7, "cannot write"}, {9, "cancelled"}};
  // Without a second argument one page is spelled out and the others are counted: 3 failed less 1
  // named leaves 2. A limit of 3 names them all and drops the tail.
  EXPECT_EQ(pictavel::ConversionFailureText(report), "page 4: too large; and 2 more pages");
  EXPECT_EQ(pictavel::ConversionFailureText(report, 2), "page 4: too large; page 7: cannot write; and 1 more pages");
  EXPECT_EQ(pictavel::ConversionFailureText(report, 3), "page 4: too large; page 7: cannot write; page 9: cancelled");
  report.documentFailure = "wrong password";
  // The failed pages are still in the report, but the failure of the whole document takes
  // precedence.
  EXPECT_EQ(pictavel::ConversionFailureText(report), "wrong password");
}

TEST(WatchFolders, TheWatchedFolderTakesNoImagesAndNoMovedDocuments) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  // A second path to the same folder, so that comparing the spelling of paths would not be enough
  // for the checks below.
  fs::create_directory_symlink(in, dir.path() / "link");
  using pictavel::CheckWatchFolders;
  using pictavel::WatchFolderConflict;
  EXPECT_EQ(CheckWatchFolders(in, out, std::nullopt), WatchFolderConflict::None);
  EXPECT_EQ(CheckWatchFolders(in, out, dir.path() / "done"), WatchFolderConflict::None);
  EXPECT_EQ(CheckWatchFolders(in, dir.path() / "link", std::nullopt), WatchFolderConflict::DestinationIsSource);
  EXPECT_EQ(CheckWatchFolders(in, in / ".." / "in", std::nullopt), WatchFolderConflict::DestinationIsSource);
  EXPECT_EQ(CheckWatchFolders(in, out, dir.path() / "link" / "."), WatchFolderConflict::MoveToIsSource);
  // Not made yet: compared by the path it would have.
  EXPECT_EQ(CheckWatchFolders(dir.path() / "new", dir.path() / "x" / ".." / "new", std::nullopt),
            WatchFolderConflict::DestinationIsSource);
  // Two folders that are both absent must not be taken for the same one.
  EXPECT_EQ(CheckWatchFolders(dir.path() / "new", dir.path() / "other", std::nullopt), WatchFolderConflict::None);
}

}  // namespace
