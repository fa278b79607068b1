// A run never replaces what it has itself written, and never writes outside
// the folders it was given: documents of the same name each keep their
// images, and a folder moved or swapped for a link mid-run stops the run
// instead of being followed.
#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "pictavel/OutputRun.h"
#include "convert/PageConversionRun.h"
#include "support/CliProcess.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;
using Names = std::set<std::string>;

namespace {

Names Entries(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct SameNameCase {
  const char* label;
  std::vector<std::string> options;
  // Documents as relative paths below the test folder, all copies of one
  // PDF; the output folder is `output`.
  std::vector<std::string> documents;
  std::string output;
  std::vector<std::string> existing;  // files in the output folder before the run
  Names expected;                     // the output folder after it
};

class SameNamedDocuments : public testing::TestWithParam<SameNameCase> {};

}  // namespace

TEST_P(SameNamedDocuments, EachKeepsItsResultUnderOverwrite) {
  const SameNameCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"--overwrite", "-r", "20", "-o", (dir.path() / c.output).string()});
  for (const std::string& document : c.documents) {
    fs::create_directories((dir.path() / document).parent_path());
    fs::copy_file(Corpus("rotate-180.pdf"), dir.path() / document);
    arguments.push_back((dir.path() / document).string());
  }
  fs::create_directories(dir.path() / c.output);
  for (const std::string& name : c.existing) std::ofstream(dir.path() / c.output / name) << "before the run";
  const std::string documentBytes = fixtures::ReadWholeFile(dir.path() / c.documents.back());

  fixtures::CliProcess cli(arguments, dir.path(), "cli");
  EXPECT_EQ(cli.Wait(), 0) << cli.Stderr();
  EXPECT_EQ(Entries(dir.path() / c.output), c.expected);
  // What stood there before the run was replaced, as asked.
  for (const std::string& name : c.existing) {
    EXPECT_NE(fixtures::ReadWholeFile(dir.path() / c.output / name), "before the run") << name;
  }
  EXPECT_EQ(fixtures::ReadWholeFile(dir.path() / c.documents.back()), documentBytes);
}

INSTANTIATE_TEST_SUITE_P(
    OutputRun, SameNamedDocuments,
    testing::Values(SameNameCase{"PngFromTwoFolders", {"-t", "png"}, {"a/doc.pdf", "b/doc.pdf"}, "out", {}, {"doc.png", "doc 1.png"}},
                    SameNameCase{"PngOverEarlierFiles",
                                 {"-t", "png"},
                                 {"a/doc.pdf", "b/doc.pdf", "c/doc.pdf"},
                                 "out",
                                 {"doc.png", "doc 1.png"},
                                 {"doc.png", "doc 1.png", "doc 2.png"}},
                    SameNameCase{"PngUnderResume",
                                 {"--resume", "-t", "png"},
                                 {"a/doc.pdf", "b/doc.pdf"},
                                 "out",
                                 {},
                                 {".pictavel-resume", "doc.png", "doc 1.png"}},
                    // The second document is a PDF named like the first one's
                    // output, in the folder the outputs go to.
                    SameNameCase{"MultiPageTiffBesideATiffDocument",
                                 {"-t", "tiff-multipage"},
                                 {"in/doc.pdf", "in/doc.tiff"},
                                 "in",
                                 {},
                                 {"doc.pdf", "doc.tiff", "doc 1.tiff", "doc 2.tiff"}}),
    [](const testing::TestParamInfo<SameNameCase>& test) { return test.param.label; });

// The window and the watch folder share one OutputRun across the documents
// of a batch, as the command line does.
TEST(OutputRun, DocumentsSharingARunNeverReplaceEachOther) {
  TempDir dir;
  pictavel::OutputRun run;
  for (const char* folder : {"a", "b"}) {
    fs::create_directories(dir.path() / folder);
    fs::copy_file(Corpus("rotate-180.pdf"), dir.path() / folder / "doc.pdf");
    Request request(dir.path() / folder / "doc.pdf", dir.path());
    request.record.overwriteExisting = 1;
    request.record.outputRun = &run;
    EXPECT_EQ(request.Run(), 1);
  }
  EXPECT_EQ(Entries(dir.path()), (Names{"a", "b", "doc.png", "doc 1.png"}));
}

namespace {

// Does something to the folders when a page begins.
class AtPage final : public pictavel::ConversionProgress {
 public:
  AtPage(std::int64_t page, std::function<void()> act) : page_(page), act_(std::move(act)) {}
  bool IsCancelled() override { return false; }
  void PageStarted(std::int64_t page) override {
    if (page == page_) act_();
  }

