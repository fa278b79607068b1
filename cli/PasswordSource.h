// Where the password of an encrypted document comes from: a password file,
// the empty password, or the user at the terminal. Passwords never come from
// the command line itself, where other users could read them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pictavel::platform {
class PdfDocument;
}

namespace pictavel::cli {

struct PasswordSource {
  std::optional<std::string> filePassword;
  bool mayPrompt = false;  // stdin is a terminal and the run is not quiet
};

// The first line of `file` without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadPasswordFile(const std::filesystem::path& file);

// A password that opens `document`: the empty text for a document that is not
// encrypted; otherwise the file's password, the empty password, then up to
// three answers typed at the terminal. nullopt when none opens it.
std::optional<std::string> FindDocumentPassword(platform::PdfDocument& document, const PasswordSource& source,
                                                const std::string& displayName);

}  // namespace pictavel::cli
