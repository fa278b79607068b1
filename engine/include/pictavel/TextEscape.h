// Text that must stay on one line and stay valid UTF-8, whatever a file name
// holds: the JSON report and the watch's log lines escape it the same way.
#pragma once

#include <string>

namespace pictavel {

// UTF-8 passes through; '"' and '\' are escaped, newline and tab become \n
// and \t, other control characters \u00XX, and every byte that is not part
// of valid UTF-8 a lone surrogate \udcXX (as Python's "surrogateescape"
// reads it back), so that no byte is lost and no line is broken.
std::string EscapedText(const std::string& text);

}  // namespace pictavel
