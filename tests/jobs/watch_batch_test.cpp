// The watch folder's shared half: the notifier, the queue and the batch, on
// real files in temporary folders.
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "output/FileMove.h"
#include "pictavel/FolderNotifier.h"
#include "pictavel/WatchLock.h"
#include "pictavel/WatchOutputs.h"
#include "pictavel/WatchStop.h"
#include "pictavel/WatchBatch.h"
#include "pictavel/WatchQueue.h"
#include "support/Fixtures.h"
#include "support/WaitUntil.h"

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
  settings.moveToFolder = root / "done";
  settings.request.options.imageType = pictavel::ImageType::PNG;
  settings.request.options.resolution = 9;
  settings.request.options.colorModel = pictavel::ColorModel::RGB;
  settings.settlingTime = 0ms;
  fs::create_directories(settings.sourceFolder);
  return settings;
}

void WriteGoodPdf(const fs::path& path) { fixtures::WritePdf(path, {fixtures::FixturePage{}}); }

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct BatchRun {
  std::vector<WatchFileReport> reports;
  std::optional<std::chrono::milliseconds> lookAgain;
};

BatchRun RunBatch(WatchBatch& batch, const WatchSettings& settings) {
  BatchRun run;
  run.lookAgain = batch.Run(settings, {}, [&run](const WatchFileReport& report) { run.reports.push_back(report); });
  return run;
}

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
    std::vector<std::string> targetNames;
  };
  const Case cases[] = {
      {"delete", pictavel::kWatchDeleteSource, false, false, {"a"}},
      {"move into the destination", pictavel::kWatchMoveToDestination, false, false, {"a", "a.pdf"}},
      {"name taken gives a 1.pdf", pictavel::kWatchMoveToDestination, false, true, {"a", "a 1.pdf", "a.pdf"}},
      // Moving never replaces, whatever the overwrite setting.
      {"overwrite still takes a free name", pictavel::kWatchMoveToDestination, true, true, {"a", "a 1.pdf", "a.pdf"}},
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
    if (c.clash) {
      EXPECT_EQ(fs::file_size(target / "a.pdf"), 5u);
      EXPECT_EQ(fs::file_size(target / "a 1.pdf"), newSize);
    }
  }
}

std::string ReadBytes(const fs::path& file);

