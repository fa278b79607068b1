// pictavel-convert --watch as scripts and services run it: refusals,
// conversion of what is there and what arrives, the line per file, and the
// end on SIGTERM after the running file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/CliProcess.h"
#include "support/Fixtures.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class CliWatchTest : public ::testing::Test {
 protected:
  // Starts the converter with its stderr in a file of the test folder.
  pid_t Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), PICTAVEL_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root_.path() / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, PICTAVEL_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Lines() {
    std::ifstream in(root_.path() / "stderr");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path Path(const char* name) const { return root_.path() / name; }

  fixtures::TempDir root_;
};

TEST_F(CliWatchTest, RefusesWhatCannotBeWatched) {
  fs::create_directories(Path("in"));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--watch", Path("in"), "-o", Path("out"), "extra.pdf"}, 2, "--watch takes no input file"},
      {{"--watch", Path("in"), "-o", Path("out"), "--after", "copy"}, 2, "expected delete, move or move-to=DIR"},
      {{"--watch", Path("in"), "-o", Path("out"), "--settle", "-1"}, 2, "expected milliseconds"},
      {{"--watch", Path("in"), "-o", Path("in")}, 1, "must differ"},
      {{"--watch", Path("in"), "-o", Path("out"), "--after", "move-to=" + Path("in").string()}, 1, "must differ"},
      {{"--watch", Path("missing"), "-o", Path("out")}, 1, "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Wait(Start(c.arguments)), c.status);
    EXPECT_NE(Lines().find(c.message), std::string::npos) << Lines();
  }
}

TEST_F(CliWatchTest, ConvertsWhatIsThereAndWhatArrivesUntilSigterm) {
  fs::create_directories(Path("in"));
  fixtures::WritePdf(Path("in") / "there.pdf", {fixtures::FixturePage{}});
  fs::copy_file(fixtures::Corpus("damaged-garbage.pdf"), Path("in") / "bad.pdf");
  const pid_t pid = Start({"--watch", Path("in"), "-o", Path("out"), "--after", "delete", "-t", "png", "-r", "9",
                           "--settle", "200"});
  const auto waitFor = [](const auto& done) { return fixtures::WaitUntil(done, 30s); };
  EXPECT_TRUE(waitFor([&] { return !fs::exists(Path("in") / "there.pdf"); }));
  EXPECT_TRUE(fs::exists(Path("out") / "there.png"));
  // Arrives while watching.
  fixtures::WritePdf(Path("in") / ".partial", {fixtures::FixturePage{}, fixtures::FixturePage{}});
  fs::rename(Path("in") / ".partial", Path("in") / "NEW.PDF");
  EXPECT_TRUE(waitFor([&] { return !fs::exists(Path("in") / "NEW.PDF"); }));
  EXPECT_TRUE(fs::exists(Path("out") / "NEW-1.png"));
  EXPECT_TRUE(fs::exists(Path("out") / "NEW-2.png"));
  EXPECT_TRUE(fs::exists(Path("in") / "bad.pdf"));

  // Names holding a newline or bytes that are not UTF-8 still give one
  // readable line each.
  for (const char* name : {"two\nlines.pdf", "latin\xe9.pdf"}) {
    fixtures::WritePdf(Path("in") / ".partial", {fixtures::FixturePage{}});
    fs::rename(Path("in") / ".partial", Path("in") / name);
    EXPECT_TRUE(waitFor([&] { return !fs::exists(Path("in") / name); }));
  }

  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 1);  // interrupted
  const std::string lines = Lines();
  EXPECT_NE(lines.find("converted: " + (Path("in") / "there.pdf").string()), std::string::npos) << lines;
  EXPECT_NE(lines.find("converted: " + (Path("in") / "NEW.PDF").string()), std::string::npos) << lines;
  // The bad file is reported once, however many batches ran.
  const std::string failed = "failed: " + (Path("in") / "bad.pdf").string();
  EXPECT_NE(lines.find(failed), std::string::npos) << lines;
  EXPECT_EQ(lines.find(failed), lines.rfind(failed)) << lines;
  EXPECT_NE(lines.find("converted: " + (Path("in") / "two\\nlines.pdf").string() + " -> "), std::string::npos) << lines;
  EXPECT_NE(lines.find("converted: " + (Path("in") / "latin\\udce9.pdf").string() + " -> "), std::string::npos) << lines;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(CliWatchTest, ASecondWatcherOfTheSameFolderIsRefusedNamingTheFirst) {
  fs::create_directories(Path("in"));
  fs::create_directory_symlink(Path("in"), Path("same"));
  fixtures::CliProcess first({"--watch", Path("in"), "-o", Path("out")}, root_.path(), "first");
  ASSERT_TRUE(fixtures::WaitUntil([&] { return first.Stderr().find("watching") != std::string::npos; }));
  fixtures::CliProcess second({"--watch", Path("same"), "-o", Path("out2")}, root_.path(), "second");
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Stderr().find("already watched by process " + std::to_string(first.pid())), std::string::npos)
      << second.Stderr();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 1);
}

