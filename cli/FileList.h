// Document lists read from a file or standard input (--files-from), for
// archives too large for a command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pictavel::cli {

// The paths listed in `source` ("-" is standard input): one a line, or
// separated by NUL bytes when `nulSeparated` (the form `find -print0` writes,
// which also carries names holding line breaks). Empty entries are passed
// over; a line keeps every character but its line end, so names with
// leading or trailing blanks survive. nullopt, with `error` set, when the
// list cannot be read.
std::optional<std::vector<std::filesystem::path>> ReadFileList(const std::string& source, bool nulSeparated,
                                                               std::string& error);

}  // namespace pictavel::cli
