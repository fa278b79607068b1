// Ctrl-C handling: the first interrupt asks the run to stop after the pages
// already handed out; the handler then steps aside so a second Ctrl-C ends
// the program at once.
#pragma once

namespace pictavel::cli {

void InstallInterruptHandler();
bool InterruptRequested();

}  // namespace pictavel::cli
