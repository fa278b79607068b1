/*
 * Scans the command line from left to right; the first help or version option found decides what
 * is printed and the exit status.
 */
#include "InformationArguments.h"

#include <cstdio>
#include <string_view>

namespace pictavel {
namespace {

constexpr char kUsage[] =
    "Usage: pictavel [OPTION...] [FILE...]\n"
    "Turns the pages of PDF documents into image files, in a window.\n"
    "\n"
    "The FILEs (PDF or Illustrator documents, or folders holding them) are added\n"
    "to the list. When Pictavel already runs in this session, its window takes\n"
    "them instead.\n"
    "\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Qt's own options (such as -platform or -style) are accepted too.\n"
    "pictavel-convert does the same conversions on the command line.\n";

}  // namespace

std::optional<int> AnswerInformationArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    // With "-- --help" the loop ends here, so that "--help" is not answered.
    if (argument == "--") break;
    // Only a whole argument matches, so a combined "-hV" gets no answer.
    if (argument == "-h" || argument == "--help") {
      std::fputs(kUsage, stdout);
      // Flushing now lets a failed write of the buffered text, as on a full disk, become exit
      // status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argument == "-V" || argument == "--version") {
      std::printf("pictavel %s\n", PICTAVEL_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return std::nullopt;
}

}  // namespace pictavel
