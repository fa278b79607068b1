// --keep-tree ROOT: each document's images go into the folder that mirrors
// its own below ROOT, as the window mirrors an added folder's tree, so that
// documents of the same name in different folders never share a folder.
#pragma once

#include <filesystem>
#include <optional>

namespace pictavel::cli {

// `folder` as an absolute path without "." and ".." parts or a trailing
// separator: one text for one folder however it was written.
std::filesystem::path AbsoluteFolder(const std::filesystem::path& folder);

// The folder of `document` relative to `root` (empty for a document right
// in ROOT), or nothing for a document outside ROOT. Judged on the absolute
// paths as written, without following links, so that the mirror is the
// tree the list names.
std::optional<std::filesystem::path> MirroredFolder(const std::filesystem::path& root,
                                                    const std::filesystem::path& document);

}  // namespace pictavel::cli
