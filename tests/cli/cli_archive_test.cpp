// Runs over large archives: page workers shared by overlapping documents,
// shards of one list run as separate processes, --resume after a run was
// killed, and a report read while the run goes on. Each case starts the
// built pictavel-convert as separate processes.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/CliProcess.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::CliProcess;
using fixtures::Differences;
using fixtures::FolderContents;

namespace {

// A strict reader of one JSON value; keeps the string members of the top
// object so that tests can look at them.
class JsonReader {
 public:
  // Only a view is kept, so the text passed in must outlive the reader. ReadReport holds each line
  // in a local variable for that reason.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Succeeds only when one object fills the whole text: `{"path":"a.pdf","n":[1]}` stores path and
  // passes over n, while the same text with one trailing space leaves pos_ short of the end and
  // returns false. The position is not rewound, so a reader serves one call. After a false return
  // the map may already hold members read before the error.
  bool ReadObjectLine(std::map<std::string, std::string>& strings) {
    strings_ = &strings;
    depth_ = 0;
    return Peek() == '{' && Value() && pos_ == text_.size();
  }

 private:
  // The end of the text reads as '\0', which matches none of the characters the callers look for,
  // so truncated input fails in the ordinary comparisons without separate end checks.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  // Whitespace is not skipped here or anywhere else in the reader, so a space between tokens makes
  // a line invalid. The key searches in ReadReport expect the same compact form.
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // substr cuts at the end of the text, so a truncated "tru" compares unequal to "true" and is
  // refused rather than read past the end.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Reads a quoted string and appends its decoded characters to `out`; a null `out` checks the
  // syntax and drops the content, which is how Value passes over strings it does not keep.
  bool String(std::string* out) {
    if (!Eat('"')) return false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      const char c = text_[pos_++];
      // JSON wants control characters escaped. The cast matters where char is signed: a UTF-8 byte
      // such as 0xC3 would otherwise be negative and be refused as if it were below 0x20.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        const char e = Peek();
        ++pos_;
        if (e == 'u') {
          // The length is checked before the loop because the loop indexes text_ directly, without
          // the end check that Peek makes.
          if (pos_ + 4 > text_.size()) return false;
          for (int i = 0; i < 4; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text_[pos_++]))) return false;
          }
          if (out) *out += '?';
          continue;
        }
        // The view made from the literal leaves out its terminating zero, so the '\0' that Peek
        // gives for a backslash at the very end is refused here too.
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) return false;
        if (out) *out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        continue;
      }
      if (out) *out += c;
    }
    return Eat('"');
  }
  // Takes the longest run of characters that occur in numbers and wants a digit at its end, so "-"
  // and "1." fail. An empty run fails as well, and that is how Value rejects a character that
  // starts no JSON value.
  bool Number() {
    const std::size_t start = pos_;
    Eat('-');
    while (std::isdigit(static_cast<unsigned char>(Peek())) || Peek() == '.' || Peek() == 'e' || Peek() == 'E' ||
           Peek() == '+' || Peek() == '-') {
      ++pos_;
    }
    return pos_ > start && std::isdigit(static_cast<unsigned char>(text_[pos_ - 1]));
  }
  // Recursive descent: the first character picks the kind of value, and each branch leaves pos_
  // just behind what it consumed. A false return is passed straight up, so nothing is read after
  // the first error.
  bool Value() {
    switch (Peek()) {
      case '{': {
        ++pos_;
        ++depth_;
        if (Eat('}')) return true;
        // A comma commits to another member, so `{"a":1,}` fails when String finds '}' where the
        // next key must start.
        do {
          std::string key, value;
          if (!String(&key) || !Eat(':')) return false;
          // Strings are stored only at depth 1; elsewhere they go through Value, which checks and
          // drops them. A nested "path" therefore cannot replace the document's own, and a
          // repeated key keeps its last value.
          if (Peek() == '"' && depth_ == 1) {
            if (!String(&value)) return false;
            (*strings_)[key] = value;
          } else if (!Value()) {
            return false;
          }
        } while (Eat(','));
        --depth_;
        return Eat('}');
      }
      case '[':
        ++pos_;
        if (Eat(']')) return true;
        // As with objects, a trailing comma is refused: in `[1,]` the second Value meets ']' and
        // falls through to Number, which finds no digit.
        do {
          if (!Value()) return false;
        } while (Eat(','));
        return Eat(']');
      case '"':
        return String(nullptr);
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        return Number();
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  // Borrowed from the caller of ReadObjectLine and set there before Value runs, since Value writes
  // through it without a null check.
  std::map<std::string, std::string>* strings_ = nullptr;
};

struct ReportEntry {
  std::string path;
  std::string status;
};

// The complete lines of a report; a line that is not a valid JSON object
// fails the test.
std::vector<ReportEntry> ReadReport(const fs::path& file) {
  std::vector<ReportEntry> entries;
  const std::string text = fixtures::ReadWholeFile(file);
  std::size_t start = 0;
  // Stops at the last newline: "A\nB\nC" yields A and B, and C is left for a later read. That lets
  // a report be read while its writer is still in the middle of a line.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    std::map<std::string, std::string> strings;
    EXPECT_TRUE(JsonReader(line).ReadObjectLine(strings)) << line;
    // These members are a number and an array, which JsonReader does not keep, so their presence
    // is checked in the raw text. Only the opening of each is looked for, not its value.
    for (const char* key : {"\"pages_written\":", "\"failed_pages\":[", "\"seconds\":"}) {
      EXPECT_NE(line.find(key), std::string::npos) << line;
    }
    // The subscript gives an empty string for a member that was absent, so the entry is still
    // counted and the callers' status comparisons fail on it.
    entries.push_back({strings["path"], strings["status"]});
  }
  return entries;
}

