// The watch folder's shared half: the notifier, the queue and the batch, on
// real files in temporary folders.
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "FileMove.h"
#include "FolderNotifier.h"
#include "WatchBatch.h"
#include "WatchQueue.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using pictavel::FolderNotifier;
using pictavel::WatchBatch;
using pictavel::WatchFileReport;
using pictavel::WatchQueue;
using pictavel::WatchSettings;

// Makes the file look untouched for a while, as if copied long ago: its
// change time cannot be set, so the settling time is short instead.
WatchSettings FastSettings(const fs::path& root) {
  WatchSettings settings;
  settings.sourceFolder = root / "in";
  settings.destinationFolder = root / "out";
  // Used only when a test picks kWatchMoveToFolder. Since postProcessing is left at its default
  // here, tests that don't set it get the source moved into the destination.
  settings.moveToFolder = root / "done";
  settings.request.options.imageType = pictavel::kImageTypePNG;
  settings.request.options.resolution = 9;
  settings.request.options.colorModel = pictavel::kColorModelRGB;
  // With no settling time, a file written just before Run is taken by that same Run. The test of
  // half-written files sets its own 400 ms.
  settings.settlingTime = 0ms;
  // Only the source folder is made here. The destination and move-to folders do not exist until a
  // test or the batch creates them.
  fs::create_directories(settings.sourceFolder);
  return settings;
}

void WriteGoodPdf(const fs::path& path) { fixtures::WritePdf(path, {fixtures::FixturePage{}}); }

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the function returns. An existing file is truncated.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct BatchRun {
  std::vector<WatchFileReport> reports;
  // Empty when no file is waiting to settle, otherwise how long to wait before the next Run.
  std::optional<std::chrono::milliseconds> lookAgain;
};

// The batch is the caller's, so what it remembers of failed files carries over from one call to
// the next. The empty second argument means that nothing asks it to stop.
BatchRun RunBatch(WatchBatch& batch, const WatchSettings& settings) {
  BatchRun run;
  run.lookAgain = batch.Run(settings, {}, [&run](const WatchFileReport& report) { run.reports.push_back(report); });
  return run;
}

// Lists hidden entries and folders too. A missing folder gives an empty list through the error
// code instead of throwing. Directory order is unspecified, hence the sort, which goes by byte
// value: "a 1.pdf" comes before "a.pdf" because a space sorts before a dot.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WatchBatchTest, OnlyPdfAndAiFilesDirectlyInsideQualifyInAnyLetterCase) {
  fixtures::TempDir root;
  const WatchSettings settings = FastSettings(root.path());
  for (const char* name : {"a.pdf", "b.PDF", "c.Ai", "d.AI"}) WriteGoodPdf(settings.sourceFolder / name);
  // Passed over: hidden, other extensions, inside a sub-folder, a folder
  // named like a PDF.
  WriteGoodPdf(settings.sourceFolder / ".hidden.pdf");
  // The content is a good PDF in each of these files, so only the name or the place can keep them
  // out.
  WriteGoodPdf(settings.sourceFolder / "e.pdfx");
  WriteGoodPdf(settings.sourceFolder / "f");
  fs::create_directories(settings.sourceFolder / "sub");
  WriteGoodPdf(settings.sourceFolder / "sub" / "g.pdf");
  fs::create_directories(settings.sourceFolder / "h.pdf");

  WatchBatch batch;
  const BatchRun run = RunBatch(batch, settings);
  EXPECT_FALSE(run.lookAgain);
  ASSERT_EQ(run.reports.size(), 4u);
  for (const WatchFileReport& report : run.reports) EXPECT_TRUE(report.converted && report.problem.empty());
  // Option 2: images and source both in the destination, one folder each.
  EXPECT_EQ(Names(settings.destinationFolder),
            (std::vector<std::string>{"a", "a.pdf", "b", "b.PDF", "c", "c.Ai", "d", "d.AI"}));
  EXPECT_EQ(Names(settings.sourceFolder), (std::vector<std::string>{".hidden.pdf", "e.pdfx", "f", "h.pdf", "sub"}));
  EXPECT_TRUE(fs::exists(settings.destinationFolder / "a" / "a.png"));
}

