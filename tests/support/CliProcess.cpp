/*
 * Runs the command-line program as a child process with its output sent to log files, and compares
 * the folders of files it may leave. The constructor spawns the child; Wait and Running both
 * collect it through wait4 and share the stored status, usage and reaped flag, so whichever
 * collects it first settles what later calls report. The free functions turn a folder into a map
 * from relative path to bytes and list how two such maps differ.
 */
#include "support/CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace fixtures {

CliProcess::CliProcess(const std::vector<std::string>& arguments, const fs::path& logFolder, const std::string& name,
                       const std::map<std::string, std::string>& environment)
    : err_(logFolder / (name + ".err")) {
  std::vector<std::string> all{PICTAVEL_CLI_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings' own buffers, so `all` must not change or go away before
  // the spawn.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // Inherited variables that the caller overrides are dropped here, so the child does not get
    // two entries with one name: for "A=1=2" the name looked up is "A".
    if (!environment.count(variable.substr(0, variable.find('=')))) variables.push_back(variable);
  }
  for (const auto& [key, value] : environment) variables.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const std::string out = (logFolder / (name + ".out")).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A pid of -1 marks a failed start, and the other methods test for it; kill with -1 would signal
  // every process it may reach.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

int CliProcess::Wait() {
  if (pid_ <= 0) return -1;
  if (!reaped_) {
    // Blocks until the child ends. The flag prevents a second wait4, as a collected pid is no
    // longer ours.
    reaped_ = wait4(pid_, &status_, 0, &usage_) == pid_;
  }
  // A child ended by a signal has no exit code and also gives -1.
  return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool CliProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG, wait4 returns 0 while the child still runs.
  if (wait4(pid_, &status_, WNOHANG, &usage_) == pid_) reaped_ = true;
  return !reaped_;
}

double CliProcess::ProcessorSeconds() const {
  if (reaped_) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
  }
  if (pid_ <= 0) return 0;
  // Fields 14 and 15 of /proc/PID/stat, counted after the command name,
  // which is in parentheses and may hold spaces.
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid_) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Skips ") ", so the first word read is field 3: in "7 (a b) S 1" that is "S".
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoull(field);
    if (number == 15) system = std::stoull(field);
  }
  // The fields count clock ticks: 150 user and 50 system ticks at 100 per second give 2.0.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void CliProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

std::string CliProcess::Stderr() const { return ReadWholeFile(err_); }

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  if (!fs::exists(folder)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      contents[entry.path().lexically_relative(folder).string()] = ReadWholeFile(entry.path());
    }
  }
  return contents;
}

std::vector<std::string> Differences(const std::map<std::string, std::string>& expected,
                                     const std::map<std::string, std::string>& actual) {
  std::vector<std::string> differences;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) differences.push_back("missing " + name);
    else if (found->second != bytes) differences.push_back("different " + name);
  }
  // Extras follow all missing and different names, each group in name order.
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) differences.push_back("extra " + name);
  }
  return differences;
}

}  // namespace fixtures