// GoogleTest builds a new fixture object for each test, so each has its own root_ and folders such
// as "out" or "docs" cannot clash between tests.
class ArchiveRunTest : public ::testing::Test {
 protected:
  fixtures::TempDir root_;

  fs::path Path(const std::string& name) const { return root_.path() / name; }

  // `count` documents copied from a few small test PDFs (1 to 3 pages),
  // named doc-00.pdf ... in folder `folder`; a list file of their paths.
  fs::path MakeDocuments(int count, const std::string& folder = "docs") {
    const char* sources[] = {"rotate-0-90.pdf", "rotate-inherited-90.pdf", "mixed-sizes.pdf", "rotate-180.pdf"};
    fs::create_directories(Path(folder));
    // The list lies beside the folder, not in it, so a test that walks "docs" finds only
    // documents.
    const fs::path list = Path(folder + ".list");
    std::ofstream out(list);
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "doc-%02d.pdf", i);
      const fs::path document = Path(folder) / name;
      // The sources take turns: documents 0, 4 and 8 are copies of rotate-0-90.pdf, 1 and 5 of
      // rotate-inherited-90.pdf. Tests that expect particular page names rely on this order.
      fs::copy_file(fixtures::Corpus(sources[i % 4]), document, fs::copy_options::overwrite_existing);
      out << document.string() << "\n";
    }
    return list;
  }

  // For runs that must succeed. It uses EXPECT, so the test goes on after a failed run and later
  // comparisons show what was left behind.
  int RunOnce(const std::vector<std::string>& arguments, const std::string& name = "run") {
    CliProcess process(arguments, root_.path(), name);
    const int status = process.Wait();
    EXPECT_EQ(status, 0) << process.Stderr();
    return status;
  }
};

