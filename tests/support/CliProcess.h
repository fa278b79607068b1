// Runs the built pictavel-convert as a separate process with its own
// environment, stdin from /dev/null and stdout/stderr into files.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

class CliProcess {
 public:
  // `logFolder` receives NAME.out and NAME.err; `environment` is added to
  // (and overrides) the test's own.
  CliProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logFolder,
             const std::string& name, const std::map<std::string, std::string>& environment = {});
  ~CliProcess();  // kills a process nobody waited for
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // The exit status, or -1 when the process did not exit by itself.
  int Wait();
  bool Running();  // false once it has ended (and been reaped)
  void Signal(int signal);

  std::string Stderr() const;
  // The process's peak resident memory, in kilobytes, once it has ended.
  long PeakKilobytes() const { return reaped_ ? usage_.ru_maxrss : 0; }
  // Processor time (user and system, every thread) used so far, or in all
  // once it has ended. Unlike wall time it hardly grows when the machine is
  // busy with other work, so "stopped soon" is measured in it.
  double ProcessorSeconds() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  struct rusage usage_ {};
  std::filesystem::path err_;
};

// Every regular file below `folder` with its bytes, by relative path.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

// The relative paths that are in one map only or differ in their bytes,
// with a word each, for failure messages that do not dump images.
std::vector<std::string> Differences(const std::map<std::string, std::string>& expected,
                                     const std::map<std::string, std::string>& actual);

std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace fixtures
