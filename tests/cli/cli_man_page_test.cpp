// The man pages are written by hand: these keep pictavel-convert(1) telling
// the options --help tells, in the same groups, and both pages clean for
// groff.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OptionTable.h"
#include "support/CliProcess.h"

namespace fs = std::filesystem;
using namespace pictavel::cli;

namespace {

using OptionGroups = std::vector<std::set<std::string>>;

fs::path ManPage(const char* name) { return fs::path(PICTAVEL_SOURCE_DIR) / "resources" / "man" / name; }

// A roff line as words: hyphens unescaped, font changes, quotes and commas
// gone.
std::vector<std::string> RoffWords(std::string line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      plain += '-';
      ++i;
    } else if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
      i += 2;
    } else {
      plain += line[i] == '"' || line[i] == ',' ? ' ' : line[i];
    }
  }
  std::vector<std::string> words;
  std::istringstream stream(plain);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The options named by the tags (the line after .TP) of each subsection
// of OPTIONS, as "--type" and "-t".
OptionGroups TaggedOptions(const std::string& page) {
  OptionGroups groups;
  bool inOptions = false;
  bool tagNext = false;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    if (line.starts_with(".SS")) groups.emplace_back();
    if (tagNext && !groups.empty()) {
      for (const std::string& word : RoffWords(line)) {
        if (word.starts_with("--")) {
          groups.back().insert(word.substr(0, word.find_first_not_of("-abcdefghijklmnopqrstuvwxyz0123456789")));
        } else if (word.size() == 2 && word[0] == '-') {
          groups.back().insert(word);
        }
      }
    }
    tagNext = line == ".TP";
  }
  return groups;
}

OptionGroups TableOptions() {
  OptionGroups groups;
  for (const auto* group : {&ImageOptions(), &RunOptions(), &WatchFolderOptions(), &ArchiveOptions(),
                            &InformationOptions()}) {
    std::set<std::string>& names = groups.emplace_back();
    for (const OptionSpec& option : *group) {
      if (option.hidden) continue;  // --help leaves it out, and so does the page
      names.emplace(option.longName);
      if (!option.shortName.empty()) names.emplace(option.shortName);
    }
  }
  return groups;
}

TEST(ManPage, DescribesEveryOptionInTheGroupsOfHelp) {
  const std::string page = fixtures::ReadWholeFile(ManPage("pictavel-convert.1"));
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(TaggedOptions(page), TableOptions());
}

TEST(ManPage, PagesRenderWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* name : {"pictavel-convert.1", "pictavel.1"}) {
    const std::string command = "groff -man -Tutf8 -ww -z '" + ManPage(name).string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string warnings;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) warnings += buffer;
    EXPECT_EQ(warnings, "") << name;
  }
}

}  // namespace
