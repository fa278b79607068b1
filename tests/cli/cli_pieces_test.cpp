// The pieces of the command line's archive options, without a process:
// shard choice and hashing, list files, the report's JSON strings and the
// options a --resume record is kept under.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FileList.h"
#include "JsonReport.h"
#include "KeepTree.h"
#include "ProgressDisplay.h"
#include "ResumeLedger.h"
#include "RunDocuments.h"
#include "Shard.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using namespace pictavel::cli;

namespace {

// The returned lookup keeps its own copy of the map, so callers may pass a temporary. The pointers
// it hands out point into that copy and last only as long as the lookup does. An absent name gives
// null, which is distinct from a variable set to an empty string.
EnvironmentLookup Environment(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

using Variables = std::map<std::string, std::string>;

// All five values are text, as a process would find them in its environment, and the order is id,
// count, first, last, step. Swapping two arguments still compiles, so check the order when adding
// a case.
Variables SlurmArray(const char* id, const char* count, const char* first, const char* last, const char* step) {
  return {{"SLURM_ARRAY_TASK_ID", id},
          {"SLURM_ARRAY_TASK_COUNT", count},
          {"SLURM_ARRAY_TASK_MIN", first},
          {"SLURM_ARRAY_TASK_MAX", last},
          {"SLURM_ARRAY_TASK_STEP", step}};
}

TEST(Shards, TheShareComesFromTheEnvironmentOnlyWhenAsked) {
  // The two requests differ in the flag alone: it is what --shard auto asks for, while `none`
  // leaves every member at its default.
  const ShardRequest none, automatic{{}, true, {}};
  const auto explicitShard = [](std::int64_t index, std::int64_t count) {
    return ShardRequest{Shard{index, count}, false, {}};
  };
  // Takes the request by value, so adding a count leaves the shared `none` and `automatic`
  // unchanged for the cases that follow.
  const auto withCount = [](ShardRequest request, std::int64_t count) {
    request.shardCount = count;
    return request;
  };
  struct Case {
    const char* what;
    ShardRequest request;
    Variables environment;
    // The index counts from 0, so the second of three shares is {1, 3}. Empty with a null error
    // means the run is not sharded at all.
    std::optional<std::pair<std::int64_t, std::int64_t>> expected;  // index, count
    const char* error;  // a part of the error, or null
  };
  // For evenly spaced arrays the expected index is (id - first) / step: task 5 of 4-6 gives (5 -
  // 4) / 1 = 1, and task 8 of 0-8:4 gives 8 / 4 = 2. A list such as 1,3,5 is reported as 1 to 5
  // with step 1, which would be five tasks and not the three counted, so it has to end in an error
  // instead of a guessed share.
  const std::vector<Case> cases{
      {"nothing: every document", none, {}, {}, nullptr},
      // An array whose tasks each get their own file: each converts it.
      {"Slurm task without --shard: every document", none, SlurmArray("3", "5", "0", "4", "1"), {}, nullptr},
      {"Kubernetes index without --shard: every document", none, {{"JOB_COMPLETION_INDEX", "1"}}, {}, nullptr},
      {"--shard K/N wins over the environment", explicitShard(1, 3), SlurmArray("0", "2", "0", "1", "1"),
       {{1, 3}}, nullptr},
      {"--shard K/N with --shard-count", withCount(explicitShard(0, 2), 2), {}, {}, "exclude each other"},
      {"auto, Slurm from 0", automatic, SlurmArray("2", "3", "0", "2", "1"), {{2, 3}}, nullptr},
      {"auto, Slurm 4-6", automatic, SlurmArray("5", "3", "4", "6", "1"), {{1, 3}}, nullptr},
      {"auto, Slurm 0-8:4", automatic, SlurmArray("8", "3", "0", "8", "4"), {{2, 3}}, nullptr},
      // Slurm reports step 1 for any list of indexes: 1,3,5 and 1,4,9 alike.
      {"auto, Slurm list 1,3,5, its first task", automatic, SlurmArray("1", "3", "1", "5", "1"), {},
       "give each task --shard K/3 explicitly"},
      {"auto, Slurm list 1,4,9, a task on the would-be step", automatic, SlurmArray("3", "3", "1", "9", "1"), {},
       "not evenly spaced"},
      {"auto, Slurm id off the step", automatic, SlurmArray("7", "3", "0", "10", "5"), {}, "not among the indexes"},
      {"auto, Slurm without count", automatic, {{"SLURM_ARRAY_TASK_ID", "1"}}, {}, "SLURM_ARRAY_TASK_COUNT"},
      {"auto, Slurm with a disagreeing --shard-count", withCount(automatic, 4), SlurmArray("1", "3", "1", "3", "1"),
       {}, "disagrees"},
      {"auto, Slurm before Kubernetes", automatic,
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "2"}, {"JOB_COMPLETION_INDEX", "0"}}, {{1, 2}},
       nullptr},
      {"auto, Kubernetes", withCount(automatic, 4), {{"JOB_COMPLETION_INDEX", "3"}}, {{3, 4}}, nullptr},
      {"--shard-count alone, Kubernetes", withCount(none, 4), {{"JOB_COMPLETION_INDEX", "0"}}, {{0, 4}}, nullptr},
      {"auto, Kubernetes index too high", withCount(automatic, 4), {{"JOB_COMPLETION_INDEX", "4"}}, {}, "outside"},
      {"auto, Kubernetes without --shard-count", automatic, {{"JOB_COMPLETION_INDEX", "1"}}, {}, "--shard-count"},
      {"auto outside any array", automatic, {}, {}, "neither a Slurm array task"},
      {"--shard-count outside any array", withCount(none, 4), {}, {}, "neither a Slurm array task"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShardChoice choice = ChooseShard(c.request, Environment(c.environment));
    // An expected error is matched by a fragment, so the rest of its wording may change. The shard
    // of a failed choice is not examined.
    if (c.error) {
      EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
      continue;
    }
    EXPECT_EQ(choice.error, "");
    // This has to be an ASSERT, because the lines below read the shard through the optional. A
    // mismatch ends the whole test, including the cases still to come.
    ASSERT_EQ(choice.shard.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(choice.shard->index, c.expected->first);
      EXPECT_EQ(choice.shard->count, c.expected->second);
    }
  }
}

// Arguments start at the first option, with no program name before it. The check inside is an
// EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a function
// that returns one.
CommandLine Parsed(std::vector<const char*> arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  EXPECT_EQ(parsed.error, "");
  return parsed.commandLine;
}

TEST(Shards, ArrayTasksWithAFileEachConvertEveryFileAndShardedRunsNameTheirShare) {
  // Five tasks of --array=0-4, each given its own file: before --shard auto
  // each kept only its share of its one file, and 1 of 5 files was converted.
  const char* files[] = {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"};
  int converted = 0;
  for (int task = 0; task < 5; ++task) {
    const std::string id = std::to_string(task);
    // Each task lists a single document and does not ask for a share, so the Slurm variables may
    // only lead to the note checked below, never to a smaller list.
    const auto chosen = ChooseRunDocuments(Parsed({"-j", "1", "-o", "out", files[task]}),
                                           Environment(SlurmArray(id.c_str(), "5", "0", "4", "1")));
    ASSERT_TRUE(chosen.documents) << chosen.error;
    converted += static_cast<int>(chosen.documents->files.size());
    EXPECT_EQ(chosen.shareLine, "");
    EXPECT_NE(chosen.note.find("Slurm array task " + id + " without --shard: converting all 1 documents"),
              std::string::npos)
        << chosen.note;
  }
  // Five tasks with one file each must add up to 5; a task that applied its share to its single
  // file would lower the sum.
  EXPECT_EQ(converted, 5);

  std::size_t shared = 0;
  // The array starts at 4 to show that ids are mapped to shares and not used as shares. Every task
  // gets the same six documents, and since a hash decides who takes which, only the sum of the
  // three shares is fixed.
  for (int task = 4; task <= 6; ++task) {
    const std::string id = std::to_string(task);
    const auto chosen = ChooseRunDocuments(Parsed({"-j", "1", "--shard", "auto", "-o", "out", "a.pdf", "b.pdf",
                                                   "c.pdf", "d.pdf", "e.pdf", "f.pdf"}),
                                           Environment(SlurmArray(id.c_str(), "3", "4", "6", "1")));
    ASSERT_TRUE(chosen.documents) << chosen.error;
    shared += chosen.documents->files.size();
    // The printed share counts from 1, hence task - 3: task 5 of 4-6 reads "share 2 of 3".
    EXPECT_EQ(chosen.shareLine, "share " + std::to_string(task - 3) + " of 3 (Slurm array task " + id +
                                    " of 4-6): " + std::to_string(chosen.documents->files.size()) +
                                    " of 6 listed documents");
  }
  EXPECT_EQ(shared, 6u);

  // Asking for an automatic share where no array variables exist is a usage error, not a run over
  // everything, since several such runs would each convert the full list.
  const auto outside = ChooseRunDocuments(Parsed({"--shard", "auto", "-o", "out", "a.pdf"}), Environment({}));
  EXPECT_FALSE(outside.documents);
  EXPECT_TRUE(outside.usageError);
}

// Shares cannot tell another share's files of this run from older ones, so
// --overwrite must not let documents whose files could meet replace each
// other's; documents with names of their own keep replacing old files.
TEST(Shards, OverwriteKeepsFilesOfDocumentsWhoseNamesCouldMeet) {
  struct Case {
    std::vector<std::string> listed;
    bool keepTree;
    std::vector<std::string> sharing;
  };
  // Pages are named after the document plus "-" and a number, so page 2 of doc.pdf and a
  // single-page doc-2.pdf both want doc-2.png. An ending such as "-x", a bare "-" or "s" is no
  // page number and cannot meet one. With keepTree set, names are compared within one folder only:
  // a/doc-1.pdf meets a/doc.pdf but not b/doc.pdf, and the "-1" of the folder a-1 does not count.
  const Case cases[] = {
      {{"a/doc.pdf", "b/doc.pdf", "c/solo.pdf"}, false, {"a/doc.pdf", "b/doc.pdf"}},
      {{"a/Doc.pdf", "b/doc.PDF"}, false, {"a/Doc.pdf", "b/doc.PDF"}},      // a file system may ignore case
      {{"a/doc.pdf", "b/doc-2.pdf", "c/doc-x.pdf"}, false, {"a/doc.pdf", "b/doc-2.pdf"}},  // doc-2.png
      {{"a/doc.pdf", "b/doc 1.pdf", "c/doc-.pdf", "d/docs.pdf"}, false, {}},
      {{"a/doc.pdf", "b/doc.pdf", "a/doc-1.pdf"}, true, {"a/doc-1.pdf", "a/doc.pdf"}},  // folders of their own
      {{"a-1/doc.pdf", "a/doc.pdf"}, true, {}},
  };
  for (const Case& c : cases) {
    const std::vector<fs::path> listed(c.listed.begin(), c.listed.end());
    std::vector<std::string> found;
    for (const fs::path& document : DocumentsSharingOutputNames(listed, c.keepTree)) found.push_back(document.string());
    std::vector<std::string> expected = c.sharing;
    // Only the expected names are sorted, so the function itself must return its documents in
    // ascending order for the comparison to hold.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << ::testing::PrintToString(c.listed);
  }

  // Only a sharded run with --overwrite holds them back, and says so.
  std::size_t held = 0;
  // The hash decides which share gets which document, so both shares are run and their held-back
  // documents added up. The two doc.pdf files must make 2 in total, wherever they land.
  for (const char* shard : {"1/2", "2/2"}) {
    const auto chosen = ChooseRunDocuments(
        Parsed({"--overwrite", "--shard", shard, "-o", "out", "a/doc.pdf", "b/doc.pdf", "c/solo.pdf"}),
        Environment({}));
    ASSERT_TRUE(chosen.documents) << chosen.error;
    for (const fs::path& document : chosen.documents->neverReplacing) {
      EXPECT_NE(document, fs::path("c/solo.pdf"));
      EXPECT_NE(chosen.note.find("take free names instead of replacing files"), std::string::npos) << chosen.note;
    }
    held += chosen.documents->neverReplacing.size();
  }
  EXPECT_EQ(held, 2u);
  // Each argument list lacks one of the two conditions, first --overwrite and then --shard. The
  // names collide in both, yet nothing may be held back.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--shard", "1/2", "-o", "out", "a/doc.pdf", "b/doc.pdf"},
        std::vector<const char*>{"--overwrite", "-o", "out", "a/doc.pdf", "b/doc.pdf"}}) {
    const auto chosen = ChooseRunDocuments(Parsed(arguments), Environment({}));
    ASSERT_TRUE(chosen.documents) << chosen.error;
    EXPECT_TRUE(chosen.documents->neverReplacing.empty());
  }
}

