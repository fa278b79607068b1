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

#include "support/Fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// These tests run the real converter as a child process and judge it by its exit status, its
// messages and the files it leaves. Start launches it with stderr going to a file in the test's
// temporary folder, Wait collects the exit status, and Lines reads that file back. Lines should
// follow Wait, as a running child may still be writing. Each Start empties the file, so the text
// belongs to the latest run only.
class CliWatchTest : public ::testing::Test {
 protected:
  // Starts the converter with its stderr in a file of the test folder.
  pid_t Start(std::vector<std::string> arguments) {
    // The program name has to go in before any pointer is taken below, because inserting moves the
    // strings and would leave earlier pointers dangling.
    arguments.insert(arguments.begin(), PICTAVEL_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty stdin keeps the child from waiting for, or consuming, the input of the test run.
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
    // Blocks without a time limit, so the child must be one that ends by itself or has already
    // been sent a signal.
    waitpid(pid, &status, 0);
    // Reports death by signal as a shell does, 128 plus its number: an unhandled SIGTERM gives 143
    // and cannot be mistaken for exit status 0.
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
  // Arguments that are wrong in themselves end with status 2; folders that clash or do not exist
  // end with 1.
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
  // This file cannot be converted and must survive --after delete, which removes a source only
  // once it has been converted.
  fs::copy_file(fixtures::Corpus("damaged-garbage.pdf"), Path("in") / "bad.pdf");
  const pid_t pid = Start({"--watch", Path("in"), "-o", Path("out"), "--after", "delete", "-t", "png", "-r", "9",
                           "--settle", "200"});
  // Polls every 100 ms for about 30 seconds and returns as soon as the condition holds, so a slow
  // machine gets time without slowing a fast one.
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(100ms);
    return done();
  };
  // Waits for the source to vanish rather than for the image to appear: deletion comes after
  // conversion, so the image can then be checked at once.
  EXPECT_TRUE(waitFor([&] { return !fs::exists(Path("in") / "there.pdf"); }));
  EXPECT_TRUE(fs::exists(Path("out") / "there.png"));
  // Arrives while watching.
  fixtures::WritePdf(Path("in") / ".partial", {fixtures::FixturePage{}, fixtures::FixturePage{}});
  // Renaming within the folder makes the finished PDF appear in one step, so the watcher cannot
  // meet it half written. The capitals check that the extension matches in either case.
  fs::rename(Path("in") / ".partial", Path("in") / "NEW.PDF");
  EXPECT_TRUE(waitFor([&] { return !fs::exists(Path("in") / "NEW.PDF"); }));
  EXPECT_TRUE(fs::exists(Path("out") / "NEW-1.png"));
  EXPECT_TRUE(fs::exists(Path("out") / "NEW-2.png"));
  EXPECT_TRUE(fs::exists(Path("in") / "bad.pdf"));

  kill(pid, SIGTERM);
  // Status 0 shows that the watcher handled the signal and ended by itself.
  EXPECT_EQ(Wait(pid), 0);
  const std::string lines = Lines();
  EXPECT_NE(lines.find("converted: " + (Path("in") / "there.pdf").string()), std::string::npos) << lines;
  EXPECT_NE(lines.find("converted: " + (Path("in") / "NEW.PDF").string()), std::string::npos) << lines;
  // The bad file is reported once, however many batches ran.
  const std::string failed = "failed: " + (Path("in") / "bad.pdf").string();
  EXPECT_NE(lines.find(failed), std::string::npos) << lines;
  // The first and last places found are the same only if the message occurs exactly once.
  EXPECT_EQ(lines.find(failed), lines.rfind(failed)) << lines;
}

}  // namespace
