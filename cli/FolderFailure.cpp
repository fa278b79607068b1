/*
 * Turns the error from making a folder into a phrase starting in lower case, after checking
 * whether something already exists at that path.
 */
#include "FolderFailure.h"

#include <cctype>

namespace pictavel::cli {

std::string FolderFailure(const std::filesystem::path& folder, const std::error_code& error) {
  std::error_code ignored;
  if (std::filesystem::exists(folder, ignored)) return "not a folder";
  std::string text = error ? error.message() : "it is not there after making it";
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace pictavel::cli