TEST(PageWorkers, DefaultIsTheSmallestGrantOfAffinitySlurmAndCgroupQuota) {
  struct Case {
    const char* what;
    int affinity;
    Variables environment;
    std::map<std::string, std::string> files;
    int expected;
  };
  // The path after "0::" in the membership line is looked up below /sys/fs/cgroup. The second path
  // is the parent cgroup, whose limit binds its children too.
  const std::string own = "/sys/fs/cgroup/kubepods/pod1/box/cpu.max";
  const std::string pod = "/sys/fs/cgroup/kubepods/pod1/cpu.max";
  const std::string membership = "0::/kubepods/pod1/box\n";
  // A cpu.max line holds quota and period, and their quotient is rounded up: 250000 / 100000 = 2.5
  // gives 3, and 150000 / 100000 = 1.5 gives 2. The smallest grant wins, so affinity 6, Slurm 4
  // and quota 5 give 4. An unreadable Slurm value and a quota of "max" set no limit, and the
  // result is at least 1 even for an affinity of 0.
  const std::vector<Case> cases{
      {"affinity alone", 8, {}, {}, 8},
      {"no cgroup v2 line", 8, {}, {{"/proc/self/cgroup", "4:memory:/x\n1:cpu:/\n"}}, 8},
      {"Slurm cpus per task", 8, {{"SLURM_CPUS_PER_TASK", "3"}}, {}, 3},
      {"Slurm cpus above the affinity", 2, {{"SLURM_CPUS_PER_TASK", "16"}}, {}, 2},
      {"Slurm cpus unreadable", 4, {{"SLURM_CPUS_PER_TASK", "many"}}, {}, 4},
      {"quota rounded up", 8, {}, {{"/proc/self/cgroup", membership}, {own, "250000 100000\n"}}, 3},
      {"no quota", 8, {}, {{"/proc/self/cgroup", membership}, {own, "max 100000\n"}}, 8},
      {"quota of a cgroup above", 8, {},
       {{"/proc/self/cgroup", membership}, {own, "max 100000\n"}, {pod, "150000 100000\n"}}, 2},
      {"quota below one processor", 8, {}, {{"/proc/self/cgroup", membership}, {own, "20000 100000\n"}}, 1},
      {"root cgroup of a container", 8, {},
       {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "400000 100000"}}, 4},
      {"all three", 6, {{"SLURM_CPUS_PER_TASK", "4"}},
       {{"/proc/self/cgroup", membership}, {own, "500000 100000\n"}}, 4},
      {"nothing granted", 0, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stands in for the file system, so the results do not depend on the machine running the test.
    // Files not named in the case read as missing, which must count as no limit: the "no quota"
    // case has no cpu.max for the parent and still expects 8.
    const FileReader read = [&](const fs::path& file) -> std::optional<std::string> {
      const auto found = c.files.find(file.string());
      if (found == c.files.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(GrantedProcessors(c.affinity, Environment(c.environment), read), c.expected);
  }
}

TEST(Shards, ParseAndSplitEveryPathIntoExactlyOneShard) {
  ASSERT_TRUE(ParseShard("2/3"));
  // The written form counts from 1 and the stored index from 0.
  EXPECT_EQ(ParseShard("2/3")->index, 1);
  for (const char* bad : {"0/3", "4/3", "3", "/3", "1/", "1/0", "a/b", "-1/3", "1/3x"}) {
    EXPECT_FALSE(ParseShard(bad)) << bad;
  }
  std::vector<fs::path> paths;
  for (int i = 0; i < 300; ++i) paths.emplace_back("archive/box-" + std::to_string(i) + ".pdf");
  std::multiset<std::string> seen;
  for (int k = 0; k < 3; ++k) {
    // An even split would give 100 of the 300 paths to each share. The bound of 70 leaves room for
    // the unevenness of a hash but catches one that favours a share.
    const auto share = DocumentsOfShard(paths, Shard{k, 3});
    EXPECT_GT(share.size(), 70u) << "shard " << k;
    for (const auto& path : share) seen.insert(path.string());
  }
  // The multiset counts repeats and the set below does not, so both checks are needed. A path in
  // two shares and another in none would still total 300 here, but leave only 299 distinct names.
  EXPECT_EQ(seen.size(), paths.size());
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), paths.size());
}