// Waits (generously: the machine may be loaded) for `ready`.
template <typename Condition>
bool WaitFor(Condition ready, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock is looked at, so one that already holds succeeds even
  // with a zero limit, and it is tested again after each sleep.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(ArchiveRunTest, PageWorkersWriteWhatOneWorkerWrites) {
  // Same-named documents from two folders and names that start with
  // another's must still get the names a one-worker run gives them.
  MakeDocuments(16);
  std::vector<std::string> documents;
  for (const auto& entry : fs::directory_iterator(Path("docs"))) documents.push_back(entry.path().string());
  // Directory iteration has no defined order, while the names given to clashing documents depend
  // on the order of the list. Sorting makes the input the same each time the test runs.
  std::sort(documents.begin(), documents.end());
  for (const char* name : {"a/doc.pdf", "b/doc.pdf", "c/doc 1.pdf", "d/doc-1.pdf", "e/doc.pdf"}) {
    fs::create_directories(Path(name).parent_path());
    fs::copy_file(fixtures::Corpus("rotate-0-90.pdf"), Path(name));
    documents.push_back(Path(name).string());
  }
  documents.push_back(fixtures::Corpus("boxes-some-no-cropbox.pdf").string());

  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--separate-folder"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::map<std::string, std::string> first;
    for (const char* workers : {"1", "2", "3"}) {
      // Each combination of worker count and options writes to a folder of its own, for example
      // out-2-separate, so files of an earlier run cannot influence the names chosen.
      const fs::path out = Path(std::string("out-") + workers + (options.empty() ? "" : "-separate"));
      std::vector<std::string> arguments{"-t", "png", "-r", "12", "-j", workers, "-o", out.string()};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.insert(arguments.end(), documents.begin(), documents.end());
      RunOnce(arguments);
      const auto contents = FolderContents(out);
      // The one-worker run comes first and becomes the reference for the other two. Comparing runs
      // alone would accept a naming mistake they all share, so two names are also checked
      // outright. With --separate-folder the number goes on the folder instead of the page: the
      // second doc.pdf lands in "doc 1", which pushes "doc 1.pdf" on to "doc 1 1".
      if (first.empty()) {
        first = contents;
        // The second doc.pdf, and "doc 1.pdf", which comes after it.
        EXPECT_TRUE(first.count(options.empty() ? "doc-1 1.png" : "doc 1/doc-1.png"));
        EXPECT_TRUE(first.count(options.empty() ? "doc 1-1.png" : "doc 1 1/doc 1-1.png"));
      }
      EXPECT_EQ(Differences(first, contents), std::vector<std::string>{}) << "-j " << workers;
    }
  }
}

// The members are plain function pointers, so the lambdas in the table must not capture anything;
// whatever varies between shards has to come from k.
struct ShardCase {
  // Used in the trace and also in the output folder and report names, so it must be unique among
  // the cases and valid in a file name.
  const char* what;
  // Extra arguments and environment of shard k (0-based) of 3.
  std::vector<std::string> (*arguments)(int k);
  std::map<std::string, std::string> (*environment)(int k);
};

