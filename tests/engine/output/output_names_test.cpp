/*
 * Checks the folder name chosen for a document: existing folders of that name lead to a numbered
 * one, while a plain file there makes creating it fail.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pictavel/OutputNames.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using pictavel::GetUniqueFolderPathForFile;

namespace {

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(UniqueNames, FolderSkipsTakenFoldersAndIsCreated) {
  fixtures::TempDir dir;
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "a 1");
  // Only the stem of the source counts: "a" and "a 1" are taken, so "a 2" is made.
  const auto folder = GetUniqueFolderPathForFile(dir.path(), "/elsewhere/a.pdf", true);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->filename(), "a 2");
  EXPECT_TRUE(fs::is_directory(*folder));
}

TEST(UniqueNames, PlainFileBlocksTheFolderName) {
  fixtures::TempDir dir;
  Touch(dir.path() / "a");
  EXPECT_FALSE(GetUniqueFolderPathForFile(dir.path(), "a.pdf", true));
  EXPECT_EQ(GetUniqueFolderPathForFile(dir.path(), "a.pdf", false), dir.path() / "a");
}
