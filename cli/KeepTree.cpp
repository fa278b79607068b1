/*
 * Finds where a document's folder sits below ROOT by comparing normalized path texts, so neither
 * path has to exist.
 */
#include "KeepTree.h"

#include <system_error>

namespace fs = std::filesystem;

namespace pictavel::cli {
fs::path AbsoluteFolder(const fs::path& path) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored).lexically_normal();
  // "/a/b/" names the folder "/a/b".
  if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  return absolute;
}

std::optional<fs::path> MirroredFolder(const fs::path& root, const fs::path& document) {
  const fs::path folder = AbsoluteFolder(document).parent_path();
  const fs::path relative = folder.lexically_relative(AbsoluteFolder(root));
  // An empty result means no relative path could be formed; a leading ".." means outside ROOT, as
  // /a/c gives "../c" for /a/b.
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  if (relative == ".") return fs::path();
  return relative;
}

}  // namespace pictavel::cli