 private:
  std::int64_t page_;
  std::function<void()> act_;
};

struct WorkerLimitGuard {
  explicit WorkerLimitGuard(int limit) { pictavel::SetPageWorkerCount(limit); }
  ~WorkerLimitGuard() { pictavel::SetPageWorkerCount(0); }
};

struct SwapCase {
  const char* label;
  // Done to dir/out when page 3 begins; dir/elsewhere is another folder and
  // dir/link a link to it.
  std::function<void(const fs::path& dir)> act;
};

class FolderGoneMidRun : public testing::TestWithParam<SwapCase> {};

}  // namespace

TEST_P(FolderGoneMidRun, TheRunStopsAndWritesNothingElsewhere) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  // A file the run would replace under --overwrite, were it to follow.
  std::ofstream(elsewhere / "tracemonkey-03.png") << "someone else's";
  fs::create_directory_symlink(elsewhere, dir.path() / "link");
  const auto elsewhereBefore = fixtures::FolderContents(elsewhere);

  WorkerLimitGuard sequential(1);
  pictavel::OutputRun run;
  std::string failure;
  ASSERT_TRUE(run.Hold(out, failure, true)) << failure;
  AtPage swap(3, [&] { GetParam().act(dir.path()); });
  Request request(Corpus("tracemonkey.pdf"), out);
  request.Pages(pictavel::PageRange::Range, 1, 6);
  request.record.overwriteExisting = 1;
  request.record.outputRun = &run;
  request.record.progress = &swap;
  EXPECT_EQ(request.Run(), 0);

  EXPECT_TRUE(fixtures::Differences(elsewhereBefore, fixtures::FolderContents(elsewhere)).empty());
  EXPECT_EQ(request.report.pagesWritten, 2);
  ASSERT_EQ(request.report.failedPages.size(), 1u);
  EXPECT_EQ(request.report.failedPages[0].pageNumber, 3);
  EXPECT_NE(request.report.failedPages[0].reason.find("was moved, removed or replaced during the run"),
            std::string::npos)
      << request.report.failedPages[0].reason;

  // The rest of the run fails with the same reason and writes nothing.
  Request next(Corpus("rotate-180.pdf"), out);
  next.record.outputRun = &run;
  EXPECT_EQ(next.Run(), 0);
  EXPECT_NE(next.report.documentFailure.find("was moved, removed or replaced"), std::string::npos)
      << next.report.documentFailure;
  EXPECT_TRUE(fixtures::Differences(elsewhereBefore, fixtures::FolderContents(elsewhere)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    OutputRun, FolderGoneMidRun,
    testing::Values(SwapCase{"SwappedForALink",
                             [](const fs::path& d) {
                               ASSERT_EQ(::renameat2(AT_FDCWD, (d / "out").c_str(), AT_FDCWD, (d / "link").c_str(),
                                                     RENAME_EXCHANGE),
                                         0);
                             }},
                    SwapCase{"ReplacedByANewFolder",
                             [](const fs::path& d) {
                               fs::rename(d / "out", d / "moved");
                               fs::create_directory(d / "out");
                             }},
                    SwapCase{"MovedAway", [](const fs::path& d) { fs::rename(d / "out", d / "moved"); }}),
    [](const testing::TestParamInfo<SwapCase>& test) { return test.param.label; });

// A document's own folder is removed after a failure only where it still is,
// and only with its plain files: a folder put in its place is left alone.
TEST(OutputRun, RemovingAnOwnFolderTouchesNothingElse) {
  TempDir dir;
  const fs::path own = dir.path() / "doc";
  const fs::path other = dir.path() / "other";
  fs::create_directories(own);
  fs::create_directories(other / "keep");
  std::ofstream(own / "doc-1.png") << "ours";
  std::ofstream(other / "theirs.png") << "theirs";

  pictavel::OutputRun run;
  std::string failure;
  ASSERT_TRUE(run.Hold(own, failure, true)) << failure;
  ASSERT_EQ(::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
  EXPECT_FALSE(run.RemoveOwnFolder(own));
  EXPECT_EQ(Entries(own), (Names{"keep", "theirs.png"}));
  EXPECT_EQ(Entries(other), (Names{"doc-1.png"}));

  ASSERT_TRUE(run.Hold(other, failure, true)) << failure;
  EXPECT_TRUE(run.RemoveOwnFolder(other));
  EXPECT_FALSE(fs::exists(other));
}
