// Why a folder the converter needs could not be made, in the system's words.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace pictavel::cli {

// "read-only file system", "no space left on device", "not a folder", ...
// `error` is what making the folder answered.
std::string FolderFailure(const std::filesystem::path& folder, const std::error_code& error);

}  // namespace pictavel::cli