// Two documents of one name ("a.pdf" and "a.ai") in one batch both make
// "a.png": the second takes a free name instead of replacing the first's
// image, while an image from before the batch is still replaced as asked.
TEST(WatchBatchTest, SameNamedDocumentsOfOneBatchEachKeepTheirImagesUnderOverwrite) {
  fixtures::TempDir root;
  WatchSettings settings = FastSettings(root.path());
  settings.createSeparateFolder = false;
  settings.postProcessing = pictavel::kWatchDeleteSource;
  settings.request.overwriteExisting = true;
  fs::create_directories(settings.destinationFolder);
  WriteText(settings.destinationFolder / "a.png", "from before");
  WriteGoodPdf(settings.sourceFolder / "a.pdf");
  WriteGoodPdf(settings.sourceFolder / "a.ai");
  WatchBatch batch;
  const BatchRun run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 2u);
  for (const WatchFileReport& report : run.reports) EXPECT_TRUE(report.problem.empty()) << report.problem;
  EXPECT_EQ(Names(settings.destinationFolder), (std::vector<std::string>{"a 1.png", "a.png"}));
  for (const char* name : {"a.png", "a 1.png"})
    EXPECT_NE(ReadBytes(settings.destinationFolder / name), "from before") << name;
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
  EXPECT_TRUE(run.reports.empty());
  EXPECT_FALSE(run.lookAgain);
  // A start (or new settings) tries them all again.
  batch.RetryFailedFiles();
  EXPECT_EQ(RunBatch(batch, settings).reports.size(), 3u);

  // Replaced by a good document: converted.
  fs::remove(settings.sourceFolder / "bad.pdf");
  WriteGoodPdf(settings.sourceFolder / "bad.pdf");
  run = RunBatch(batch, settings);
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
  EXPECT_LE(*run.lookAgain, 401ms);
  EXPECT_FALSE(fs::exists(settings.destinationFolder / "slow"));

  // A fixed wait on purpose: the file changes halfway through its settling
  // time, and the test is that it is still not taken.
  std::this_thread::sleep_for(200ms);
  std::ofstream(settings.sourceFolder / "slow.pdf", std::ios::binary | std::ios::app) << bytes.substr(bytes.size() / 2);
  run = RunBatch(batch, settings);
  EXPECT_TRUE(run.reports.empty());
  ASSERT_TRUE(run.lookAgain);

  std::this_thread::sleep_for(*run.lookAgain);
  run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_TRUE(run.reports[0].converted);
  EXPECT_EQ(Names(settings.destinationFolder / "slow").size(), 14u);  // every page of the whole file
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WatchBatchTest, CutFileTheRendererRepairsWaitsUntilItChanges) {
  fixtures::TempDir root;
  WatchSettings settings = FastSettings(root.path());
  settings.postProcessing = pictavel::kWatchDeleteSource;
  // Settled long ago as far as the clock can tell: a writer that stalled.
  // Cut at 60 %, this one repairs into a document of its 8 pages.
  const std::string bytes = ReadBytes(fixtures::Corpus("boxes-crop-rotate.pdf"));
  WriteText(settings.sourceFolder / "cut.pdf", bytes.substr(0, bytes.size() * 6 / 10));
  WatchBatch batch;
  BatchRun run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_FALSE(run.reports[0].converted);
  EXPECT_NE(run.reports[0].problem.find("repaired"), std::string::npos) << run.reports[0].problem;
  EXPECT_TRUE(Names(settings.destinationFolder).empty());
  EXPECT_TRUE(RunBatch(batch, settings).reports.empty());  // waits for a change

  std::ofstream(settings.sourceFolder / "cut.pdf", std::ios::binary | std::ios::app) << bytes.substr(bytes.size() * 6 / 10);
  run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_TRUE(run.reports[0].converted);
  EXPECT_EQ(Names(settings.destinationFolder / "cut").size(), 8u);
  EXPECT_TRUE(Names(settings.sourceFolder).empty());
}

TEST(WatchBatchTest, FileAWriterHoldsOpenWaitsForItsCloseAndTheSettlingTime) {
  fixtures::TempDir root;
  WatchSettings settings = FastSettings(root.path());
  auto notifier = FolderNotifier::Create(settings.sourceFolder);
  ASSERT_NE(notifier, nullptr);
  settings.writers = notifier->writers();
  settings.settlingTime = 300ms;
  fixtures::WritePdf(root.path() / "whole.pdf", {fixtures::FixturePage{}});
  const std::string bytes = ReadBytes(root.path() / "whole.pdf");

  // Complete and valid, but its writer has not let go of it.
  std::ofstream writer(settings.sourceFolder / "held.pdf", std::ios::binary);
  writer << bytes << std::flush;
  // A fixed wait on purpose: older than the settling time, the file is still
  // not to be taken while its writer holds it open.
  std::this_thread::sleep_for(400ms);
  notifier->WaitForChange(100ms);
  WatchBatch batch;
  BatchRun run = RunBatch(batch, settings);
  EXPECT_TRUE(run.reports.empty());
  EXPECT_TRUE(run.lookAgain);

  writer.close();
  notifier->WaitForChange(5000ms);
  run = RunBatch(batch, settings);
  EXPECT_TRUE(run.reports.empty());  // closed less than the settling time ago
  ASSERT_TRUE(run.lookAgain);
  EXPECT_LE(*run.lookAgain, 300ms);
  std::this_thread::sleep_for(*run.lookAgain);
  run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_TRUE(run.reports[0].converted);
  // Our own reading of the file left nothing behind to wait for.
  notifier->WaitForChange(100ms);
  EXPECT_EQ(notifier->writers()->TrackedFiles(), 0u);
}