// One unsharded run gives the expected folder; then three ways of telling a process its share must
// each reproduce it. The reports show that the shares are disjoint and complete, the folder
// comparison that the merged output is the same.
TEST_F(ArchiveRunTest, ShardsAsSeparateProcessesCoverTheListOnce) {
  const fs::path list = MakeDocuments(60);
  const std::vector<std::string> common{"-t", "png", "-r", "10", "-j", "1", "--quiet", "--files-from",
                                        list.string()};
  std::vector<std::string> single = common;
  single.insert(single.end(), {"-o", Path("single").string()});
  RunOnce(single);
  const auto expected = FolderContents(Path("single"));
  // Every document gives at least one page. Without this check an empty reference folder could
  // match equally empty shard output.
  ASSERT_GE(expected.size(), 60u);

  const std::vector<ShardCase> cases{
      {"--shard", [](int k) { return std::vector<std::string>{"--shard", std::to_string(k + 1) + "/3"}; },
       [](int) { return std::map<std::string, std::string>{}; }},
      {"Slurm array 4-6", [](int) { return std::vector<std::string>{"--shard", "auto"}; },
       [](int k) {
         // Task ids start at 4 here, so the share has to be counted from the minimum: ids 4, 5 and
         // 6 must become shares 1, 2 and 3, which the "share k+1 of 3" check below confirms.
         return std::map<std::string, std::string>{{"SLURM_ARRAY_TASK_ID", std::to_string(4 + k)},
                                                   {"SLURM_ARRAY_TASK_COUNT", "3"},
                                                   {"SLURM_ARRAY_TASK_MIN", "4"},
                                                   {"SLURM_ARRAY_TASK_MAX", "6"},
                                                   {"SLURM_ARRAY_TASK_STEP", "1"}};
       }},
      {"Kubernetes indexed job", [](int) { return std::vector<std::string>{"--shard-count", "3"}; },
       [](int k) { return std::map<std::string, std::string>{{"JOB_COMPLETION_INDEX", std::to_string(k)}}; }},
  };
  for (const ShardCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = Path(std::string("shared-") + c.what);
    std::vector<std::unique_ptr<CliProcess>> shards;
    // All three processes are started before the first Wait, so they can overlap while writing
    // into the same folder.
    for (int k = 0; k < 3; ++k) {
      std::vector<std::string> arguments = common;
      const auto extra = c.arguments(k);
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      const fs::path report = Path(std::string(c.what) + "-" + std::to_string(k) + ".jsonl");
      arguments.insert(arguments.end(), {"--report", report.string(), "-o", out.string()});
      shards.push_back(std::make_unique<CliProcess>(arguments, root_.path(), "shard" + std::to_string(k),
                                                    c.environment(k)));
    }
    // A multiset keeps duplicates. If one document ran twice and another not at all, its size
    // would still be 60, but the set built from it would have 59 members; the two size checks
    // together catch both errors.
    std::multiset<std::string> converted;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(shards[k]->Wait(), 0) << shards[k]->Stderr();
      const auto entries = ReadReport(Path(std::string(c.what) + "-" + std::to_string(k) + ".jsonl"));
      // Named even with --quiet, so that the logs show the shares add up.
      EXPECT_NE(shards[k]->Stderr().find("share " + std::to_string(k + 1) + " of 3 ("), std::string::npos)
          << shards[k]->Stderr();
      EXPECT_NE(shards[k]->Stderr().find(std::to_string(entries.size()) + " of 60 listed documents"),
                std::string::npos)
          << shards[k]->Stderr();
      // An even split would be 20 each. The loose bound allows an uneven one but catches a shard
      // that gets almost nothing.
      EXPECT_GT(entries.size(), 5u) << "shard " << k << " has too small a share";
      for (const ReportEntry& entry : entries) {
        EXPECT_EQ(entry.status, "converted") << entry.path;
        converted.insert(entry.path);
      }
    }
    EXPECT_EQ(converted.size(), 60u);
    EXPECT_EQ(std::set<std::string>(converted.begin(), converted.end()).size(), 60u) << "a document ran twice";
    EXPECT_EQ(Differences(expected, FolderContents(out)), std::vector<std::string>{});
  }
}

