// --help and --version, answered before any display is opened: they work
// in a terminal without a desktop session.
#pragma once

#include <optional>

namespace pictavel {

// When the arguments ask for help or the version, prints it to standard
// output and gives the exit status; otherwise nullopt and nothing printed.
// Arguments after "--" are file names.
std::optional<int> AnswerInformationArguments(int argc, const char* const* argv);

}  // namespace pictavel