TEST(WatchBatchTest, TheStoredPasswordIsTriedOnlyWhenTheEmptyOneIsRefused) {
  struct Case {
    const char* file;
    const char* stored;
    bool converts;
  };
  const Case cases[] = {
      {"enc-aes128-emptyuser-copyok.pdf", "wrong", true},
      {"enc-aes256-emptyuser-copyok.pdf", "wrong", true},
      {"enc-rc4-40-emptyuser-nocopy.pdf", "wrong", true},
      {"enc-aes128-emptyuser-nocopy.pdf", "", true},
      {"enc-aes128-user.pdf", "ELXRTQWS", true},
      {"enc-aes128-user.pdf", "wrong", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with " + c.stored);
    fixtures::TempDir root;
    WatchSettings settings = FastSettings(root.path());
    settings.password = c.stored;
    fs::copy_file(fixtures::Corpus(c.file), settings.sourceFolder / "doc.pdf");
    WatchBatch batch;
    const BatchRun run = RunBatch(batch, settings);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].converted, c.converts) << run.reports[0].problem;
  }
}

TEST(WatchBatchTest, ASourceThatChangedIsKeptAndItsReconversionReplacesItsImages) {
  for (const bool separateFolder : {true, false}) {
    SCOPED_TRACE(separateFolder ? "a folder per document" : "one folder");
    fixtures::TempDir root;
    WatchSettings settings = FastSettings(root.path());
    settings.postProcessing = pictavel::kWatchDeleteSource;
    settings.createSeparateFolder = separateFolder;
    const fs::path source = settings.sourceFolder / "a.pdf";
    fixtures::WritePdf(source, {fixtures::FixturePage{}, fixtures::FixturePage{}});
    // The writer touches the file while its pages are drawn.
    std::atomic<bool> touched{false};
    const pictavel::WatchControl touching{{}, [&] {
      if (!touched.exchange(true)) fs::last_write_time(source, fs::file_time_type::clock::now() + 1h);
      return false;
    }};
    WatchBatch batch;
    std::vector<WatchFileReport> reports;
    const auto lookAgain = batch.Run(settings, touching, [&](const WatchFileReport& r) { reports.push_back(r); });
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(lookAgain);
    EXPECT_TRUE(fs::exists(source));  // kept: its images may be of the old content
    const fs::path images = separateFolder ? settings.destinationFolder / "a" : settings.destinationFolder;
    EXPECT_EQ(Names(images), (std::vector<std::string>{"a-1.png", "a-2.png"}));
    WriteText(images / "notes.txt", "the user's");

    // New content, one page: its image replaces the two of the old one.
    fs::remove(source);
    WriteGoodPdf(source);
    const BatchRun run = RunBatch(batch, settings);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_TRUE(run.reports[0].converted && run.reports[0].problem.empty()) << run.reports[0].problem;
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Names(images), (std::vector<std::string>{"a.png", "notes.txt"}));
    if (separateFolder) {
      EXPECT_EQ(Names(settings.destinationFolder), std::vector<std::string>{"a"});
    }
  }
}

TEST(WatchBatchTest, ACancelledDocumentLeavesNoImagesAndStays) {
  fixtures::TempDir root;
  for (const bool separateFolder : {true, false}) {
    WatchSettings settings = FastSettings(root.path() / (separateFolder ? "s" : "o"));
    settings.createSeparateFolder = separateFolder;
    fs::copy_file(fixtures::Corpus("tracemonkey.pdf"), settings.sourceFolder / "a.pdf");
    WriteGoodPdf(settings.sourceFolder / "b.pdf");
    // Cancelled once a few pages are drawn.
    std::atomic<int> asked{0};
    const pictavel::WatchControl stopping{[] { return false; }, [&asked] { return ++asked > 3; }};
    WatchBatch batch;
    std::vector<WatchFileReport> reports;
    batch.Run(settings, stopping, [&](const WatchFileReport& r) { reports.push_back(r); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].cancelled);
    EXPECT_FALSE(reports[0].converted);
    // Nothing of it, not even a hidden work folder; it and the rest stay.
    EXPECT_TRUE(Names(settings.destinationFolder).empty());
    EXPECT_EQ(Names(settings.sourceFolder), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  }
}

TEST(WatchBatchTest, WorkFoldersOfAKilledWatcherAreRemovedAtTheStart) {
  fixtures::TempDir root;
  const WatchSettings settings = FastSettings(root.path());
  // One left by a killed watcher, one in use by a live one.
  int error = 0;
  auto live = pictavel::WorkFolder::Create(settings.destinationFolder, error);
  ASSERT_NE(live, nullptr);
  const fs::path abandoned = settings.destinationFolder / ".pictavel-watch.gone";
  fs::create_directories(abandoned);
  WriteText(abandoned / ".in-use", "");
  WriteText(abandoned / "a-1.png", "half");
  WatchBatch batch;
  RunBatch(batch, settings);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live->path()));
}

