// No run loses a file: not the document being converted, not an earlier
// image when the new one fails, not a folder that carries an output's name,
// not the pages of another run writing into the same folder, not the pages
// written before a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Convert.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;
using Names = std::vector<std::string>;

namespace {

// Reads the whole file in binary mode, so comparing two results compares exact content. A file
// that can't be opened gives an empty string, just as an empty file does, so equality alone can't
// tell a missing file from an empty one.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every item directly in a folder, folders marked with a trailing slash.
Names Entries(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // is_directory follows links: a link to a plain file is listed without the slash, a link to a
    // folder with it.
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  // The directory iterator promises no order, and the lists are compared element by element. A
  // space sorts before a dot, so "rotate-180 1.png" comes ahead of "rotate-180.png", and expected
  // lists must be written that way.
  std::sort(names.begin(), names.end());
  return names;
}

// One document placed in the folder its own output goes to, under the name that output would take.
// `expected` holds the document and the numbered output beside it, in the order they are compared.
struct InputCase {
  const char* label;
  const char* corpusFile;
  const char* copyName;  // the document's name in the output folder
  pictavel::ImageType type;
  bool overwrite;
  Names expected;
};

class InputIsNeverAnOutput : public testing::TestWithParam<InputCase> {};

}  // namespace

TEST_P(InputIsNeverAnOutput, TheDocumentSurvivesItsOwnConversion) {
  const InputCase& c = GetParam();
  TempDir dir;
  const fs::path document = dir.path() / c.copyName;
  // The copy sits in the output folder on purpose: one.pdf converted to PDF would be written as
  // one.pdf again. The run has to move on to "one 1.pdf", whether overwriting is on or off.
  fs::copy_file(Corpus(c.corpusFile), document);
  const std::string before = Bytes(document);
  Request request(document, dir.path(), c.type, 20);
  request.record.overwriteExisting = c.overwrite;
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(Bytes(document), before);
  EXPECT_EQ(dir.Files(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    OneFolder, InputIsNeverAnOutput,
    testing::Values(InputCase{"PdfOverwrite", "rotate-180.pdf", "one.pdf", pictavel::ImageType::PDF, true, {"one 1.pdf", "one.pdf"}},
                    InputCase{"PdfNoOverwrite", "rotate-180.pdf", "one.pdf", pictavel::ImageType::PDF, false, {"one 1.pdf", "one.pdf"}},
                    InputCase{"IllustratorOverwrite", "babel-logo.ai", "logo.ai", pictavel::ImageType::Illustrator, true, {"logo 1.ai", "logo.ai"}}),
    [](const auto& test) { return std::string(test.param.label); });

// The other documents of a batch are as safe as the one being converted.
TEST(NoLoss, BatchDocumentsAreNeverReplaced) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  const fs::path first = dir.path() / "report.pdf";
  const fs::path second = dir.path() / "in" / "report.pdf";
  fs::copy_file(Corpus("rotate-180.pdf"), first);
  // A different PDF from the first, so its output could not pass for the first document if it
  // landed on it.
  fs::copy_file(Corpus("rotate-270.pdf"), second);
  const std::vector<fs::path> batch{first, second};
  const std::string before = Bytes(first);
  // Only the second document is converted, yet its output name, report.pdf in the output folder,
  // is where the first one lies.
  Request request(second, dir.path(), pictavel::ImageType::PDF, 20);
  request.record.overwriteExisting = 1;
  // The request's own source is just `second`; this list is how the run learns that `first` must
  // stay too, even with overwriting on.
  request.record.protectedFiles = std::make_shared<const std::vector<fs::path>>(batch);
  EXPECT_EQ(request.Run(), 1);
  EXPECT_EQ(Bytes(first), before);
  EXPECT_TRUE(fs::exists(dir.path() / "report 1.pdf"));
}

// `secondRunFails` picks both the settings of the second run and what is expected of page 1
// afterwards.
struct ReplaceCase {
  const char* label;
  bool secondRunFails;
  Names expected;
};

class Replacing : public testing::TestWithParam<ReplaceCase> {};

// Overwriting replaces an image only when its successor exists.
TEST_P(Replacing, OldImagesStayUntilTheirReplacementExists) {
  const ReplaceCase& c = GetParam();
  TempDir out;
  Request first(Corpus("mixed-sizes.pdf"), out.path());
  // Run gives 1 for a converted document, not a page count: this one leaves three images.
  ASSERT_EQ(first.Run(), 1);
  const Names written = out.Files();
  const std::string page1 = Bytes(out.path() / "mixed-sizes-1.png");

  Request second(Corpus("mixed-sizes.pdf"), out.path());
  second.record.overwriteExisting = 1;
  if (c.secondRunFails) {
    // Far too large for one image: the page fails before anything is written.
    second.record.resizeEnabled = 1;
    // A zero height follows from the width, so a Letter page would become 100000 by about 129412
    // pixels.
    second.record.resizeOptions = {100000, 0, pictavel::SizeUnit::Pixels};
  } else {
    // Another resolution changes the image's bytes, which is how a replaced page 1 is told from
    // one left in place.
    second.record.options.resolution = 30;
  }
  EXPECT_EQ(second.Run(), c.secondRunFails ? 0 : 1);
  EXPECT_EQ(out.Files(), c.expected);
  // Compares two truths: after a failed run page 1 must still have its old bytes, after a good one
  // it must not.
  EXPECT_EQ(Bytes(out.path() / "mixed-sizes-1.png") == page1, c.secondRunFails);
}

INSTANTIATE_TEST_SUITE_P(
    Overwrite, Replacing,
    testing::Values(ReplaceCase{"FailingPage", true, {"mixed-sizes-1.png", "mixed-sizes-2.png", "mixed-sizes-3.png"}},
                    ReplaceCase{"GoodRun", false, {"mixed-sizes-1.png", "mixed-sizes-2.png", "mixed-sizes-3.png"}}),
    [](const auto& test) { return std::string(test.param.label); });

// `make` puts something at the output's name before the run. It is a plain function pointer, so
// the lambdas given for it can't capture anything.
struct BlockerCase {
  const char* label;
  void (*make)(const fs::path& name);
  Names expected;
};

class NonRegularNames : public testing::TestWithParam<BlockerCase> {};

// A name held by anything but a plain file is passed over, overwrite or not.
TEST_P(NonRegularNames, ArePassedOverEvenWithOverwrite) {
  const BlockerCase& c = GetParam();
  TempDir out;
  // A document of one page gets no page number in its image name, so the blocker stands exactly
  // where the image would go.
  c.make(out.path() / "rotate-180.png");
  Request request(Corpus("rotate-180.pdf"), out.path());
  request.record.overwriteExisting = 1;
  EXPECT_EQ(request.Run(), 1);
  // Entries rather than Files, so that a folder at the output's name shows up as a folder.
  EXPECT_EQ(Entries(out.path()), c.expected);
}

// The link is listed without a slash because its target is no folder; it must stay while the image
// goes to "rotate-180 1.png". The last case is the counterpart: a plain file is replaced, so no
// numbered name appears.
INSTANTIATE_TEST_SUITE_P(
    Overwrite, NonRegularNames,
    testing::Values(BlockerCase{"FolderTree",
                                [](const fs::path& p) {
                                  fs::create_directories(p / "keep");
                                  std::ofstream(p / "keep" / "precious.txt") << "x";
                                },
                                {"rotate-180 1.png", "rotate-180.png/"}},
                    BlockerCase{"EmptyFolder", [](const fs::path& p) { fs::create_directory(p); },
                                {"rotate-180 1.png", "rotate-180.png/"}},
                    BlockerCase{"Symlink", [](const fs::path& p) { fs::create_symlink("/etc/hostname", p); },
                                {"rotate-180 1.png", "rotate-180.png"}},
                    BlockerCase{"PlainFileIsReplaced", [](const fs::path& p) { std::ofstream(p) << "old"; },
                                {"rotate-180.png"}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(NoLoss, FolderTreeUnderAnOutputNameIsKept) {
  TempDir out;
  fs::create_directories(out.path() / "rotate-180.png" / "keep");
  Request request(Corpus("rotate-180.pdf"), out.path());
  request.record.overwriteExisting = 1;
  ASSERT_EQ(request.Run(), 1);
  // Looks one level deeper than Entries does, which would not notice an emptied folder.
  EXPECT_TRUE(fs::is_directory(out.path() / "rotate-180.png" / "keep"));
}

// Runs into one folder at the same time each get names of their own.
TEST(NoLoss, ConcurrentRunsIntoOneFolderLoseNothing) {
  constexpr int kRuns = 4;
  TempDir out;
  std::vector<std::thread> runs;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < kRuns; ++i) {
    // The threads use `out` and `succeeded` by reference, so they must be joined before either
    // goes out of scope. Results are counted here and checked on the main thread.
    runs.emplace_back([&] {
      Request request(Corpus("tracemonkey.pdf"), out.path(), pictavel::ImageType::PNG, 5);
      if (request.Run() == 1) ++succeeded;
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(succeeded.load(), kRuns);
  const Names files = out.Files();
  // Fourteen pages from each of four runs make 56 files; a smaller number means one run took
  // another's name.
  EXPECT_EQ(files.size(), 14u * kRuns);
  // With a start position of 0, rfind looks at the beginning of the name only, so npos means the
  // name doesn't start with the prefix.
  for (const std::string& name : files) EXPECT_EQ(name.rfind(".pictavel-", 0), std::string::npos) << name;
}

namespace {

// Cancels the run once `afterPages` pages have been reported.
class CancelAfter final : public pictavel::ConversionProgress {
 public:
  explicit CancelAfter(int afterPages) : afterPages_(afterPages) {}
  // At least, not exactly: further pages may begin before the run asks again, and the answer must
  // stay true from then on.
  bool IsCancelled() override { return reported_.load() >= afterPages_; }
  // Counts pages begun, not pages finished, so the number of images on disk at the cancel isn't
  // fixed. The counter is atomic so that calls from several threads would still add up.
  void PageStarted(std::int64_t) override { ++reported_; }

 private:
  const int afterPages_;
  std::atomic<int> reported_{0};
};

}  // namespace

TEST(NoLoss, CancelKeepsThePagesWritten) {
  // PNG writes a file per page and the multi-page TIFF gathers pages in one file, so the checks
  // below hold for both: some file, but fewer than fourteen.
  for (const pictavel::ImageType type : {pictavel::ImageType::PNG, pictavel::ImageType::MultiPageTIFF}) {
    SCOPED_TRACE(type);
    TempDir out;
    CancelAfter target(3);
    Request request(Corpus("tracemonkey.pdf"), out.path(), type, 10);
    request.record.progress = &target;
    request.Run();
    EXPECT_TRUE(request.report.cancelled);
    // Pages a cancel leaves out are not failures and must not be reported as such.
    EXPECT_TRUE(request.report.failedPages.empty());
    const Names files = out.Files();
    EXPECT_FALSE(files.empty());
    EXPECT_LT(files.size(), 14u);
    for (const std::string& name : files) EXPECT_EQ(name.rfind(".pictavel-", 0), std::string::npos) << name;
  }
}
