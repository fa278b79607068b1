// Ctrl-C and termination requests: the first SIGINT or SIGTERM stops the
// run (pages being drawn are stopped too), keeping what was written and
// leaving no temporary files; the handler then steps aside so a second one
// ends the program at once.
#pragma once

namespace pictavel::cli {

void InstallInterruptHandler();
bool InterruptRequested();

// Sets `handler` for SIGINT and SIGTERM with `flags`, except where the
// signal is ignored (a shell starts background jobs with SIGINT ignored;
// they keep it so).
void InstallStopSignalHandler(void (*handler)(int), int flags);

}  // namespace pictavel::cli
