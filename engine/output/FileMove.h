// Moves a converted source file out of the watched folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pictavel {

// Moves `file` into `folder` under its own name; when that name is taken,
// "name 1.ext", "name 2.ext", ... Nothing is ever replaced, whatever the
// conversion's overwrite setting: what holds the name may be the images
// just made of this very file, or a file the user keeps. No half file ever
// carries a final name: across file systems the copy is made under a hidden
// name first. Answers the new path, or nullopt with `problem` set (saying
// why: a full disk, a name too long, no permission), the file left where it
// was.
std::optional<std::filesystem::path> MoveFileIntoFolder(const std::filesystem::path& file,
                                                        const std::filesystem::path& folder, std::string* problem);

}  // namespace pictavel