TEST(Shards, HashIsTheSameOnEveryMachine) {
  // FNV-1a 64 with a final mix, worked out by hand: a hash that changed
  // between builds would split one list differently on two machines.
  EXPECT_EQ(StableHash(""), 0xefd01f60ba992926ULL);
  // The empty string above covers just the starting value and the final mix; this one also runs
  // the step made for each byte.
  EXPECT_EQ(StableHash("archive/report.pdf"), 0x3b1204733514b4f4ULL);
}

TEST(KeepTree, DocumentsMirrorTheirFolderBelowTheRootAndNothingOutsideIt) {
  struct Case {
    const char* root;
    const char* document;
    // An empty string means the document lies directly in the root, while no value means it lies
    // outside the root.
    std::optional<const char*> expected;
  };
  // Whole path components are compared, not text, so /archive-old is not below /archive. Dot
  // segments are resolved first: /archive/2019/.. is the same root as /archive, and
  // /archive/../elsewhere is outside it although it begins with the root's name.
  const std::vector<Case> cases{
      {"/archive", "/archive/2019/box 7/scan.pdf", "2019/box 7"},
      {"/archive/", "/archive/scan.pdf", ""},
      {"/archive/2019/..", "/archive/./scan.pdf", ""},
      {"/archive", "/archive-old/scan.pdf", std::nullopt},
      {"/archive", "/archive/../elsewhere/scan.pdf", std::nullopt},
      {"/archive", "/scan.pdf", std::nullopt},
      {"/archive/2019", "/archive/scan.pdf", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.document);
    const auto folder = MirroredFolder(c.root, c.document);
    ASSERT_EQ(folder.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(folder->string(), *c.expected);
    }
  }
  // Relative paths are judged from the working folder, like the files.
  EXPECT_EQ(MirroredFolder("archive", "archive/a/x.pdf")->string(), "a");
  EXPECT_EQ(MirroredFolder("archive", fs::current_path() / "archive/a/x.pdf")->string(), "a");
}

