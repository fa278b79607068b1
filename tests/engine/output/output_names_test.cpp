#include <gtest/gtest.h>

#include <fstream>

#include "pictavel/OutputNames.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using pictavel::GetUniqueFileURL;
using pictavel::GetUniqueFolderURLForFile;

namespace {

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(UniqueNames, FolderSkipsTakenFoldersAndIsCreated) {
  fixtures::TempDir dir;
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "a 1");
  const auto folder = GetUniqueFolderURLForFile(dir.path(), "/elsewhere/a.pdf", true);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->filename(), "a 2");
  EXPECT_TRUE(fs::is_directory(*folder));
}

TEST(UniqueNames, PlainFileBlocksTheFolderName) {
  fixtures::TempDir dir;
  Touch(dir.path() / "a");
  EXPECT_FALSE(GetUniqueFolderURLForFile(dir.path(), "a.pdf", true));
  EXPECT_EQ(GetUniqueFolderURLForFile(dir.path(), "a.pdf", false), dir.path() / "a");
}

TEST(UniqueNames, FileNamesCountUpOrReplace) {
  fixtures::TempDir dir;
  Touch(dir.path() / "page.png");
  Touch(dir.path() / "page 1.png");
  EXPECT_EQ(GetUniqueFileURL(dir.path(), "page", "png", false).filename(), "page 2.png");
  EXPECT_EQ(GetUniqueFileURL(dir.path(), "page", "png", true).filename(), "page.png");
  // Choosing a name removes nothing: the new file replaces the old one only
  // once it exists.
  EXPECT_TRUE(fs::exists(dir.path() / "page.png"));
  // A folder is never a name to replace.
  fs::create_directory(dir.path() / "tree.png");
  EXPECT_EQ(GetUniqueFileURL(dir.path(), "tree", "png", true).filename(), "tree 1.png");
  EXPECT_TRUE(fs::is_directory(dir.path() / "tree.png"));
}

TEST(UniqueNames, EmptyExtensionHasNoPoint) {
  fixtures::TempDir dir;
  EXPECT_EQ(GetUniqueFileURL(dir.path(), "page", "", false).filename(), "page");
  Touch(dir.path() / "page");
  EXPECT_EQ(GetUniqueFileURL(dir.path(), "page", "", false).filename(), "page 1");
  Touch(dir.path() / "page 1");
  EXPECT_EQ(GetUniqueFileURL(dir.path(), "page", "", false).filename(), "page 2");
}

TEST(SystemVersion, EveryVersionTestPasses) {
  EXPECT_GT(pictavel::CompareSystemVersion(10, 7, 3), 0);
  EXPECT_GT(pictavel::CompareSystemVersion(10, 8, 0), 0);
}
