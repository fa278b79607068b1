// Every failure says why: the report of a run names the reason of the
// document or of each failed page, never just "some pages failed".
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <functional>

#include "pdf/RendererFailure.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;

namespace {

struct ReasonCase {
  const char* label;
  // Prepares the request in `dir`; the default is tracemonkey.pdf page 1
  // as PNG at 20 dpi into dir/out.
  std::function<void(Request&, const fs::path& dir)> prepare;
  bool documentLevel;  // a reason for the whole document, not for a page
  const char* reason;  // a part of the reason
};

class FailureReasons : public testing::TestWithParam<ReasonCase> {};

const std::string kLongName(260, 'n');

}  // namespace

TEST_P(FailureReasons, TheReportSaysWhy) {
  const ReasonCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  Request request(Corpus("tracemonkey.pdf"), dir.path() / "out");
  request.Pages(pictavel::PageRange::OnePage, 1, 1);
  c.prepare(request, dir.path());
  EXPECT_EQ(request.Run(), 0);
  const pictavel::ConversionReport& report = request.report;
  std::string reason = report.documentFailure;
  if (!c.documentLevel) {
    EXPECT_TRUE(reason.empty()) << reason;
    ASSERT_EQ(report.failedPages.size(), 1u);
    EXPECT_EQ(report.failedPages[0].pageNumber, 1);
    reason = report.failedPages[0].reason;
  }
  EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, FailureReasons,
    testing::Values(
        ReasonCase{"UnwritableFolder", [](Request& r, const fs::path&) { r.destination = "/sys"; }, false,
                   "cannot write into the folder /sys"},
        ReasonCase{"MissingFolder", [](Request& r, const fs::path& d) { r.destination = d / "gone"; }, true,
                   "does not exist"},
        ReasonCase{"NameTooLong", [](Request& r, const fs::path&) { r.record.outputBaseName = kLongName; }, false,
                   "the file name is too long"},
        // GIF needs the whole page at once; types that take rows in order
        // draw such a page in bands.
        ReasonCase{"PageTooLarge",
                   [](Request& r, const fs::path&) {
                     r.record.options.resolution = 4608;
                     r.record.options.imageType = pictavel::ImageType::GIF;
                   },
                   false,
                   "the largest resolution that fits is "},
        ReasonCase{"SizeRoundsToZero",
                   [](Request& r, const fs::path&) {
                     r.record.resizeEnabled = 1;
                     r.record.resizeOptions = {0.4, 0, pictavel::SizeUnit::Pixels};
                   },
                   false, "less than one pixel"},
        ReasonCase{"NoEncoder", [](Request& r, const fs::path&) { r.record.options.imageType = pictavel::ImageType::QuickTime; }, true,
                   "no encoder"},
        ReasonCase{"Folder", [](Request& r, const fs::path& d) { r.source = d; }, true, "a folder"},
        ReasonCase{"MissingFile", [](Request& r, const fs::path& d) { r.source = d / "none.pdf"; }, true,
                   "no such file"},
        ReasonCase{"NotAPdf", [](Request& r, const fs::path&) { r.source = Corpus("not-a-pdf-png.pdf"); }, true,
                   "not a PDF document"},
        ReasonCase{"PasswordNeeded",
                   [](Request& r, const fs::path&) {
                     r.source = Corpus("enc-rc4-40-user.pdf");
                     r.hasPassword = false;
                   },
                   true, "a password is needed"},
        ReasonCase{"WrongPassword",
                   [](Request& r, const fs::path&) {
                     r.source = Corpus("enc-rc4-40-user.pdf");
                     r.password = "nope";
                   },
                   true, "wrong password"},
        // The repair meets an encryption entry of another revision: damage,
        // not a password the user got wrong.
        ReasonCase{"RepairedAndLocked",
                   [](Request& r, const fs::path&) { r.source = Corpus("damaged-xref-repairable.pdf"); }, true,
                   "damaged"},
        // A hundred forms, each drawing the next: the renderer's own words
        // are "exception stack overflow!".
        ReasonCase{"NestedTooDeeply",
                   [](Request& r, const fs::path&) {
                     r.source = fs::path(PICTAVEL_SOURCE_DIR) / "tests/fuzz/regressions/nested-forms-100-deep.pdf";
                   },
                   false, "the page's content is nested too deeply"}),
    [](const auto& test) { return std::string(test.param.label); });

namespace {

struct DiskCase {
  const char* label;
  pictavel::ImageType type;
  std::int64_t lastPage;
  std::uint64_t bandMemoryBytes;  // 0: the default; small: the page is drawn in bands
};

class FullDisk : public testing::TestWithParam<DiskCase> {};

}  // namespace

// A full disk, on a small file system of its own when the test may mount
// one, says so whatever the type and whichever way the page is written.
TEST_P(FullDisk, SaysTheDiskIsFull) {
  const DiskCase& c = GetParam();
  TempDir dir;
  const fs::path small = dir.path() / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  Request request(Corpus("tracemonkey.pdf"), small, c.type, 100);
  request.Pages(pictavel::PageRange::Range, 1, c.lastPage);
  request.record.pageBudget.bandMemoryBytes = c.bandMemoryBytes;
  EXPECT_EQ(request.Run(), 0);
  const std::vector<std::string> left = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(small)) names.push_back(entry.path().filename().string());
    return names;
  }();
  ::umount(small.c_str());
  ASSERT_FALSE(request.report.failedPages.empty());
  for (const pictavel::PageFailure& failure : request.report.failedPages) {
    EXPECT_NE(failure.reason.find("the disk is full"), std::string::npos)
        << "page " << failure.pageNumber << ": " << failure.reason;
  }
  EXPECT_TRUE(left.empty());  // no temporary file stays behind
}

INSTANTIATE_TEST_SUITE_P(
    Engine, FullDisk,
    testing::Values(DiskCase{"Bmp", pictavel::ImageType::BMP, 1, 0},
                    DiskCase{"MultiPageTiff", pictavel::ImageType::MultiPageTIFF, 2, 0},
                    // OpenEXR writes its offset table last, at a place it seeks back to.
                    DiskCase{"OpenExr", pictavel::ImageType::OpenEXR, 1, 0},
                    DiskCase{"MultiPageTiffInBands", pictavel::ImageType::MultiPageTIFF, 2, 64 << 10}),
    [](const auto& test) { return std::string(test.param.label); });

namespace {

struct RendererTextCase {
  const char* rendererText;
  bool outOfMemory;
  pictavel::platform::RendererStage stage;
  const char* reason;
};

}  // namespace

// The renderer's texts never reach the user; those it is known to throw get
// words of their own, and any other a plain one.
TEST(FailureReasons, RendererTextsBecomePlainReasons) {
  using pictavel::platform::RendererStage;
  const RendererTextCase cases[] = {
      {"exception stack overflow!", false, RendererStage::DrawingPage, "the page's content is nested too deeply"},
      {"cycle in page tree", false, RendererStage::LoadingPage, "the document refers to itself in a loop"},
      {"cannot find page 7", false, RendererStage::LoadingPage, "the document's list of pages is damaged"},
      {"whatever it says", true, RendererStage::DrawingPage, "out of memory while drawing the page"},
      {"unknown keyword: 'zz'", false, RendererStage::DrawingPage, "the page's content is damaged"},
      {"unknown keyword: 'zz'", false, RendererStage::LoadingPage, "the page is damaged and cannot be read"},
  };
  for (const RendererTextCase& c : cases) {
    EXPECT_EQ(pictavel::platform::PlainPageFailure(c.rendererText, c.outOfMemory, c.stage), c.reason)
        << c.rendererText;
  }
}