TEST(FileLists, ReadLinesAndNulSeparatedEntries) {
  fixtures::TempDir folder;
  struct Case {
    const char* what;
    std::string content;
    bool nul;
    std::vector<std::string> expected;
  };
  // Spaces around a name are part of it, so " b.pdf " stays as it is, while the carriage return of
  // a Windows line end is dropped. The NUL case passes its length of 14 bytes because a string
  // built from a plain literal would stop at the first NUL.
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
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Binary mode keeps the line ends as written, and opening truncates
    // what the previous case left.
    std::ofstream(list, std::ios::binary) << c.content;
    std::string error;
    const auto files = ReadFileList(list.string(), c.nul, error);
    ASSERT_TRUE(files) << error;
    std::vector<std::string> names;
    for (const auto& file : *files) names.push_back(file.string());
    EXPECT_EQ(names, c.expected);
  }
  std::string error;
  // A list that cannot be read gives no value and an error, unlike the empty list above, which is
  // a valid result with no entries.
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

  // The missing page count must appear as null, and the left-out pages, which are not set here, as
  // an empty string, so every key is present in the line. Seconds carry three decimals, and the
  // line end closes the record.
  const std::string line = ReportLine({"a.pdf", "failed", std::nullopt, {3, 7}, "some pages failed", 1.5});
  EXPECT_EQ(line,
            "{\"path\":\"a.pdf\",\"status\":\"failed\",\"pages_written\":null,\"failed_pages\":[3,7],"
            "\"pages_left_out\":\"\",\"reason\":\"some pages failed\",\"seconds\":1.500}\n");
}

}  // namespace