TEST(WatchBatchTest, DestinationFailuresAreTriedAgainOnABackOff) {
  fixtures::TempDir root;
  WatchSettings settings = FastSettings(root.path());
  settings.destinationRetry = 200ms;
  // The destination cannot be made: a plain file holds its name.
  WriteText(settings.destinationFolder, "in the way");
  WriteGoodPdf(settings.sourceFolder / "a.pdf");
  WriteGoodPdf(settings.sourceFolder / "b.pdf");
  WatchBatch batch;
  BatchRun run = RunBatch(batch, settings);
  ASSERT_EQ(run.reports.size(), 1u);  // b would meet the same destination
  EXPECT_NE(run.reports[0].problem.find("trying again in"), std::string::npos) << run.reports[0].problem;
  ASSERT_TRUE(run.lookAgain);
  EXPECT_LE(*run.lookAgain, 200ms);
  EXPECT_TRUE(RunBatch(batch, settings).reports.empty());  // not before its time

  fs::remove(settings.destinationFolder);
  ASSERT_TRUE(fixtures::WaitUntil([&] {
    run = RunBatch(batch, settings);
    return !run.reports.empty();
  }, 10s));
  ASSERT_EQ(run.reports.size(), 2u);
  for (const WatchFileReport& report : run.reports) EXPECT_TRUE(report.converted) << report.problem;
}

