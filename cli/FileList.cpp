/*
 * Reads a list of paths byte by byte from a file or standard input, cutting it at each separator
 * and dropping empty entries.
 */
#include "FileList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pictavel::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const {
    // Standard input belongs to the whole process, so it is left open.
    if (file != stdin) std::fclose(file);
  }
};

}  // namespace

std::optional<std::vector<std::filesystem::path>> ReadFileList(const std::string& source, bool nulSeparated,
                                                               std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> in(source == "-" ? stdin : std::fopen(source.c_str(), "rb"));
  if (!in) {
    error = "cannot read file list " + source + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const int separator = nulSeparated ? '\0' : '\n';
  std::vector<std::filesystem::path> files;
  std::string entry;
  const auto finishEntry = [&] {
    // A list saved with Windows line ends would otherwise name files ending
    // in a carriage return.
    if (!nulSeparated && !entry.empty() && entry.back() == '\r') entry.pop_back();
    if (!entry.empty()) files.emplace_back(entry);
    entry.clear();
  };
  // c is an int so that the byte 0xFF stays distinct from EOF.
  for (int c; (c = std::getc(in.get())) != EOF;) {
    if (c == separator) {
      finishEntry();
    } else {
      entry.push_back(static_cast<char>(c));
    }
  }
  // getc answers EOF for a read error as well; a list cut short is refused, not converted in part.
  if (std::ferror(in.get())) {
    error = "cannot read file list " + source;
    return std::nullopt;
  }
  // The last entry may lack a separator: "a\n\nb" gives a and b.
  finishEntry();
  return files;
}

}  // namespace pictavel::cli
