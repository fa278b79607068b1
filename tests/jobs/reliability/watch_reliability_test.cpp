// Reliability of `pictavel-convert --watch`: a thousand arrivals, then
// quiet. Long (about a minute); label "reliability".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/WatchArrivals.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Processor time of another process, from /proc.
std::chrono::milliseconds ProcessorTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Fields after the command name, which is in parentheses.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // The first field read is number 3, since the process id and the name were cut off above. Fields
  // 14 and 15 are the user and system time, in clock ticks.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  // Multiplied before the division to keep the fractions of a second: at 100 ticks a second, 25
  // ticks are 250 ms.
  return std::chrono::milliseconds((utime + stime) * 1000 / sysconf(_SC_CLK_TCK));
}

TEST(WatchReliability, CommandLineWatchConvertsEachGoodArrivalOnceAndGoesQuiet) {
  std::string pattern = (fs::path(::testing::TempDir()) / "pictavel-watch-XXXXXX").string();
  // mkdtemp writes the final name into `pattern` itself, so `root` can be taken from it only
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const fs::path source = root / "in", images = root / "out", moved = root / "done";
  // Only the watched folder is made here; the other two are left to the watcher.
  fs::create_directories(source);

  std::vector<std::string> arguments{PICTAVEL_CLI_PATH, "--watch", source.string(), "-o", images.string(),
                                     "--after", "move-to=" + moved.string(), "-t", "png", "-r", "9",
                                     "--separate-folder"};
  std::vector<char*> argv;
  // These pointers reach into `arguments`, which must not change or go away before the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Standard error goes to a file beside the watched folder, not in it, and is counted line by
  // line at the end.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root / "lines").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, PICTAVEL_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  const std::vector<watch_arrivals::Arrival> plan = watch_arrivals::Plan(1000);
  const auto started = std::chrono::steady_clock::now();
  watch_arrivals::Deliver(PICTAVEL_CORPUS_DIR, source, plan);
  // Running out of time is no failure by itself; the checks below report what was not done.
  while (!watch_arrivals::OnlyBadFilesLeft(source, plan) && std::chrono::steady_clock::now() - started < 240s)
    std::this_thread::sleep_for(200ms);
  // Let a late batch (one caused by our own moves) run out.
  std::this_thread::sleep_for(1500ms);

  // Both readings come before waitpid, while the process still has its entry in /proc. The limit
  // of 150 ms in 3 s is 5 % of one processor.
  const auto before = ProcessorTimeOf(pid);
  std::this_thread::sleep_for(3s);
  const auto busy = ProcessorTimeOf(pid) - before;
  EXPECT_LT(busy, 150ms) << "still working after the last file";

  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the exit also makes sure that the watcher has written its last line before the
  // file is read.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);  // interrupted

  for (const std::string& problem : watch_arrivals::Check(source, images, moved, plan)) ADD_FAILURE() << problem;
  // A line per converted and per failed file, each file once.
  std::ifstream lines(root / "lines");
  int converted = 0, failed = 0;
  for (std::string line; std::getline(lines, line);) {
    // The comparison adds 1 or 0, so lines with another beginning are passed over.
    converted += line.starts_with("converted: ");
    failed += line.starts_with("failed: ");
  }
  int good = 0;
  // Slow arrivals count as good: they must convert too, once complete. The remaining kinds must
  // each give one failed line.
  for (const auto& arrival : plan) good += arrival.kind == watch_arrivals::Kind::Good || arrival.kind == watch_arrivals::Kind::Slow;
  EXPECT_EQ(converted, good);
  EXPECT_EQ(failed, static_cast<int>(plan.size()) - good);
  // After a failure the folder stays, with the watcher's lines and files to look into.
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
