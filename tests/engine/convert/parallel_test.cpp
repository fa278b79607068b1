// Pages of one document rendered on several workers at once. These tests
// also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "pictavel/ConvertPDFToImages.h"
#include "convert/PageConversionRun.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;

namespace {

class Recorder : public pictavel::ConversionProgress {
 public:
  explicit Recorder(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  bool IsCancelled() override { return cancelled_.load(); }
  void PageStarted(std::int64_t page) override {
    std::lock_guard lock(mutex_);
    pages_.insert(page);
    if (cancelAfter_ >= 0 && static_cast<int>(pages_.size()) >= cancelAfter_) cancelled_ = true;
  }
  std::set<std::int64_t> pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }

 private:
  int cancelAfter_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::set<std::int64_t> pages_;
};

class WorkerLimitGuard {
 public:
  explicit WorkerLimitGuard(int limit) { pictavel::SetPageWorkerCount(limit); }
  ~WorkerLimitGuard() { pictavel::SetPageWorkerCount(0); }
};

std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ParallelPages, PoolWritesTheSameFilesAsOneThread) {
  TempDir sequentialOut, parallelOut;
  {
    WorkerLimitGuard one(1);
    Request request(Corpus("pdkids.pdf"), sequentialOut.path(), pictavel::ImageType::PNG, 15);
    request.Pages(2, 1, 12);
    ASSERT_EQ(request.Run(), 1);
  }
  Recorder recorder;
  {
    WorkerLimitGuard three(3);
    Request request(Corpus("pdkids.pdf"), parallelOut.path(), pictavel::ImageType::PNG, 15);
    request.Pages(2, 1, 12);
    request.record.progress = &recorder;
    ASSERT_EQ(request.Run(), 1);
  }
  const auto names = sequentialOut.Files();
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(parallelOut.Files(), names);
  for (const auto& name : names) {
    EXPECT_EQ(Bytes(sequentialOut.path() / name), Bytes(parallelOut.path() / name)) << name;
  }
  EXPECT_EQ(recorder.pages().size(), 12u);
}

TEST(ParallelPages, CancelStopsHandingOutPages) {
  WorkerLimitGuard three(3);
  TempDir out;
  Recorder recorder(2);
  Request request(Corpus("long-234-pages.pdf"), out.path(), pictavel::ImageType::PNG, 10);
  request.record.progress = &recorder;
  request.Run();
  const auto files = out.Files();
  EXPECT_LT(files.size(), 10u);
  for (const auto& name : files) EXPECT_NE(name.front(), '.') << "temporary file left: " << name;
  EXPECT_LT(recorder.pages().size(), 10u);
}

// Answers the cancel query from a recorder, but takes no page reports.
class CancelOnly final : public pictavel::ConversionProgress {
 public:
  explicit CancelOnly(Recorder& recorder) : recorder_(recorder) {}
  bool IsCancelled() override { return recorder_.IsCancelled(); }
  void PageStarted(std::int64_t) override {}

 private:
  Recorder& recorder_;
};

TEST(ParallelPages, ReportsCarryOffsetNumbersAndGoOnlyWhereAsked) {
  WorkerLimitGuard two(2);
  Recorder withSelector, withoutSelector;
  TempDir out1, out2;
  Request request(Corpus("tracemonkey.pdf"), out1.path(), pictavel::ImageType::PNG, 10);
  request.Pages(2, 3, 5);
  request.record.offsetPageNumbers = 1;
  request.record.progress = &withSelector;
  ASSERT_EQ(request.Run(), 1);
  EXPECT_EQ(withSelector.pages(), (std::set<std::int64_t>{5, 6, 7}));

  Request silent(Corpus("tracemonkey.pdf"), out2.path(), pictavel::ImageType::PNG, 10);
  silent.Pages(2, 3, 5);
  CancelOnly cancelOnly(withoutSelector);
  silent.record.progress = &cancelOnly;
  ASSERT_EQ(silent.Run(), 1);
  EXPECT_TRUE(withoutSelector.pages().empty());
}

TEST(ParallelPages, FailedPageStopsTheRestAndTheResultIsFailure) {
  WorkerLimitGuard two(2);
  TempDir dir, out;
  // The middle page cannot be held as a bitmap (and GIF cannot take it in
  // bands); pages after it end at once.
  std::vector<fixtures::FixturePage> pages(6, fixtures::FixturePage{"0 0 72 72", "", 0, ""});
  pages[1].mediaBox = "0 0 14400 14400";
  fixtures::WritePdf(dir.path() / "mixed.pdf", pages);
  Request request(dir.path() / "mixed.pdf", out.path(), pictavel::ImageType::GIF, 300);
  EXPECT_EQ(request.Run(), 0);
  EXPECT_LT(out.Files().size(), 6u);
  for (const auto& name : out.Files()) EXPECT_NE(name.front(), '.') << name;
}

namespace {

// Counts how many of its pages are inside a worker at once: the report
// comes after the page has its worker, which it keeps until the page ends,
// so reports that overlap in time are pages that render at once.
class OverlapRecorder : public pictavel::ConversionProgress {
 public:
  explicit OverlapRecorder(std::atomic<int>& inside, std::atomic<int>& most) : inside_(inside), most_(most) {}
  bool IsCancelled() override { return false; }
  void PageStarted(std::int64_t) override {
    const int now = ++inside_;
    for (int seen = most_.load(); now > seen && !most_.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    --inside_;
  }

 private:
  std::atomic<int>& inside_;
  std::atomic<int>& most_;
};

// Two documents converted at once on two caller threads, the way the
// command line overlaps documents; answers the most pages seen at once.
int MostPagesAtOnce(int workers) {
  pictavel::SetPageWorkerCount(workers);
  std::atomic<int> inside{0}, most{0};
  TempDir out1, out2;
  const auto convert = [&](const TempDir& out) {
    OverlapRecorder recorder(inside, most);
    Request request(Corpus("tracemonkey.pdf"), out.path(), pictavel::ImageType::PNG, 5);
    request.Pages(2, 1, 6);
    request.record.progress = &recorder;
    EXPECT_EQ(request.Run(), 1);
  };
  std::thread first(convert, std::cref(out1));
  convert(out2);
  first.join();
  pictavel::SetPageWorkerCount(0);
  return most.load();
}

}  // namespace

TEST(ParallelPages, ConversionsOnSeveralThreadsShareThePageWorkers) {
  EXPECT_EQ(MostPagesAtOnce(1), 1);
  EXPECT_LE(MostPagesAtOnce(2), 2);
  // Nothing waits while no page is queued or rendering.
  pictavel::WaitForNoWaitingPage();
}
