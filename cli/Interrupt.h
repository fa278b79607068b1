// Ctrl-C, termination and hang-up: the first SIGINT, SIGTERM or SIGHUP
// stops the run (pages being drawn are stopped too), keeping what was
// written and leaving no temporary files; the handler then steps aside so a
// second one ends the program at once. Once cleaned up, the program ends by
// the same signal, as a shell expects: a loop over documents stops at
// Ctrl-C, and the exit status is 128 + the signal.
#pragma once

namespace pictavel::cli {

void InstallInterruptHandler();
bool InterruptRequested();

// `status` when no signal stopped the run; otherwise ends the program by
// that signal, with its default action.
int EndLikeTheStopSignal(int status);

// Sets `handler` for SIGINT, SIGTERM and SIGHUP with `flags`, except where the
// signal is ignored (a shell starts background jobs with SIGINT ignored;
// they keep it so).
void InstallStopSignalHandler(void (*handler)(int), int flags);

}  // namespace pictavel::cli
