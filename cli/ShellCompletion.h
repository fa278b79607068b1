// The completion scripts of bash, zsh and fish for pictavel-convert, made
// from the option table and the image format table, so that a shell offers
// exactly what the program takes.
#pragma once

#include <string>
#include <string_view>

namespace pictavel::cli {

// The script for "bash", "zsh" or "fish"; empty for any other shell.
std::string CompletionScript(std::string_view shell);

}  // namespace pictavel::cli
