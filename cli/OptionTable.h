// The options of pictavel-convert: for each, what it does to the command
// line and the lines --help prints for it, in groups in the order --help
// lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"

namespace pictavel::cli {

struct OptionParseState {
  CommandLine& commandLine;
  bool sizeGiven = false;
  bool unitGiven = false;
  bool pagesGiven = false;
  std::optional<std::int64_t> firstPage = std::nullopt;  // -f
  std::optional<std::int64_t> lastPage = std::nullopt;   // -l
};

// A handler answers an error text, empty when the value was taken.
using OptionHandler = std::function<std::string(OptionParseState&, std::string_view value)>;

struct OptionHelp {
  std::string_view form;  // what follows the option's name: "DPI", "all|N|A-B"
  std::string_view text;  // its lines as printed, without the indent
  std::string (*appendix)() = nullptr;  // lines printed as they are, after the text
};

struct OptionSpec {
  std::string_view shortName;  // "-t", or empty
  std::string_view longName;   // "--type"
  bool takesValue;
  OptionHandler handler;
  std::vector<OptionHelp> help;  // one entry a way of giving the option; none: told with another
  bool hidden = false;  // for tools, not people: neither --help nor the shells offer it
};

const std::vector<OptionSpec>& ImageOptions();
const std::vector<OptionSpec>& RunOptions();
const std::vector<OptionSpec>& WatchFolderOptions();
const std::vector<OptionSpec>& ArchiveOptions();
const std::vector<OptionSpec>& InformationOptions();

// The groups above, in --help's order.
const std::vector<const std::vector<OptionSpec>*>& OptionGroups();

// The option named "--name" or "-x", or null.
const OptionSpec* FindOption(std::string_view name);

}  // namespace pictavel::cli
