// Ctrl-C and termination requests: the first SIGINT or SIGTERM stops the
// run (pages being drawn are stopped too), keeping what was written and
// leaving no temporary files; the handler then steps aside so a second one
// ends the program at once.
#pragma once

namespace pictavel::cli {

void InstallInterruptHandler();
bool InterruptRequested();

}  // namespace pictavel::cli
