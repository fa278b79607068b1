// Moves a converted source file out of the watched folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pictavel {

// Moves `file` into `folder` under its own name; when that name is taken,
// "name 1.ext", "name 2.ext", ... With `replace`, a file (never a folder)
// holding the name is replaced instead. An existing file is never replaced
// without `replace`, even by one appearing meanwhile, and no half file ever
// carries a final name: across file systems the copy is made under a hidden
// name first. Answers the new path, or nullopt with `problem` set, the file
// left where it was.
std::optional<std::filesystem::path> MoveFileIntoFolder(const std::filesystem::path& file,
                                                        const std::filesystem::path& folder, bool replace,
                                                        std::string* problem);

}  // namespace pictavel
