/*
 * Finds free names for output folders and files by numbering a taken name, and compares a wanted
 * system version with a fixed one. Names are tested, not reserved: unless the folder is created
 * here, something else may still take the path.
 */
#include "VNLUtil.h"

#include <system_error>

namespace fs = std::filesystem;

namespace pictavel {

namespace {

// The version this program reports for the running system: new enough for
// every version test the program makes.
constexpr int kSystemMajor = 99;
constexpr int kSystemMinor = 0;
constexpr int kSystemPatch = 0;

// Looks at the link itself, so a dangling link still counts as a taken name.
bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

// Positive when the reported system is newer: asking for 10.15.0 gives 99 - 10 = 89.
int CompareSystemVersion(int major, int minor, int patch) {
  if (kSystemMajor != major) return kSystemMajor - major;
  if (kSystemMinor != minor) return kSystemMinor - minor;
  return kSystemPatch - patch;
}

std::optional<fs::path> GetUniqueFolderURL(const fs::path& parent, const std::string& name, bool create) {
  fs::path candidate = parent / name;
  // Only folders are numbered past: a plain file holding the name ends the loop, and creating the
  // folder then gives nullopt.
  for (long n = 1; Exists(candidate) && IsDirectory(candidate); ++n) {
    candidate = parent / (name + " " + std::to_string(n));
  }
  if (create) {
    std::error_code ec;
    fs::create_directories(candidate, ec);
    if (ec || !IsDirectory(candidate)) return std::nullopt;
  }
  return candidate;
}

std::optional<fs::path> GetUniqueFolderURLForFile(const fs::path& parent, const fs::path& file, bool create) {
  return GetUniqueFolderURL(parent, file.stem().string(), create);
}

fs::path GetUniqueFileURL(const fs::path& folder, const std::string& baseName, const std::string& extension,
                          bool replace) {
  const bool hasExtension = !extension.empty();
  const auto nameFor = [&](const std::string& stem) { return hasExtension ? stem + "." + extension : stem; };
  fs::path candidate = folder / nameFor(baseName);
  for (long n = 1; Exists(candidate); ++n) {
    if (replace) {
      std::error_code ec;
      fs::remove_all(candidate, ec);
      if (!ec && !Exists(candidate)) return candidate;
    }
    // Reached with `replace` too, when the removal failed: "page.png" is then followed by "page
    // 1.png".
    candidate = folder / nameFor(baseName + " " + std::to_string(n));
  }
  return candidate;
}

}  // namespace pictavel
