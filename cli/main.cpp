// pictavel-convert: converts the pages of PDF documents into image files from
// the command line, through the same engine as the window.
#include <unistd.h>

#include <cstdio>
#include <span>
#include <system_error>

#include "CommandLine.h"
#include "DocumentRun.h"
#include "Interrupt.h"
#include "ProgressDisplay.h"

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "pictavel-convert: %s\n", message.c_str());
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pictavel::cli;
  const ParsedCommandLine parsed = ParseCommandLine(std::span<const char* const>(argv + 1, argc - 1));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "pictavel-convert: %s\nTry 'pictavel-convert --help' for more information.\n",
                 parsed.error.c_str());
    return kExitUsage;
  }
  const CommandLine& commandLine = parsed.commandLine;
  if (commandLine.action == Action::ShowHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitConverted;
  }
  if (commandLine.action == Action::ShowVersion) {
    std::printf("pictavel-convert %s\n", PICTAVEL_VERSION);
    return kExitConverted;
  }

  RunSettings settings{commandLine.request, commandLine.outputFolder, commandLine.separateFolder, {},
                       commandLine.files};
  if (commandLine.passwordFile) {
    settings.passwords.filePassword = ReadPasswordFile(*commandLine.passwordFile);
    if (!settings.passwords.filePassword) {
      std::fprintf(stderr,
                   "pictavel-convert: --password-file '%s': cannot read the file\n"
                   "Try 'pictavel-convert --help' for more information.\n",
                   commandLine.passwordFile->c_str());
      return kExitUsage;
    }
  }
  settings.passwords.mayPrompt = isatty(STDIN_FILENO) && !commandLine.quiet;

  std::error_code error;
  std::filesystem::create_directories(commandLine.outputFolder, error);
  if (!std::filesystem::is_directory(commandLine.outputFolder, error)) {
    return Fail("cannot create output folder " + commandLine.outputFolder.string());
  }

  InstallInterruptHandler();
  ProgressDisplay display(isatty(STDERR_FILENO) && !commandLine.quiet, commandLine.quiet);
  bool allConverted = true;
  for (const std::filesystem::path& file : commandLine.files) {
    if (InterruptRequested()) break;
    allConverted = ConvertDocument(file, settings, display) && allConverted;
  }
  return allConverted && !InterruptRequested() ? kExitConverted : kExitFailed;
}
