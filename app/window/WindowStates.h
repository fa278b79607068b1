// The states the main window's controllers pass between them. The numbers
// are those the window has always used, so that nothing stored or compared
// elsewhere changes meaning.
#pragma once

namespace pictavel {

// Whether the window's commands may start something new.
enum class CommandState { Busy = 1, Idle = 5 };

// How an export ended, for its closing report.
enum class ExportSummary { AllConverted = 1, SomeFailed = 2, NoneConverted = 3 };

// Steps of the progress sheet's document line. A step that is none of these
// only advances the bar; one above Finished changes nothing.
enum class ProgressStatus { Started = 1, NextDocument = 3, Finished = 5 };

}  // namespace pictavel