TEST_F(ArchiveRunTest, ResumeAfterKillOrInterruptEqualsAnUninterruptedRun) {
  MakeDocuments(6);
  std::vector<std::string> documents;
  for (int i = 0; i < 6; ++i) documents.push_back((Path("docs") / ("doc-0" + std::to_string(i) + ".pdf")).string());
  // The document the run is cut in.
  documents.insert(documents.begin() + 3, fixtures::Corpus("long-234-pages.pdf").string());
  const auto arguments = [&](const fs::path& out) {
    // The uninterrupted reference run uses --resume as well, because the comparison covers the
    // records in the output folder and not just the pages.
    std::vector<std::string> all{"-t", "png", "-r", "15", "-j", "2", "--resume", "-o", out.string()};
    all.insert(all.end(), documents.begin(), documents.end());
    return all;
  };
  RunOnce(arguments(Path("whole")));
  const auto expected = FolderContents(Path("whole"));
  ASSERT_GT(expected.size(), 234u);

  // SIGKILL cannot be caught, so the process gets no chance to tidy up; SIGINT can be handled.
  // Resuming has to reach the same result from either state.
  for (const int signal : {SIGKILL, SIGINT}) {
    SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGINT");
    const fs::path out = Path("cut-" + std::to_string(signal));
    const fs::path ledger = out / ".pictavel-resume";
    {
      CliProcess cut(arguments(out), root_.path(), "cut");
      // Cut once a few pages of the long document are out: in its work
      // folder (converting) or, after an interrupt, published.
      const auto longPagesOut = [&] {
        // The run moves and removes work folders while this looks, so an
        // entry vanishing under the walk ends this look, not the test.
        std::size_t pages = 0;
        std::error_code ec;
        // The error_code overloads report a vanished entry through ec instead of throwing. The
        // loop then ends with the pages counted so far, and WaitFor looks again 10 ms later.
        for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
          if (it->path().filename().string().starts_with("long-234-pages-")) ++pages;
        }
        return pages >= 10;
      };
      ASSERT_TRUE(WaitFor(longPagesOut)) << cut.Stderr();
      cut.Signal(signal);
      // The exit status is left unchecked because it depends on the signal. The wait itself is
      // needed: the resumed run must not start while the cut one is still writing.
      cut.Wait();
    }
    // If the machine finished the whole list before the signal arrived, the rest would prove
    // nothing about resuming, so the test fails here with that reason.
    ASSERT_LT(FolderContents(out).size(), expected.size()) << "the run ended before it was cut";

    CliProcess resumed(arguments(out), root_.path(), "resumed");
    EXPECT_EQ(resumed.Wait(), 0) << resumed.Stderr();
    EXPECT_NE(resumed.Stderr().find("skipped: " + documents[0] + " (already converted)"), std::string::npos)
        << resumed.Stderr();
    // Same names, same bytes, same records, and nothing else: no temporary
    // file, work folder, journal or lock.
    EXPECT_EQ(Differences(expected, FolderContents(out)), std::vector<std::string>{});
    // Besides matching the reference, the record folder may hold nothing but .done files, so
    // leftovers present in both runs are noticed too.
    for (const auto& entry : fs::directory_iterator(ledger)) {
      EXPECT_TRUE(entry.path().extension() == ".done") << entry.path();
    }
  }
}

// Both processes get the full list and no shard, so only what they share through the output folder
// can keep them from repeating each other's work. Each writes its own report, and the two are
// added up afterwards.
TEST_F(ArchiveRunTest, TwoResumeRunsSharingAFolderConvertEachDocumentOnce) {
  const fs::path list = MakeDocuments(30);
  const auto arguments = [&](const fs::path& out, const fs::path& report) {
    return std::vector<std::string>{"-t", "png", "-r", "10", "--resume", "--files-from", list.string(),
                                    "--report", report.string(), "-o", out.string()};
  };
  RunOnce(arguments(Path("alone"), Path("alone.jsonl")));
  CliProcess first(arguments(Path("shared"), Path("first.jsonl")), root_.path(), "first");
  CliProcess second(arguments(Path("shared"), Path("second.jsonl")), root_.path(), "second");
  EXPECT_EQ(first.Wait(), 0) << first.Stderr();
  EXPECT_EQ(second.Wait(), 0) << second.Stderr();

  std::map<std::string, int> conversions;
  for (const char* report : {"first.jsonl", "second.jsonl"}) {
    for (const ReportEntry& entry : ReadReport(Path(report))) {
      // A document the other process took must be reported as "skipped"; any other status fails
      // the test. Which process converts which document is left open.
      if (entry.status == "converted") ++conversions[entry.path];
      else EXPECT_EQ(entry.status, "skipped") << entry.path;
    }
  }
  // Thirty keys show that no document was left out by both runs, and the count of 1 for each that
  // none was converted by both.
  EXPECT_EQ(conversions.size(), 30u);
  for (const auto& [path, count] : conversions) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(Differences(FolderContents(Path("alone")), FolderContents(Path("shared"))), std::vector<std::string>{});
}