// A full disk, on small file systems of its own when the test may mount
// them: the conversion's and the move's.
TEST(WatchBatchTest, AFullDiskSaysSoAndIsTriedAgain) {
  fixtures::TempDir root;
  WatchSettings settings = FastSettings(root.path());
  settings.request.options.imageType = pictavel::ImageType::BMP;
  settings.request.options.resolution = 100;
  settings.request.options.pages = pictavel::PageSet({{1, 1}});
  settings.destinationRetry = 100ms;
  settings.postProcessing = pictavel::kWatchMoveToFolder;
  fs::create_directories(settings.destinationFolder);
  fs::create_directories(settings.moveToFolder);
  if (::mount("tmpfs", settings.destinationFolder.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::copy_file(fixtures::Corpus("tracemonkey.pdf"), settings.sourceFolder / "a.pdf");
  WatchBatch batch;
  BatchRun run = RunBatch(batch, settings);
  const std::vector<std::string> left = Names(settings.destinationFolder);
  ::umount(settings.destinationFolder.c_str());
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_NE(run.reports[0].problem.find("the disk is full"), std::string::npos) << run.reports[0].problem;
  EXPECT_NE(run.reports[0].problem.find("trying again in"), std::string::npos) << run.reports[0].problem;
  EXPECT_TRUE(left.empty());  // not even the work folder
  ASSERT_TRUE(run.lookAgain);

  // Room again, but not where the source is to be moved.
  if (::mount("tmpfs", settings.moveToFolder.c_str(), "tmpfs", 0, "size=16k") != 0) FAIL() << "second mount";
  std::this_thread::sleep_for(*run.lookAgain);
  run = RunBatch(batch, settings);
  ::umount(settings.moveToFolder.c_str());
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_TRUE(run.reports[0].converted);
  EXPECT_NE(run.reports[0].problem.find("cannot move the source: the disk is full"), std::string::npos)
      << run.reports[0].problem;
  EXPECT_TRUE(fs::exists(settings.sourceFolder / "a.pdf"));
  EXPECT_EQ(Names(settings.destinationFolder), std::vector<std::string>{"a"});
}

TEST(WatchLockTest, OneWatcherPerFolderWhateverThePath) {
  fixtures::TempDir root;
  fs::create_directories(root.path() / "in");
  fs::create_directory_symlink(root.path() / "in", root.path() / "link");
  std::string problem;
  auto first = pictavel::WatchLock::Acquire(root.path() / "in", &problem);
  ASSERT_NE(first, nullptr) << problem;
  long holder = 0;
  EXPECT_EQ(pictavel::WatchLock::Acquire(root.path() / "link", &problem, &holder), nullptr);
  EXPECT_EQ(holder, ::getpid());
  EXPECT_NE(problem.find("process " + std::to_string(::getpid())), std::string::npos) << problem;
  first.reset();
  EXPECT_NE(pictavel::WatchLock::Acquire(root.path() / "link", &problem), nullptr);
}

// A folder made where a removed one was may get its inode back while the
// removed folder's watcher still holds its lock; it is another folder.
TEST(WatchLockTest, AFolderWithTheInodeOfARemovedOneIsNotRefused) {
  fixtures::TempDir root;
  fs::create_directories(root.path() / "gone");
  std::string problem;
  const auto stale = pictavel::WatchLock::Acquire(root.path() / "gone", &problem);
  ASSERT_NE(stale, nullptr) << problem;
  struct stat gone {};
  ASSERT_EQ(::stat((root.path() / "gone").c_str(), &gone), 0);
  fs::remove(root.path() / "gone");
  for (int attempt = 0; attempt < 200; ++attempt) {
    const fs::path made = root.path() / ("new-" + std::to_string(attempt));
    fs::create_directory(made);
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    if (status.st_ino != gone.st_ino) continue;
    EXPECT_NE(pictavel::WatchLock::Acquire(made, &problem), nullptr) << problem;
    return;
  }
  GTEST_SKIP() << "the file system gave no folder the removed one's inode";
}

TEST(WatchStopTest, SecondRequestOrTheGraceCancelsTheDocument) {
  pictavel::WatchStop twice(std::chrono::hours(1));
  EXPECT_FALSE(twice.Requested() || twice.CancelRequested());
  twice.Request();
  EXPECT_TRUE(twice.Requested());
  EXPECT_FALSE(twice.CancelRequested());
  twice.Request();
  EXPECT_TRUE(twice.CancelRequested());

  pictavel::WatchStop once(50ms);
  once.Request();
  EXPECT_TRUE(fixtures::WaitUntil([&] { return once.CancelRequested(); }, 10s));
}

TEST(WatchBatchTest, StopIsHeardBetweenFiles) {
  fixtures::TempDir root;
  const WatchSettings settings = FastSettings(root.path());
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) WriteGoodPdf(settings.sourceFolder / name);
  WatchBatch batch;
  int converted = 0;
  batch.Run(settings, {[&converted] { return converted == 1; }, {}}, [&converted](const WatchFileReport&) { ++converted; });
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
  EXPECT_FALSE(pictavel::MoveFileIntoFolder(file, root.path() / "plain", &problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_TRUE(fs::exists(file));
  // A folder holding the name is never replaced.
  fs::create_directories(root.path() / "t" / "a.pdf");
  problem.clear();
  const auto moved = pictavel::MoveFileIntoFolder(file, root.path() / "t", &problem);
  ASSERT_TRUE(moved) << problem;
  EXPECT_EQ(moved->filename(), "a 1.pdf");
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileMoveTest, AcrossFileSystemsThroughAHiddenCopy) {
  fixtures::TempDir root;
  const fs::path other = "/dev/shm";
  struct stat a {}, b {};
  if (::stat(root.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  const fs::path folder = other / ("pictavel-move-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  WriteText(folder / "a.pdf", "older");
  const fs::path file = root.path() / "a.pdf";
  WriteText(file, "newer data");
  std::string problem;
  const auto moved = pictavel::MoveFileIntoFolder(file, folder, &problem);
  ASSERT_TRUE(moved) << problem;
  EXPECT_EQ(moved->filename(), "a 1.pdf");
  EXPECT_EQ(fs::file_size(*moved), 10u);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a 1.pdf", "a.pdf"}));
  // A name too long for the hidden copy's longer name still moves.
  const std::string longName = std::string(250, 'n') + ".pdf";
  WriteText(root.path() / longName, "long");
  const auto longMoved = pictavel::MoveFileIntoFolder(root.path() / longName, folder, &problem);
  ASSERT_TRUE(longMoved) << problem;
  EXPECT_EQ(longMoved->filename(), longName);
  EXPECT_EQ(Names(folder).size(), 3u);
  fs::remove_all(folder);
}

TEST(FolderNotifierTest, ReportsChangesInTheFolderAndBelow) {
  fixtures::TempDir root;
  EXPECT_EQ(FolderNotifier::Create(root.path() / "missing"), nullptr);
  fs::create_directories(root.path() / "old");
  auto notifier = FolderNotifier::Create(root.path());
  ASSERT_NE(notifier, nullptr);
  EXPECT_FALSE(notifier->WaitForChange(50ms));

  WriteText(root.path() / "a.pdf", "x");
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

TEST(FolderNotifierTest, ReadingWakesNothingAndTheFolderGoingIsTold) {
  for (const bool renamed : {false, true}) {
    fixtures::TempDir root;
    fs::create_directories(root.path() / "in");
    WriteText(root.path() / "in" / "a.pdf", "x");
    auto notifier = FolderNotifier::Create(root.path() / "in");
    ASSERT_NE(notifier, nullptr);
    // A batch reads the folder and its files: that must not wake another.
    EXPECT_EQ(ReadBytes(root.path() / "in" / "a.pdf"), "x");
    EXPECT_EQ(Names(root.path() / "in").size(), 1u);
    EXPECT_FALSE(notifier->WaitForChange(100ms));
    EXPECT_FALSE(notifier->SourceGone());
    if (renamed) {
      fs::rename(root.path() / "in", root.path() / "elsewhere");
    } else {
      fs::remove_all(root.path() / "in");
    }
    for (int i = 0; i < 50 && !notifier->SourceGone(); ++i) notifier->WaitForChange(100ms);
    EXPECT_TRUE(notifier->SourceGone());
  }
}

TEST(WatchQueueTest, OneBatchAtATimeAndAtMostOneWaiting) {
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
  EXPECT_FALSE(queue.IsIdle());
  release = true;
  ASSERT_TRUE(queue.WaitUntilIdle(10s));
  EXPECT_EQ(mostAtOnce.load(), 1);
  EXPECT_LE(batches.load(), 2);
  EXPECT_GE(batches.load(), 1);
}

TEST(WatchQueueTest, LooksAgainWhenABatchAsksAndForgetsWhenTold) {
  std::atomic<int> batches{0};
  WatchQueue queue([&]() -> std::optional<std::chrono::milliseconds> {
    return ++batches < 3 ? std::optional(20ms) : std::nullopt;
  });
  queue.Request();
  ASSERT_TRUE(queue.WaitUntilIdle(10s));
  EXPECT_EQ(batches.load(), 3);

  WatchQueue endless([&]() -> std::optional<std::chrono::milliseconds> { return 50ms; });
  endless.Request();
  ASSERT_TRUE(fixtures::WaitUntil([&] { return endless.BatchesRun() >= 1; }, 10s));
  endless.ForgetLookAgain();
  EXPECT_TRUE(endless.WaitUntilIdle(10s));
  const long run = endless.BatchesRun();
  // A fixed wait on purpose: the test is that no batch runs within it.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(endless.BatchesRun(), run);
}

}  // namespace