TEST(WatchBatchTest, PostProcessingDeletesMovesOrRenames) {
  struct Case {
    const char* name;
    int option;
    bool overwrite;
    bool clash;  // a.pdf already waits in the target folder
    // Names expected in the target folder, in any order, as they are sorted before the comparison.
    // For the move-to folder the image folder "a" is absent, because images still go to the
    // destination.
    std::vector<std::string> targetNames;
  };
  const Case cases[] = {
      {"delete", pictavel::kWatchDeleteSource, false, false, {"a"}},
      {"move into the destination", pictavel::kWatchMoveToDestination, false, false, {"a", "a.pdf"}},
      {"name taken gives a 1.pdf", pictavel::kWatchMoveToDestination, false, true, {"a", "a 1.pdf", "a.pdf"}},
      {"overwrite replaces", pictavel::kWatchMoveToDestination, true, true, {"a", "a.pdf"}},
      {"move into the move-to folder", pictavel::kWatchMoveToFolder, false, true, {"a.pdf", "a 1.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir root;
    WatchSettings settings = FastSettings(root.path());
    settings.postProcessing = c.option;
    settings.request.overwriteExisting = c.overwrite;
    const fs::path target = c.option == pictavel::kWatchMoveToFolder ? settings.moveToFolder
                                                                      : settings.destinationFolder;
    if (c.clash) {
      fs::create_directories(target);
      WriteText(target / "a.pdf", "older");
    }
    WriteGoodPdf(settings.sourceFolder / "a.pdf");
    // Measured before the batch moves the file away. The overwrite case compares it with the
    // target's size to tell the new document from the 5 bytes of "older".
    const auto newSize = fs::file_size(settings.sourceFolder / "a.pdf");
    WatchBatch batch;
    const BatchRun run = RunBatch(batch, settings);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_TRUE(run.reports[0].problem.empty()) << run.reports[0].problem;
    EXPECT_TRUE(Names(settings.sourceFolder).empty());
    auto names = Names(target);
    std::vector<std::string> expected = c.targetNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    if (c.overwrite) {
      EXPECT_EQ(fs::file_size(target / "a.pdf"), newSize);
    }
    if (c.clash && !c.overwrite) {
      // Still the 5 bytes of "older": the newcomer took the name "a 1.pdf" and left the waiting
      // file alone.
      EXPECT_EQ(fs::file_size(target / "a.pdf"), 5u);
    }
  }
}

TEST(WatchBatchTest, FailedFileStaysLeavesNoFolderAndWaitsUntilChanged) {
  fixtures::TempDir root;
  const WatchSettings settings = FastSettings(root.path());
  fs::copy_file(fixtures::Corpus("damaged-garbage.pdf"), settings.sourceFolder / "bad.pdf");
  fs::copy_file(fixtures::Corpus("enc-aes128-user.pdf"), settings.sourceFolder / "locked.pdf");
  fs::copy_file(fixtures::Corpus("zero-pages-empty.pdf"), settings.sourceFolder / "no-pages.pdf");

  WatchBatch batch;
  BatchRun run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 3u);
  for (const WatchFileReport& report : run.reports) EXPECT_FALSE(report.converted || report.problem.empty());
  EXPECT_EQ(Names(settings.sourceFolder), (std::vector<std::string>{"bad.pdf", "locked.pdf", "no-pages.pdf"}));
  // The per-document folders made for them are gone again.
  EXPECT_TRUE(Names(settings.destinationFolder).empty());

  // Nothing changed: nothing is tried again, so our own writes cannot loop.
  run = RunBatch(batch, settings);
  // The same batch object has to be used for this second run, since it is the batch that remembers
  // which files failed and in what state.
  EXPECT_TRUE(run.reports.empty());
  EXPECT_FALSE(run.lookAgain);

  // Replaced by a good document: converted.
  fs::remove(settings.sourceFolder / "bad.pdf");
  WriteGoodPdf(settings.sourceFolder / "bad.pdf");
  run = RunBatch(batch, settings);
  // One report, not three: the two files left unchanged are still passed over while the replaced
  // one is tried again.
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_TRUE(run.reports[0].converted);
  EXPECT_EQ(Names(settings.sourceFolder), (std::vector<std::string>{"locked.pdf", "no-pages.pdf"}));
}

TEST(WatchBatchTest, FileStillBeingWrittenWaitsForTheSettlingTime) {
  fixtures::TempDir root;
  WatchSettings settings = FastSettings(root.path());
  settings.settlingTime = 400ms;
  // A truncated copy opens (the renderer repairs it) but is not ready.
  std::ifstream whole(fixtures::Corpus("tracemonkey.pdf"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), {});
  WriteText(settings.sourceFolder / "slow.pdf", bytes.substr(0, bytes.size() / 2));

  WatchBatch batch;
  BatchRun run = RunBatch(batch, settings);
  EXPECT_TRUE(run.reports.empty());
  ASSERT_TRUE(run.lookAgain);
  // The wait can be no longer than the full settling time of 400 ms, with 1 ms allowed for
  // rounding.
  EXPECT_LE(*run.lookAgain, 401ms);
  EXPECT_FALSE(fs::exists(settings.destinationFolder / "slow"));

  std::this_thread::sleep_for(200ms);
  // Append mode keeps the first half, and both substr calls split at the same index, so the file
  // ends up byte for byte whole, even with an odd length.
  std::ofstream(settings.sourceFolder / "slow.pdf", std::ios::binary | std::ios::app) << bytes.substr(bytes.size() / 2);
  run = RunBatch(batch, settings);
  // Some 200 ms after the first write and right after the second, the file has not yet rested for
  // 400 ms.
  EXPECT_TRUE(run.reports.empty());
  ASSERT_TRUE(run.lookAgain);

  // Sleeps exactly as long as the batch asked for, so the returned time must be enough for the
  // file to count as settled on the next run.
  std::this_thread::sleep_for(*run.lookAgain);
  run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_TRUE(run.reports[0].converted);
  // The source is moved beside this folder, not into it, so the count is of images alone.
  EXPECT_EQ(Names(settings.destinationFolder / "slow").size(), 14u);  // every page of the whole file
}

TEST(WatchBatchTest, StopIsHeardBetweenFiles) {
  fixtures::TempDir root;
  const WatchSettings settings = FastSettings(root.path());
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) WriteGoodPdf(settings.sourceFolder / name);
  WatchBatch batch;
  int converted = 0;
  // The two callbacks share the counter: the first report raises it to 1, and the stop check then
  // answers true before a second file is begun. Which of the three files went first is not
  // checked.
  batch.Run(settings, [&converted] { return converted == 1; }, [&converted](const WatchFileReport&) { ++converted; });
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(Names(settings.sourceFolder).size(), 2u);
}