TEST_F(ArchiveRunTest, KeepTreeGivesSameNamedDocumentsOfTwoFoldersTheirOwnFolderInEveryShard) {
  // Without --keep-tree, a/doc.pdf and b/doc.pdf in two shards would race
  // for doc-1.png; with it each has its folder, whichever shard runs first.
  std::vector<std::string> documents;
  for (const char* name : {"root/a/doc.pdf", "root/b/doc.pdf", "root/b/c/doc.pdf", "root/doc.pdf"}) {
    fs::create_directories(Path(name).parent_path());
    fs::copy_file(fixtures::Corpus("rotate-0-90.pdf"), Path(name));
    documents.push_back(Path(name).string());
  }
  const auto arguments = [&](const fs::path& out, std::vector<std::string> extra) {
    std::vector<std::string> all{"-t", "png", "-r", "10", "--resume", "--keep-tree", Path("root").string(),
                                 "-o", out.string()};
    all.insert(all.end(), extra.begin(), extra.end());
    all.insert(all.end(), documents.begin(), documents.end());
    return all;
  };
  RunOnce(arguments(Path("single"), {}));
  const auto expected = FolderContents(Path("single"));
  // The paths below the root are mirrored: root/b/c/doc.pdf gives b/c/doc-1.png, and root/doc.pdf,
  // directly in the root, gives doc-1.png at the top.
  for (const char* name : {"a/doc-1.png", "b/doc-1.png", "b/c/doc-1.png", "doc-1.png"}) {
    EXPECT_TRUE(expected.count(name)) << name;
  }
  std::vector<std::unique_ptr<CliProcess>> shards;
  for (const char* shard : {"1/2", "2/2"}) {
    shards.push_back(std::make_unique<CliProcess>(arguments(Path("shared"), {"--shard", shard}), root_.path(),
                                                  std::string("shard") + shard[0]));
  }
  for (auto& shard : shards) EXPECT_EQ(shard->Wait(), 0) << shard->Stderr();
  EXPECT_EQ(Differences(expected, FolderContents(Path("shared"))), std::vector<std::string>{});

  // A document outside the root is refused with the reason; the rest run.
  fs::create_directories(Path("elsewhere"));
  fs::copy_file(fixtures::Corpus("rotate-180.pdf"), Path("elsewhere/x.pdf"));
  CliProcess outside({"-t", "png", "-r", "10", "--keep-tree", Path("root").string(), "-o", Path("out").string(),
                      Path("elsewhere/x.pdf").string(), documents[0]},
                     root_.path(), "outside");
  // One refused document makes the exit status 1, although the other document in the same run is
  // converted, as the last check shows.
  EXPECT_EQ(outside.Wait(), 1);
  EXPECT_NE(outside.Stderr().find("elsewhere/x.pdf (not below the --keep-tree folder"), std::string::npos)
      << outside.Stderr();
  EXPECT_TRUE(fs::exists(Path("out/a/doc-1.png")));
}

