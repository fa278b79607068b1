// Free folder names for outputs, shared by every part of the program. No function keeps state, so all of them may run on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pictavel {

// A folder name under `parent` not yet taken by a folder: `name`, then
// "name 1", "name 2", ... A plain file with the candidate's name ends the
// search. With `create`, the folder is made with missing parents, and is
// always a new one, never an existing folder; nullopt when that fails.
std::optional<std::filesystem::path> GetUniqueFolderPath(const std::filesystem::path& parent,
                                                        const std::string& name, bool create);

// As GetUniqueFolderPath, named after the file less its extension.
std::optional<std::filesystem::path> GetUniqueFolderPathForFile(const std::filesystem::path& parent,
                                                               const std::filesystem::path& file,
                                                               bool create);

}  // namespace pictavel