namespace {

TEST(ProgressLines, NeverWiderThanTheTerminal) {
  const std::string bar = "[###...] 3/6";  // 12 columns
  struct Case {
    const char* what;
    std::string name;
    std::size_t columns;
    std::string line;
  };
  // One column stays free and one separates name and bar. With 24 columns that leaves 23 - 1 - 12
  // = 10 for the name: "report.pdf" fits exactly, and a longer name keeps 7 characters plus "...".
  // With 21 columns 7 remain, which is 4 for text: four narrow characters or two wide ones. At 16
  // only 2 remain, too few for the dots, so the bar stands alone; at 8 the bar does not fit
  // either, and the name is cut to 7 columns.
  const std::vector<Case> cases{
      {"fits", "report.pdf", 80, "report.pdf [###...] 3/6"},
      {"exactly fits, last column free", "report.pdf", 24, "report.pdf [###...] 3/6"},
      {"cut", "a-long-report-name.pdf", 24, "a-long-... [###...] 3/6"},
      {"cut at a character, not in one", "\xc3\xa9t\xc3\xa9-report.pdf", 21, "\xc3\xa9t\xc3\xa9-... [###...] 3/6"},
      // Three-byte characters are counted two columns wide.
      {"wide characters", "\xe6\x96\x87\xe6\x9b\xb8\xe6\x96\x87\xe6\x9b\xb8.pdf", 21, "\xe6\x96\x87\xe6\x9b\xb8... [###...] 3/6"},
      {"no room for a name", "report.pdf", 16, "[###...] 3/6"},
      {"no room for the bar", "report.pdf", 8, "report."},
      {"no columns", "report.pdf", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProgressLine(c.name, bar, c.columns), c.line);
  }
}

}  // namespace

// A --resume run skips documents only when the options that shape the files
// are the same: smaller PNG files are other files; for other types, and at
// the default, the record reads as it did before the option existed.
TEST(ResumeRecord, PngCompressionCountsOnlyWhereItChangesTheFiles) {
  // Everything but the two parameters is held constant, so any difference between two records
  // comes from the image type or the compression.
  const auto record = [](pictavel::ImageType type, pictavel::PngCompression compression) {
    pictavel::ImageConversion request;
    request.options.imageType = type;
    request.options.pngCompression = compression;
    return pictavel::cli::OutputOptionsText(request, false, std::nullopt);
  };
  using pictavel::ImageType;
  using pictavel::PngCompression;
  EXPECT_NE(record(ImageType::PNG, PngCompression::Small), record(ImageType::PNG, PngCompression::Fast));
  // Equal records for two runs would not show this: the option's name itself must be absent, or
  // records written without it would no longer match.
  EXPECT_EQ(record(ImageType::PNG, PngCompression::Fast).find("png-compression"), std::string::npos);
  EXPECT_EQ(record(ImageType::JPEG, PngCompression::Small), record(ImageType::JPEG, PngCompression::Fast));
}