TEST(FileMoveTest, RefusesWithoutLosingTheFile) {
  fixtures::TempDir root;
  const fs::path file = root.path() / "a.pdf";
  WriteText(file, "data");
  std::string problem;
  // A target "folder" that is a plain file.
  WriteText(root.path() / "plain", "x");
  EXPECT_FALSE(pictavel::MoveFileIntoFolder(file, root.path() / "plain", false, &problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_TRUE(fs::exists(file));
  // A folder holding the name is never replaced, even with overwrite.
  fs::create_directories(root.path() / "t" / "a.pdf");
  // Cleared so that a message printed below can only come from the second move.
  problem.clear();
  const auto moved = pictavel::MoveFileIntoFolder(file, root.path() / "t", true, &problem);
  ASSERT_TRUE(moved) << problem;
  EXPECT_EQ(moved->filename(), "a 1.pdf");
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileMoveTest, AcrossFileSystemsThroughAHiddenCopy) {
  fixtures::TempDir root;
  const fs::path other = "/dev/shm";
  struct stat a {}, b {};
  // Differing device numbers mean two file systems, where a plain rename fails and the file has to
  // be copied and then removed. Without a second one there is nothing to test.
  if (::stat(root.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  // This folder lies outside the TempDir, so the test removes it itself. The process id keeps runs
  // at the same time apart.
  const fs::path folder = other / ("pictavel-move-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  WriteText(folder / "a.pdf", "older");
  const fs::path file = root.path() / "a.pdf";
  WriteText(file, "newer data");
  std::string problem;
  const auto moved = pictavel::MoveFileIntoFolder(file, folder, false, &problem);
  ASSERT_TRUE(moved) << problem;
  EXPECT_EQ(moved->filename(), "a 1.pdf");
  EXPECT_EQ(fs::file_size(*moved), 10u);
  EXPECT_FALSE(fs::exists(file));
  // Names also lists hidden files, so an exact match shows that no temporary copy was left behind.
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a 1.pdf", "a.pdf"}));
  fs::remove_all(folder);
}

TEST(FolderNotifierTest, ReportsChangesInTheFolderAndBelow) {
  fixtures::TempDir root;
  EXPECT_EQ(FolderNotifier::Create(root.path() / "missing"), nullptr);
  fs::create_directories(root.path() / "old");
  auto notifier = FolderNotifier::Create(root.path());
  ASSERT_NE(notifier, nullptr);
  // The folder "old" was made before the notifier, so it must not be reported as a change.
  EXPECT_FALSE(notifier->WaitForChange(50ms));

  WriteText(root.path() / "a.pdf", "x");
  // The 5 seconds are an upper bound for a slow machine, as the wait ends once a change is seen.
  EXPECT_TRUE(notifier->WaitForChange(5000ms));
  WriteText(root.path() / "old" / "b.pdf", "x");
  EXPECT_TRUE(notifier->WaitForChange(5000ms));
  // A sub-folder made after the start is watched as well.
  fs::create_directories(root.path() / "new");
  EXPECT_TRUE(notifier->WaitForChange(5000ms));
  WriteText(root.path() / "new" / "c.pdf", "x");
  EXPECT_TRUE(notifier->WaitForChange(5000ms));
  EXPECT_FALSE(notifier->WaitForChange(50ms));
}

TEST(WatchQueueTest, OneBatchAtATimeAndAtMostOneWaiting) {
  // The counters are declared before the queue because locals are destroyed in reverse order: the
  // queue, whose callback refers to them, must go first.
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  std::atomic<int> batches{0};
  std::atomic<bool> release{false};
  WatchQueue queue([&]() -> std::optional<std::chrono::milliseconds> {
    const int now = ++running;
    mostAtOnce = std::max(mostAtOnce.load(), now);
    while (!release.load()) std::this_thread::sleep_for(1ms);
    ++batches;
    --running;
    return std::nullopt;
  });
  // Many threads ask at the same moment while the first batch is held.
  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i) askers.emplace_back([&queue] {
    for (int j = 0; j < 50; ++j) queue.Request();
  });
  for (auto& asker : askers) asker.join();
  // The first batch cannot return until release is set, so the queue is busy however the threads
  // were scheduled.
  EXPECT_FALSE(queue.IsIdle());
  release = true;
  ASSERT_TRUE(queue.WaitUntilIdle(10s));
  EXPECT_EQ(mostAtOnce.load(), 1);
  // All 400 requests (8 threads of 50) fold into the batch being held and at most one more waiting
  // behind it.
  EXPECT_LE(batches.load(), 2);
  EXPECT_GE(batches.load(), 1);
}

TEST(WatchQueueTest, LooksAgainWhenABatchAsksAndForgetsWhenTold) {
  std::atomic<int> batches{0};
  WatchQueue queue([&]() -> std::optional<std::chrono::milliseconds> {
    // Batches 1 and 2 ask for another look after 20 ms and the third does not, so a single Request
    // leads to exactly three.
    return ++batches < 3 ? std::optional(20ms) : std::nullopt;
  });
  queue.Request();
  // A pending look counts as not idle. Otherwise this wait could end after the first batch, with a
  // count of 1.
  ASSERT_TRUE(queue.WaitUntilIdle(10s));
  EXPECT_EQ(batches.load(), 3);

  WatchQueue endless([&]() -> std::optional<std::chrono::milliseconds> { return 50ms; });
  endless.Request();
  std::this_thread::sleep_for(20ms);
  // This queue would never become idle by itself, since each batch asks for another. Dropping the
  // pending look is what lets the wait below succeed.
  endless.ForgetLookAgain();
  EXPECT_TRUE(endless.WaitUntilIdle(10s));
  const long run = endless.BatchesRun();
  // Four times the 50 ms interval, so a look that had survived would show up as a higher count.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(endless.BatchesRun(), run);
}

}  // namespace
