// The pieces of the command line's archive options, without a process:
// shard choice and hashing, list files and the report's JSON strings.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileList.h"
#include "JsonReport.h"
#include "Shard.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using namespace pictavel::cli;

namespace {

// The tests here call the sharding, file list and report helpers directly, mostly with tables of
// inputs and expected results. Environment turns a map into the lookup that ChooseShard takes, so
// no case depends on or changes the variables of the test process. The lookup holds its own copy
// of the map and returns null for an unset name; the pointers it returns stay valid only as long
// as that copy.
EnvironmentLookup Environment(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(Shards, ChoiceFollowsOptionThenSlurmThenKubernetes) {
  struct Case {
    const char* what;
    std::optional<Shard> option;
    std::optional<std::int64_t> shardCount;
    std::map<std::string, std::string> environment;
    // Without a value and without an error, the run is not sharded and takes every document.
    std::optional<std::pair<std::int64_t, std::int64_t>> expected;  // index, count
    bool error;
  };
  // The Slurm rows fit index = (id - minimum) / step, with 0 and 1 when those variables are unset:
  // 5 - 4 gives 1, and (10 - 0) / 5 gives 2. Id 7 with step 5 falls between two tasks and is
  // refused, because rounding it would give two tasks the same shard.
  const std::vector<Case> cases{
      {"nothing: every document", {}, {}, {}, {}, false},
      {"option", Shard{1, 3}, {}, {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, {{1, 3}}, false},
      {"Slurm from 0", {}, {}, {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, {{2, 3}}, false},
      {"Slurm minimum", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "4"}}, {{1, 3}}, false},
      {"Slurm step", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "10"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_STEP", "5"}},
       {{2, 3}}, false},
      {"Slurm id off the step", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_STEP", "5"}}, {}, true},
      {"Slurm without count", {}, {}, {{"SLURM_ARRAY_TASK_ID", "1"}}, {}, true},
      {"Slurm before Kubernetes", {}, {},
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "2"}, {"JOB_COMPLETION_INDEX", "0"}}, {{1, 2}}, false},
      {"Kubernetes", {}, 4, {{"JOB_COMPLETION_INDEX", "3"}}, {{3, 4}}, false},
      {"Kubernetes index too high", {}, 4, {{"JOB_COMPLETION_INDEX", "4"}}, {}, true},
      {"shard count without index", {}, 4, {}, {}, true},
      {"index without shard count: every document", {}, {}, {{"JOB_COMPLETION_INDEX", "1"}}, {}, false},
      {"both options", Shard{0, 2}, 2, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShardChoice choice = ChooseShard(c.option, c.shardCount, Environment(c.environment));
    EXPECT_EQ(!choice.error.empty(), c.error) << choice.error;
    if (c.error) continue;
    // Must stop the test on a mismatch, since the lines below read the shard without checking that
    // it is there.
    ASSERT_EQ(choice.shard.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(choice.shard->index, c.expected->first);
      EXPECT_EQ(choice.shard->count, c.expected->second);
    }
  }
}

TEST(Shards, ParseAndSplitEveryPathIntoExactlyOneShard) {
  ASSERT_TRUE(ParseShard("2/3"));
  // The text counts shards from 1 and the index from 0, so "2/3" is index 1. That is why "0/3" and
  // "4/3" are refused below while index 0 is valid.
  EXPECT_EQ(ParseShard("2/3")->index, 1);
  for (const char* bad : {"0/3", "4/3", "3", "/3", "1/", "1/0", "a/b", "-1/3", "1/3x"}) {
    EXPECT_FALSE(ParseShard(bad)) << bad;
  }
  std::vector<fs::path> paths;
  for (int i = 0; i < 300; ++i) paths.emplace_back("archive/box-" + std::to_string(i) + ".pdf");
  std::multiset<std::string> seen;
  for (int k = 0; k < 3; ++k) {
    const auto share = DocumentsOfShard(paths, Shard{k, 3});
    // An even split would give each shard 100 of the 300 paths. The floor of 70 allows for the
    // scatter of a hash but catches one that piles paths into few shards.
    EXPECT_GT(share.size(), 70u) << "shard " << k;
    for (const auto& path : share) seen.insert(path.string());
  }
  // Both counts are needed: one path lost and another given out twice would still total 300, but
  // would leave only 299 distinct names.
  EXPECT_EQ(seen.size(), paths.size());
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), paths.size());
}

TEST(Shards, HashIsTheSameOnEveryMachine) {
  // FNV-1a 64 with a final mix, worked out by hand: a hash that changed
  // between builds would split one list differently on two machines.
  EXPECT_EQ(StableHash(""), 0xefd01f60ba992926ULL);
  EXPECT_EQ(StableHash("archive/report.pdf"), 0x3b1204733514b4f4ULL);
}

TEST(FileLists, ReadLinesAndNulSeparatedEntries) {
  fixtures::TempDir folder;
  struct Case {
    const char* what;
    std::string content;
    bool nul;
    std::vector<std::string> expected;
  };
  // Line mode drops empty lines and the carriage return before a line feed, but keeps spaces as
  // part of the name. The NUL case gives its length, 14, because a string built from the literal
  // alone would stop at the first NUL.
  const std::vector<Case> cases{
      {"lines", "a.pdf\nb c.pdf\n", false, {"a.pdf", "b c.pdf"}},
      {"no final line end, empty lines", "\na.pdf\n\n b.pdf ", false, {"a.pdf", " b.pdf "}},
      {"Windows line ends", "a.pdf\r\nb.pdf\r\n", false, {"a.pdf", "b.pdf"}},
      {"NUL separated keeps line breaks", std::string("a\nb.pdf\0c.pdf\0", 14), true, {"a\nb.pdf", "c.pdf"}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path list = folder.path() / "list";
    // The unnamed stream closes at the end of this statement, so the content is on file before it
    // is read. Binary mode keeps the line ends as written, and opening replaces the previous
    // case's list.
    std::ofstream(list, std::ios::binary) << c.content;
    std::string error;
    const auto files = ReadFileList(list.string(), c.nul, error);
    // An empty list file is a success with no entries; only an unreadable one gives no value.
    ASSERT_TRUE(files) << error;
    std::vector<std::string> names;
    for (const auto& file : *files) names.push_back(file.string());
    EXPECT_EQ(names, c.expected);
  }
  std::string error;
  EXPECT_FALSE(ReadFileList((folder.path() / "missing").string(), false, error));
  EXPECT_NE(error.find("cannot read file list"), std::string::npos);
}

TEST(JsonReportText, StringsEscapeWhatJsonNeedsAndKeepEveryByte) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain/path.pdf", "\"plain/path.pdf\""},
      {"quote \" and \\", "\"quote \\\" and \\\\\""},
      {"line\nbreak\ttab\x01", "\"line\\nbreak\\ttab\\u0001\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x84\""},
      {"latin1 caf\xE9", "\"latin1 caf\\udce9\""},
      {"cut \xE2\x82", "\"cut \\udce2\\udc82\""},
      {"overlong \xC0\xAF", "\"overlong \\udcc0\\udcaf\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << text;

  // A page count that is not known is written as null, not 0, and seconds have three decimals. The
  // closing line feed makes each report one line of its own.
  const std::string line = ReportLine({"a.pdf", "failed", std::nullopt, {3, 7}, "some pages failed", 1.5});
  EXPECT_EQ(line,
            "{\"path\":\"a.pdf\",\"status\":\"failed\",\"pages_written\":null,\"failed_pages\":[3,7],"
            "\"reason\":\"some pages failed\",\"seconds\":1.500}\n");
}

}  // namespace