TEST_F(ArchiveRunTest, OverwriteInShardsNeverReplacesAnotherSharesPagesOfTheSameName) {
  // Eight doc.pdf of different folders into one folder with --overwrite: a
  // share cannot tell another share's doc.png from one left by an older run.
  std::vector<std::string> documents;
  for (char folder = 'a'; folder <= 'h'; ++folder) {
    const fs::path document = Path(std::string(1, folder)) / "doc.pdf";
    fs::create_directories(document.parent_path());
    fs::copy_file(fixtures::Corpus("rotate-180.pdf"), document);
    documents.push_back(document.string());
  }
  fs::create_directories(Path("solo"));
  fs::copy_file(fixtures::Corpus("rotate-270.pdf"), Path("solo/solo.pdf"));
  documents.push_back(Path("solo/solo.pdf").string());
  fs::create_directories(Path("out"));
  const std::string older = "an older run's page";
  // The temporary stream closes at the end of the statement, so both files are complete before a
  // shard starts. Their text is not PNG data, which lets the checks below tell an old file from a
  // converted page.
  for (const char* name : {"doc.png", "solo.png"}) std::ofstream(Path("out") / name) << older;

  std::vector<std::unique_ptr<CliProcess>> shards;
  for (const char* shard : {"1/2", "2/2"}) {
    std::vector<std::string> arguments{"-t", "png", "-r", "10", "--overwrite", "--shard", shard, "-o",
                                       Path("out").string()};
    arguments.insert(arguments.end(), documents.begin(), documents.end());
    shards.push_back(std::make_unique<CliProcess>(arguments, root_.path(), std::string("shard") + shard[0]));
  }
  for (auto& shard : shards) EXPECT_EQ(shard->Wait(), 0) << shard->Stderr();
  const auto contents = FolderContents(Path("out"));
  std::size_t pages = 0;
  for (const auto& [name, bytes] : contents) {
    // Adds 1 for each file that begins with the PNG signature. doc.png is left out because it must
    // still hold the older text; the eight pages have to be found under other names.
    if (name.starts_with("doc") && name != "doc.png") pages += bytes.starts_with("\x89PNG");
  }
  EXPECT_EQ(pages, 8u) << ::testing::PrintToString(contents);  // one page each, none replaced by another's
  EXPECT_EQ(contents.at("doc.png"), older);                     // nor the older run's
  EXPECT_TRUE(contents.at("solo.png").starts_with("\x89PNG"));  // a name of its own is replaced
  // Eight pages of the doc.pdf files, the untouched doc.png and the replaced solo.png make ten, so
  // no stray file is left either.
  EXPECT_EQ(contents.size(), 10u);
}

TEST_F(ArchiveRunTest, ResumeOverFilesNoResumeRunRecordedRefusesInsteadOfWritingCopies) {
  MakeDocuments(3);
  std::vector<std::string> documents;
  for (int i = 0; i < 3; ++i) documents.push_back((Path("docs") / ("doc-0" + std::to_string(i) + ".pdf")).string());
  // Captures `documents` by reference, so the list assigned further down is what the later runs
  // convert.
  const auto run = [&](std::vector<std::string> options, const std::string& name) {
    std::vector<std::string> all{"-t", "png", "-r", "10", "-o", Path("out").string()};
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), documents.begin(), documents.end());
    return std::make_unique<CliProcess>(all, root_.path(), name);
  };
  EXPECT_EQ(run({}, "plain")->Wait(), 0);
  const auto plain = FolderContents(Path("out"));

  auto resumed = run({"--resume"}, "resumed");
  EXPECT_EQ(resumed->Wait(), 1);
  EXPECT_NE(resumed->Stderr().find("is already there, and no --resume run recorded it"), std::string::npos)
      << resumed->Stderr();
  std::map<std::string, std::string> after = FolderContents(Path("out"));
  // The refused run may leave its own records, which the plain run could not have made. They are
  // removed before the comparison, so that it covers the output files alone.
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".pictavel-resume/"); });
  EXPECT_EQ(Differences(plain, after), std::vector<std::string>{}) << "no copies beside the earlier files";

  // What --resume runs published themselves still makes room: same-named
  // documents of one list get the next free names, and run again, are
  // passed over.
  fs::create_directories(Path("docs/again"));
  fs::copy_file(documents[0], Path("docs/again/doc-00.pdf"));
  documents = {documents[0], Path("docs/again/doc-00.pdf").string()};
  fs::remove_all(Path("out"));
  EXPECT_EQ(run({"--resume"}, "first")->Wait(), 0);
  // Both documents would be doc-00-1.png. The second in the list gets the number after the page
  // number, so its first page becomes "doc-00-1 1.png".
  EXPECT_TRUE(fs::exists(Path("out/doc-00-1 1.png")));
  auto again = run({"--resume"}, "again");
  EXPECT_EQ(again->Wait(), 0) << again->Stderr();
  EXPECT_NE(again->Stderr().find("skipped: " + documents[1] + " (already converted)"), std::string::npos)
      << again->Stderr();
}

