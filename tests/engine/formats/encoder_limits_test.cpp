// The encoders that take a whole page (JPEG 2000, GIF) keep to the page's
// memory limit and stop when the run is interrupted: the command line is
// run as its own process, whose peak memory and end are measured from here.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/CliProcess.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::CliProcess;
using fixtures::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A letter page with a little colour; nearly all its time goes to encoding.
fs::path LetterPage(const fs::path& dir) {
  const fs::path pdf = dir / "letter.pdf";
  fixtures::FixturePage page;
  page.content = "0 0 1 rg 72 72 144 144 re f 1 0 0 rg 300 400 200 100 re f 0 0.5 0 rg 100 600 400 50 re f";
  fixtures::WritePdf(pdf, {page});
  return pdf;
}

// Resident memory of a running process, in kilobytes.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Peak memory of one conversion of the letter page, in kilobytes. The page
// memory limit holds the page's whole bitmap (5100 x 6600 pixels, 128.4 MB
// at four bytes a pixel) and leaves the encoder about 16 MB.
long PeakOf(const fs::path& dir, const std::string& type, const std::string& name) {
  CliProcess cli({"--quiet", "--page-memory-limit", "145", "-t", type, "-r", "600", "-o", (dir / name).string(),
                  (dir / "letter.pdf").string()},
                 dir, name);
  EXPECT_EQ(cli.Wait(), 0) << cli.Stderr();
  return cli.PeakKilobytes();
}

class EncoderMemory : public testing::TestWithParam<const char*> {};

}  // namespace

// At 600 dpi the page's bitmap takes 135 MB; an encoder that copied it into
// its own sample arrays took several times that. The baseline is TIFF, whose
// writer takes the same bitmap a row at a time.
TEST_P(EncoderMemory, EncodingStaysWithinTheMemoryLimit) {
  if (kSanitized) GTEST_SKIP() << "peak memory under a sanitizer measures the sanitizer";
  TempDir dir;
  LetterPage(dir.path());
  const long baseline = PeakOf(dir.path(), "tiff", "baseline");
  const long peak = PeakOf(dir.path(), GetParam(), "encoded");
  EXPECT_LT(peak - baseline, 16 * 1024) << "peak " << peak << " KB, baseline " << baseline << " KB";
}

INSTANTIATE_TEST_SUITE_P(Engine, EncoderMemory, testing::Values("jp2", "gif"));

// The interrupt reaches the JPEG 2000 encoder between tiles: the process
// ends soon and leaves neither the page nor a temporary file behind.
TEST(EncoderInterrupt, SigtermDuringAJpeg2000PageEndsSoonAndPublishesNothing) {
  if (kSanitized) GTEST_SKIP() << "a 240 MB page encoded under a sanitizer takes minutes";
  TempDir dir;
  LetterPage(dir.path());
  const fs::path out = dir.path() / "out";
  CliProcess cli({"--quiet", "-t", "jp2", "-r", "800", "-o", out.string(), (dir.path() / "letter.pdf").string()},
                 dir.path(), "cli");
  // The bitmap (6800 x 8800 pixels, 3 bytes each) is filled before drawing;
  // drawing this page is quick, so soon after it is encoding.
  const long bitmapKilobytes = 6800L * 8800 * 3 / 1024;
  const auto giveUp = Clock::now() + std::chrono::seconds(60);
  while (cli.Running() && ResidentKilobytes(cli.pid()) < bitmapKilobytes * 9 / 10 && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(cli.Running()) << "the page was finished before it could be interrupted";
  const double processorAtSignal = cli.ProcessorSeconds();
  cli.Signal(SIGTERM);
  EXPECT_NE(cli.Wait(), 0);
  // A tile or two of work after the signal (some 0.05 s here), not the rest
  // of the page (many seconds), whatever else the machine is doing meanwhile.
  EXPECT_LT(cli.ProcessorSeconds() - processorAtSignal, 1.0);
  EXPECT_TRUE(fixtures::FolderContents(out).empty()) << cli.Stderr();
}
