// pictavel-convert --watch: converts every PDF that arrives in a folder,
// then deletes or moves it, until SIGINT or SIGTERM; the same batch as the
// window's watch folder.
#pragma once

#include "CommandLine.h"

namespace pictavel::cli {

// Exit status 1: after a signal, when the watched folder went away, or when
// watching could not start.
int RunWatchCommand(const CommandLine& commandLine);

}  // namespace pictavel::cli