TEST_F(ArchiveRunTest, ReportHasOneValidLinePerFinishedDocumentWhileTheRunGoesOn) {
  const fs::path list = MakeDocuments(40);
  const fs::path report = Path("report.jsonl");
  CliProcess run({"-t", "png", "-r", "30", "-j", "1", "--files-from", list.string(), "--report", report.string(), "-o",
                  Path("out").string()},
                 root_.path(), "run");
  std::size_t reads = 0, readsWhileRunning = 0;
  for (bool running = true; running; ++reads) {
    // Taken before the files are read, so the last pass, with running false, still reads
    // everything the finished process wrote. The order below matters as well: with the report read
    // first, a document finishing in between would show in the messages but not in the entries.
    running = run.Running();
    // Result lines first: every document they show as finished must be in
    // the report already.
    const std::string messages = run.Stderr();
    const auto finished = static_cast<std::size_t>(std::count(messages.begin(), messages.end(), '\n'));
    const auto entries = ReadReport(report);
    ASSERT_GE(entries.size(), finished);
    std::set<std::string> paths;
    for (const ReportEntry& entry : entries) paths.insert(entry.path);
    EXPECT_EQ(paths.size(), entries.size()) << "a document reported twice";
    // Counts the looks that caught the report neither empty nor complete. Without at least one,
    // the test could pass by reading only the finished file.
    if (running && !entries.empty() && entries.size() < 40) ++readsWhileRunning;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(run.Wait(), 0) << run.Stderr();
  EXPECT_EQ(ReadReport(report).size(), 40u);
  EXPECT_GT(readsWhileRunning, 0u) << "the report was never seen part-way";
}

TEST_F(ArchiveRunTest, ArchiveOptionErrorsAreUsageErrors) {
  const fs::path list = MakeDocuments(1);
  const std::string out = Path("out").string();
  const std::string document = (Path("docs") / "doc-00.pdf").string();
  // Shares run from 1 to 3 of 3, so 0/3 and 4/3 fall outside, while a job completion index counts
  // from 0, so 3 is too high for a count of 3. "auto" needs enough of the Slurm variables, and
  // they must agree: ids 1 to 5 in steps of 1 are five tasks, not the 3 that the count claims.
  const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> cases{
      {{"--shard", "0/3", "-o", out, document}, {}},
      {{"--shard", "4/3", "-o", out, document}, {}},
      {{"--shard", "1-3", "-o", out, document}, {}},
      {{"-j", "0", "-o", out, document}, {}},
      {{"-0", "-o", out, document}, {}},
      {{"--shard-count", "3", "-o", out, document}, {}},
      {{"--shard-count", "3", "-o", out, document}, {{"JOB_COMPLETION_INDEX", "3"}}},
      {{"--shard", "1/2", "--shard-count", "2", "-o", out, document}, {}},
      {{"--shard", "auto", "-o", out, document}, {}},
      {{"--shard", "auto", "-o", out, document}, {{"SLURM_ARRAY_TASK_ID", "2"}}},
      {{"--shard", "auto", "-o", out, document}, {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}},
      {{"--shard", "auto", "-o", out, document},
       {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "5"}, {"SLURM_ARRAY_TASK_STEP", "1"}}},
      {{"--keep-tree", Path("docs").string(), "--watch", Path("docs").string(), "-o", out}, {}},
  };
  for (const auto& [arguments, environment] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    CliProcess process(arguments, root_.path(), "usage", environment);
    EXPECT_EQ(process.Wait(), 2) << process.Stderr();
    // A usage error must be found before anything is written. All cases name the same folder, so
    // once one of them creates it, the later ones fail here too.
    EXPECT_FALSE(fs::exists(out));
  }
  // An unreadable list is a failure of the run and not of the command line, so the status is 1
  // rather than 2.
  CliProcess missingList({"--files-from", Path("nowhere").string(), "-o", out}, root_.path(), "missing");
  EXPECT_EQ(missingList.Wait(), 1);
  EXPECT_NE(missingList.Stderr().find("cannot read file list"), std::string::npos) << missingList.Stderr();
}

}  // namespace