TEST_F(CliWatchTest, TheWatchedFolderGoingEndsTheWatchUnlessItIsBackAtOnce) {
  struct Case {
    const char* name;
    bool replaced;  // a new folder takes the path at once
  };
  for (const Case c : {Case{"removed", false}, Case{"renamed", false}, Case{"replaced", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path in = Path(c.name);
    fs::create_directories(in);
    fixtures::CliProcess watch({"--watch", in, "-o", Path("out") / c.name, "-t", "png", "-r", "9", "--settle", "1000"},
                               root_.path(), c.name);
    ASSERT_TRUE(fixtures::WaitUntil([&] { return watch.Stderr().find("watching") != std::string::npos; }));
    if (std::string(c.name) == "removed") {
      fs::remove_all(in);
    } else {
      fs::rename(in, Path("moved-away"));
      fs::remove_all(Path("moved-away"));
    }
    if (!c.replaced) {
      EXPECT_EQ(watch.Wait(), 1);
      EXPECT_NE(watch.Stderr().find("stopped watching " + in.string() + ": "), std::string::npos) << watch.Stderr();
      continue;
    }
    fs::create_directories(in);
    // The new folder is watched: what arrives there is converted.
    fixtures::WritePdf(Path("new.tmp"), {fixtures::FixturePage{}});
    fs::rename(Path("new.tmp"), in / "arrived.pdf");
    EXPECT_TRUE(fixtures::WaitUntil([&] { return fs::exists(Path("out") / c.name / "arrived.png"); })) << watch.Stderr();
    EXPECT_TRUE(watch.Running());
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.Wait(), 1);
  }
}

TEST_F(CliWatchTest, AWriterThatStallsIsNeverConvertedHalfWritten) {
  // The images of the whole document, for comparison.
  fixtures::CliProcess reference({"-t", "png", "-r", "20", "-o", Path("reference"), fixtures::Corpus("boxes-crop-rotate.pdf")},
                                 root_.path(), "reference");
  ASSERT_EQ(reference.Wait(), 0) << reference.Stderr();
  std::ifstream whole(fixtures::Corpus("boxes-crop-rotate.pdf"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
  const std::size_t cut = bytes.size() * 6 / 10;  // repairs into a document of its pages

  struct Case {
    const char* name;
    bool closesWhileStalled;  // a copy that breaks off and resumes later
  };
  for (const Case c : {Case{"held", false}, Case{"reopened", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path in = Path(c.name), out = Path(c.name) += "-out";
    fs::create_directories(in);
    fixtures::CliProcess watch({"--watch", in, "-o", out, "-t", "png", "-r", "20", "--after", "delete", "--settle", "500"},
                               root_.path(), c.name);
    ASSERT_TRUE(fixtures::WaitUntil([&] { return watch.Stderr().find("watching") != std::string::npos; }));
    {
      std::ofstream writer(in / "boxes-crop-rotate.pdf", std::ios::binary);
      writer.write(bytes.data(), static_cast<std::streamsize>(cut)).flush();
      if (c.closesWhileStalled) writer.close();
      // A fixed stall on purpose: the test is that nothing of the cut file is
      // converted while its writer stalls, for longer than the settling time.
      std::this_thread::sleep_for(3s);
      if (c.closesWhileStalled) writer.open(in / "boxes-crop-rotate.pdf", std::ios::binary | std::ios::app);
      writer.write(bytes.data() + cut, static_cast<std::streamsize>(bytes.size() - cut));
    }
    EXPECT_TRUE(fixtures::WaitUntil([&] { return !fs::exists(in / "boxes-crop-rotate.pdf"); })) << watch.Stderr();
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.Wait(), 1);
    // Exactly the images of the whole document; nothing of the cut one.
    EXPECT_EQ(fixtures::FolderContents(out), fixtures::FolderContents(Path("reference"))) << watch.Stderr();
  }
}

TEST_F(CliWatchTest, SigtermEndsTheBatchAfterTheCurrentDocumentAndASecondCancelsIt) {
  struct Case {
    const char* name;
    const char* document;
    int copies;
    const char* resolution;
    int signals;
  };
  const Case cases[] = {
      {"one signal", "mixed-sizes.pdf", 40, "150", 1},
      {"two signals", "tracemonkey.pdf", 3, "600", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = Path(c.name), out = Path(c.name) += "-out", done = Path(c.name) += "-done";
    fs::create_directories(in);
    for (int i = 0; i < c.copies; ++i)
      fs::copy_file(fixtures::Corpus(c.document), in / ("doc" + std::to_string(100 + i) + ".pdf"));
    // Settled before the start, so that the first document starts at once.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return fixtures::UnchangedFor(in, 300ms); }));
    fixtures::CliProcess watch({"--watch", in, "-o", out, "-t", "png", "-r", c.resolution, "--separate-folder",
                                "--after", "move-to=" + done.string(), "--settle", "200"},
                               root_.path(), c.name);
    // Signalled while a document is being converted.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return !Names(out).empty(); }));
    const double firstBegun = watch.ProcessorSeconds();
    if (c.signals == 1) {
      ASSERT_TRUE(fixtures::WaitUntil([&] { return !Names(done).empty(); }));
    }
    const std::size_t movedBefore = Names(done).size();
    const double signalled = watch.ProcessorSeconds();
    // About the processor time one document takes here.
    const double oneDocument = c.signals == 1 ? signalled - firstBegun : 0;
    watch.Signal(SIGTERM);
    if (c.signals == 2) {
      // A fixed gap on purpose: two signals sent at once can arrive as one,
      // and nothing the converter shows marks the first one's arrival.
      std::this_thread::sleep_for(200ms);
      watch.Signal(SIGTERM);
    }
    EXPECT_EQ(watch.Wait(), 1);
    // The end of the document being converted, or none of it after the
    // second signal, and no more (0.06 and 0.3 s here): counted in processor
    // time, which a busy machine does not stretch as it stretches wall time.
    EXPECT_LT(watch.ProcessorSeconds() - signalled, 2 + 2 * oneDocument) << watch.Stderr();
    // What was moved has all its images; the rest are untouched in the
    // source, with no images of their own, not even a hidden work folder.
    const std::vector<std::string> moved = Names(done), left = Names(in), folders = Names(out);
    EXPECT_EQ(moved.size() + left.size(), static_cast<std::size_t>(c.copies));
    // The document being converted, and at most one that ended between our
    // look and the signal.
    EXPECT_LE(moved.size(), movedBefore + (c.signals == 1 ? 2u : 0u));
    EXPECT_GE(left.size(), 1u);
    ASSERT_EQ(folders.size(), moved.size()) << watch.Stderr();
    for (const std::string& name : moved) {
      const std::string stem = fs::path(name).stem().string();
      EXPECT_EQ(Names(out / stem).size(), c.signals == 1 ? 3u : 14u) << stem;
    }
    if (c.signals == 2) {
      EXPECT_NE(watch.Stderr().find("stopped: "), std::string::npos) << watch.Stderr();
    }
  }
}

TEST_F(CliWatchTest, MovingTheSourceNeverReplacesItsOwnOutput) {
  fs::create_directories(Path("in"));
  fs::copy_file(fixtures::Corpus("rotate-180.pdf"), Path("in") / "x.pdf");
  fixtures::CliProcess watch({"--watch", Path("in"), "-o", Path("out"), "-t", "pdf", "--overwrite", "--after", "move",
                              "--settle", "100"},
                             root_.path(), "watch");
  ASSERT_TRUE(fixtures::WaitUntil([&] { return Names(Path("in")).empty(); })) << watch.Stderr();
  watch.Signal(SIGTERM);
  EXPECT_EQ(watch.Wait(), 1);
  const auto contents = fixtures::FolderContents(Path("out"));
  ASSERT_EQ(Names(Path("out")), (std::vector<std::string>{"x 1.pdf", "x.pdf"})) << watch.Stderr();
  std::ifstream original(fixtures::Corpus("rotate-180.pdf"), std::ios::binary);
  EXPECT_EQ(contents.at("x 1.pdf"), std::string((std::istreambuf_iterator<char>(original)), {}));
  EXPECT_NE(contents.at("x.pdf"), contents.at("x 1.pdf"));  // the image, made as a PDF
}

}  // namespace
