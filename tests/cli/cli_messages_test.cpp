// What pictavel-convert tells the user when something goes wrong: the
// system's reason when the output folder cannot be made, and, when a page
// fails, which pages were left unconverted because of it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CliProcess.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::CliProcess;
using fixtures::FixturePage;
using fixtures::TempDir;

namespace {

struct FolderCase {
  const char* label;
  // Makes what stands in the way below `dir`; returns the output folder to
  // ask for, or empty when the test cannot set it up here.
  std::function<fs::path(const fs::path& dir)> prepare;
  const char* reason;
};

class OutputFolderMessages : public testing::TestWithParam<FolderCase> {};

// A mount made for one test and gone with it.
class Mounted {
 public:
  Mounted(const fs::path& where, unsigned long flags, const char* options) : where_(where) {
    fs::create_directories(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", flags, options) == 0;
  }
  ~Mounted() {
    if (mounted_) ::umount(where_.c_str());
  }
  bool ok() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

}  // namespace

TEST_P(OutputFolderMessages, SayWhyTheFolderCannotBeMade) {
  const FolderCase& c = GetParam();
  TempDir dir;
  // Root may write anywhere, so a read-only file system is the one refusal
  // a test run as root can meet for real.
  std::optional<Mounted> readOnly;
  if (std::string(c.label) == "ReadOnlyMount") {
    readOnly.emplace(dir.path() / "ro", MS_RDONLY, "size=64k");
    if (!readOnly->ok()) GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root)";
  }
  const fs::path output = c.prepare(dir.path());
  fixtures::WritePdf(dir.path() / "doc.pdf", {FixturePage()});
  CliProcess cli({"-o", output.string(), (dir.path() / "doc.pdf").string()}, dir.path(), "cli");
  EXPECT_EQ(cli.Wait(), 1);
  const std::string err = cli.Stderr();
  EXPECT_NE(err.find("cannot create output folder " + output.string() + ": " + c.reason), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, OutputFolderMessages,
    testing::Values(FolderCase{"ReadOnlyMount", [](const fs::path& d) { return d / "ro" / "out"; },
                               "read-only file system"},
                    FolderCase{"FileInTheWay",
                               [](const fs::path& d) {
                                 std::ofstream(d / "taken") << "x";
                                 return d / "taken";
                               },
                               "not a folder"},
                    FolderCase{"FileOnThePath",
                               [](const fs::path& d) {
                                 std::ofstream(d / "taken") << "x";
                                 return d / "taken" / "out";
                               },
                               "not a directory"}),
    [](const auto& test) { return std::string(test.param.label); });

namespace {

struct FailedPageCase {
  const char* label;
  const char* workers;
};

class FailedPageMessages : public testing::TestWithParam<FailedPageCase> {};

// The pages of "...; pages 1, 3-5 were not converted" in a message.
std::set<int> PagesNamedNotConverted(const std::string& message) {
  std::set<int> pages;
  const std::size_t end = message.find(" not converted");
  if (end == std::string::npos) return pages;
  const std::size_t start = message.rfind("; page", end);
  if (start == std::string::npos) return pages;
  std::istringstream list(message.substr(start, end - start));
  std::string word;
  while (list >> word) {
    int first = 0, last = 0;
    if (std::sscanf(word.c_str(), "%d-%d", &first, &last) == 2) {
      for (int page = first; page <= last; ++page) pages.insert(page);
    } else if (std::sscanf(word.c_str(), "%d", &first) == 1) {
      pages.insert(first);
    }
  }
  return pages;
}

}  // namespace

// Page 2 of 5 cannot be made at all (too large for one GIF); the run stops
// there. Whatever the workers, the report lists page 2 as the failed page
// and the message names every page that was not converted.
TEST_P(FailedPageMessages, NameTheFailedPageAndThePagesLeftUnconverted) {
  const FailedPageCase& c = GetParam();
  TempDir dir;
  std::vector<FixturePage> pages(5);
  pages[1].extra = "/UserUnit 5000";
  fixtures::WritePdf(dir.path() / "doc.pdf", pages);
  const fs::path report = dir.path() / "report.jsonl";
  CliProcess cli({"-t", "gif", "-r", "20", "-j", c.workers, "--report", report.string(), "-o",
                  (dir.path() / "out").string(), (dir.path() / "doc.pdf").string()},
                 dir.path(), "cli");
  EXPECT_EQ(cli.Wait(), 1);
  const std::string err = cli.Stderr();
  const std::string line = fixtures::ReadWholeFile(report);
  EXPECT_NE(line.find("\"failed_pages\":[2]"), std::string::npos) << line;
  EXPECT_NE(err.find("page 2: the page is too large for one image"), std::string::npos) << err;

  // Every page but 2 is either in the folder or named as not converted,
  // never both.
  std::set<int> expected{1, 3, 4, 5};
  for (int page = 1; page <= 5; ++page) {
    if (fs::exists(dir.path() / "out" / ("doc-" + std::to_string(page) + ".gif"))) expected.erase(page);
  }
  EXPECT_EQ(PagesNamedNotConverted(err), expected) << err;
  if (std::string(c.workers) == "1") {
    EXPECT_NE(err.find("; pages 3-5 were not converted"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, FailedPageMessages,
                         testing::Values(FailedPageCase{"OneWorker", "1"}, FailedPageCase{"ThreeWorkers", "3"}),
                         [](const auto& test) { return std::string(test.param.label); });
