#include "PasswordSource.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "Interrupt.h"
#include "pictavel/PdfDocument.h"

namespace pictavel::cli {
namespace {

constexpr int kPromptAttempts = 3;

// Switches terminal echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!active_) return;
    termios silent = saved_;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_;
};

// One line typed at the terminal; nullopt on end of input or Ctrl-C.
std::optional<std::string> AskPassword(const std::string& displayName) {
  std::fprintf(stderr, "Password for %s: ", displayName.c_str());
  std::fflush(stderr);
  std::string answer;
  bool complete = false;
  {
    EchoOff echoOff;
    char c = 0;
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, &c, 1);
      if (got < 0 && errno == EINTR && !InterruptRequested()) continue;
      if (got <= 0) break;
      if (c == '\n') {
        complete = true;
        break;
      }
      answer.push_back(c);
    }
  }
  std::fputc('\n', stderr);  // the Enter key was not echoed
  if (!complete) return std::nullopt;
  return answer;
}

}  // namespace

std::optional<std::string> ReadPasswordFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (in.bad()) return std::nullopt;
  // A file saved with Windows line ends keeps its carriage return otherwise.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> FindDocumentPassword(platform::PdfDocument& document, const PasswordSource& source,
                                                const std::string& displayName) {
  if (!document.IsEncrypted()) return std::string();
  // The empty password is tried even after the file's: a batch with a
  // password file may hold documents that need no password at all.
  if (source.filePassword && document.UnlockWithPassword(*source.filePassword)) return source.filePassword;
  if (document.UnlockWithPassword("")) return std::string();
  if (!source.mayPrompt || source.filePassword) return std::nullopt;
  // Documents that convert side by side ask one at a time.
  static std::mutex promptMutex;
  std::lock_guard lock(promptMutex);
  for (int attempt = 0; attempt < kPromptAttempts && !InterruptRequested(); ++attempt) {
    std::optional<std::string> answer = AskPassword(displayName);
    if (!answer) return std::nullopt;
    if (document.UnlockWithPassword(*answer)) return answer;
    std::fputs("Wrong password.\n", stderr);
  }
  return std::nullopt;
}

}  // namespace pictavel::cli
