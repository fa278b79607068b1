// Runs the built pictavel-convert as a separate process, the way scripts use
// it: exit status, files written and the result lines on stderr.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

std::string Corpus(const char* name) { return (fs::path(PICTAVEL_CORPUS_DIR) / name).string(); }

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "pictavel-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    output_ = root_ / "out";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts the converter with stdin from /dev/null (so it never prompts) and
  // stdout and stderr into files of the test folder.
  pid_t Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{PICTAVEL_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Spawn(command, {}, false);
  }

  // The exit status as a shell gives it: 128 + the signal for a process
  // ended by one.
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Runs `script` with bash, in a process group of its own, its arguments
  // after it as $1...; PICTAVEL is the converter. Stdin and stderr as for
  // Start; stdout is the script's to redirect.
  pid_t StartShell(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"/bin/bash", "-c", script, "bash"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Spawn(command, {"PICTAVEL=" PICTAVEL_CLI_PATH}, true);
  }

  // `command` with stdin from /dev/null and stderr into the test folder;
  // `shell`: in a process group of its own, its stdout the test's.
  pid_t Spawn(std::vector<std::string> command, std::vector<std::string> variables, bool shell) {
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!shell) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (root_ / "stdout").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (shell) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }

  int Run(const std::vector<std::string>& arguments) { return Wait(Start(arguments)); }

  std::string Stdout() const { return ReadText(root_ / "stdout"); }
  std::string Stderr() const { return ReadText(root_ / "stderr"); }

  std::string WritePasswordFile(const std::string& content) {
    const fs::path file = root_ / "password";
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

  // Every file below the output folder, as paths relative to it. Also read
  // while a run renames and removes its temporary files, so an entry that
  // vanishes mid-walk is passed over instead of thrown.
  std::set<std::string> OutputFiles() const {
    std::set<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(output_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      if (it->is_regular_file(typeError)) files.insert(it->path().lexically_relative(output_).string());
    }
    return files;
  }

  fs::path root_;
  fs::path output_;
};

TEST_F(CliTest, UsageErrorsExitTwoAndWriteNothing) {
  const std::string good = Corpus("tracemonkey.pdf");
  const std::string out = output_.string();
  const std::vector<std::vector<std::string>> cases{
      {},
      {"-o", out},
      {good},
      {"--bogus", "-o", out, good},
      {"-o"},
      {"-r", "abc", "-o", out, good},
      {"-r", "0", "-o", out, good},
      {"-r", "4609", "-o", out, good},
      {"-q", "1.5", "-o", out, good},
      {"-t", "24", "-o", out, good},
      {"-t", "webp", "-o", out, good},
      {"--pages", "3-2", "-o", out, good},
      {"--pages", "0", "-o", out, good},
      {"--pages", "1,,2", "-o", out, good},
      {"--pages", "2", "-f", "1", "-o", out, good},
      {"--color", "cmy", "-o", out, good},
      {"--png-compression", "best", "-o", out, good},
      {"--width", "-5", "-o", out, good},
      {"--unit", "in", "-o", out, good},
      {"--quiet=yes", "-o", out, good},
      {"-t", "17", "-o", out, good},
      {"-t", "fpx", "-o", out, good},
      {"--password-file", (root_ / "no-such-file").string(), "-o", out, good},
      {"--page-time-limit", "0", "-o", out, good},
      // Standard input and output: one document, one image, no paths.
      {"-o", out, "-", "-"},
      {"--files-from", "-", "-o", out, "-"},
      {"--resume", "-o", out, "-"},
      {"-o", "-", good, good},
      {"-o", "-", "--separate-folder", good},
      {"-o", "-", "--files-from", (root_ / "list").string()},
      {"--name", "a", "-o", out, good, good},
      {"--name", "a/b", "-o", out, good},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_NE(Stderr().find("--help"), std::string::npos);
    EXPECT_FALSE(fs::exists(output_));
  }
}

TEST_F(CliTest, HelpAndVersionExitZero) {
  EXPECT_EQ(Run({"-h"}), 0);
  EXPECT_NE(Stdout().find("Usage: pictavel-convert"), std::string::npos);
  EXPECT_EQ(Run({"-V"}), 0);
  EXPECT_EQ(Stdout().rfind("pictavel-convert ", 0), 0u);
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(Stdout().find("Usage: pictavel-convert"), std::string::npos);
  EXPECT_NE(Stdout().find("tiff-multipage"), std::string::npos);
  // The three types without an encoder are marked.
  for (const char* marked : {"17 qtif(*)", "20 fpx(*)", "22 raw(*)"}) {
    EXPECT_NE(Stdout().find(marked), std::string::npos) << marked;
  }
  EXPECT_EQ(Stdout().find("4 jpeg(*)"), std::string::npos);
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(Stdout().rfind("pictavel-convert ", 0), 0u);
}

struct ConversionCase {
  const char* what;
  std::vector<std::string> arguments;    // before "-o DIR"
  std::optional<std::string> passwords;  // content of --password-file
  int exitCode;
  std::set<std::string> files;           // expected below the output folder
  std::vector<std::string> messages;     // expected on stderr
};

TEST_F(CliTest, ConvertsDocumentsAndReportsEachOne) {
  const std::string trace = Corpus("tracemonkey.pdf");
  const std::string locked = Corpus("enc-rc4-40-user.pdf");  // user password "view", 30 pages
  const std::string damaged = Corpus("damaged-garbage.pdf");
  const std::vector<ConversionCase> cases{
      {"page range as png", {"-t", "png", "-r", "30", "--pages", "2-3", trace}, {}, 0,
       {"tracemonkey-02.png", "tracemonkey-03.png"}, {"converted: " + trace + " -> "}},
      {"type code and one page", {"-t", "7", "-r", "20", "--pages", "14", trace}, {}, 0, {"tracemonkey-14.png"}, {}},
      {"password from file", {"-r", "20", "--pages", "1", locked}, "view\r\n", 0, {"enc-rc4-40-user-01.jpg"}, {}},
      {"empty user password needs no file", {"-r", "20", Corpus("enc-aes128-emptyuser-copyok.pdf")}, {}, 0,
       {"enc-aes128-emptyuser-copyok.jpg"}, {}},
      {"a password file does not block documents that need none",
       {"-r", "20", Corpus("enc-aes128-emptyuser-copyok.pdf")}, "view\n", 0, {"enc-aes128-emptyuser-copyok.jpg"}, {}},
      {"wrong password file", {"-r", "20", locked}, "nope\n", 1, {}, {"failed: " + locked + " (wrong password)"}},
      {"no password and no terminal", {"-r", "20", locked}, {}, 1, {}, {"(a password is needed"}},
      {"damaged", {damaged}, {}, 1, {}, {"failed: " + damaged + " (damaged beyond repair"}},
      {"good and bad", {"-r", "20", "--pages", "1", damaged, trace}, {}, 1, {"tracemonkey-01.jpg"},
       {"(damaged beyond repair", "converted: " + trace}},
      {"a folder as input", {root_.string()}, {}, 1, {}, {"(a folder, not a PDF document)"}},
      {"no pages", {Corpus("zero-pages-empty.pdf")}, {}, 1, {}, {"(the document has no pages)"}},
      {"a repaired document says so", {"-r", "10", "--pages", "1", Corpus("damaged-bad-startxref.pdf")}, {}, 0,
       {"damaged-bad-startxref-1.jpg"}, {"(the file was damaged and has been repaired)"}},
      {"repaired file locked by a stale entry", {Corpus("damaged-xref-repairable.pdf")}, {}, 1, {},
       {"(damaged beyond repair"}},
      {"a set partly past the end converts the pages there and warns, also when quiet",
       {"--quiet", "-t", "png", "-r", "20", "--pages", "2-9,12-", Corpus("mixed-sizes.pdf")}, {}, 0,
       {"mixed-sizes-2.png", "mixed-sizes-3.png"},
       {"warning: " + Corpus("mixed-sizes.pdf") + ": pages 4-9,12- left out: the document has 3 pages"}},
      {"a set wholly past the end fails the document", {"-t", "png", "-r", "20", "--pages", "20-30", trace}, {}, 1, {},
       {"failed: " + trace + " (the document has 14 pages)"}},
      {"a page past the end is not page 1", {"-r", "20", "--pages", "15", trace}, {}, 1, {},
       {"(the document has 14 pages)"}},
      {"a page set writes its pages only, named by their numbers", {"-t", "png", "-r", "20", "--pages", "3,1", trace},
       {}, 0, {"tracemonkey-01.png", "tracemonkey-03.png"}, {}},
      {"first and last page", {"-t", "png", "-r", "20", "-f", "13", trace}, {}, 0,
       {"tracemonkey-13.png", "tracemonkey-14.png"}, {}},
      {"tif is a type name", {"-t", "tif", "-r", "20", "--pages", "1", trace}, {}, 0, {"tracemonkey-01.tiff"}, {}},
      {"a page too large for a type that needs it whole says so", {"-t", "gif", "-r", "4608", "--pages", "1", trace},
       {}, 1, {},
       {"(page 1: the page is too large", "the largest resolution that fits is "}},
      {"separate folders; a failed document's folder is removed",
       {"--separate-folder", "-r", "20", "--pages", "1", trace, Corpus("zero-pages-empty.pdf")}, {}, 1,
       {"tracemonkey/tracemonkey-01.jpg"}, {"failed: " + Corpus("zero-pages-empty.pdf")}},
      {"quiet prints failures only", {"--quiet", "-r", "20", "--pages", "1", trace, damaged}, {}, 1,
       {"tracemonkey-01.jpg"}, {"(damaged beyond repair"}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(output_);
    std::vector<std::string> arguments = c.arguments;
    if (c.passwords) arguments.insert(arguments.begin(), {"--password-file", WritePasswordFile(*c.passwords)});
    arguments.insert(arguments.end() - 1, {"-o", output_.string()});
    EXPECT_EQ(Run(arguments), c.exitCode) << Stderr();
    EXPECT_EQ(OutputFiles(), c.files);
    const std::string messages = Stderr();
    for (const std::string& message : c.messages) EXPECT_NE(messages.find(message), std::string::npos) << messages;
    if (std::find(c.arguments.begin(), c.arguments.end(), "--quiet") != c.arguments.end()) {
      EXPECT_EQ(messages.find("converted:"), std::string::npos) << messages;
    }
  }
}

// Three quick pages, then one that draws for minutes.
fs::path WriteSlowDocument(const fs::path& folder) {
  const fs::path pdf = folder / "slow.pdf";
  fixtures::WritePdf(pdf, {{}, {}, {}, fixtures::HeavyPage()});
  return pdf;
}

struct SignalCase {
  const char* what;
  int signal;
  std::vector<std::string> arguments;  // before "-o DIR FILE"
  std::set<std::string> files;         // kept below the output folder
};

// A signal stops even the page being drawn, keeps what was written and
// leaves no temporary file behind.
TEST_F(CliTest, SignalsStopTheRunAndKeepWhatWasWritten) {
  const fs::path slow = WriteSlowDocument(root_);
  const std::vector<SignalCase> cases{
      {"interrupt, separate folder", SIGINT, {"-t", "png", "--separate-folder"},
       {"slow/slow-1.png", "slow/slow-2.png", "slow/slow-3.png"}},
      {"terminate", SIGTERM, {"-t", "png"}, {"slow-1.png", "slow-2.png", "slow-3.png"}},
      {"terminate a multi-page TIFF", SIGTERM, {"-t", "tiff-multipage"}, {"slow.tiff"}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(output_);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-r", "20", "-o", output_.string(), slow.string()});
    const pid_t pid = Start(arguments);
    // The quick pages take well under a second; the fourth takes minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::size_t firstFiles = std::min<std::size_t>(c.files.size(), 3);  // a TIFF is one temporary file
    while (OutputFiles().size() < firstFiles && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(pid, c.signal), 0);
    const auto signalled = std::chrono::steady_clock::now();
    // Ends by the signal once cleaned up, as a shell expects.
    EXPECT_EQ(Wait(pid), 128 + c.signal);
    // Ends within a tick of the cancel; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
    EXPECT_NE(Stderr().find("(cancelled; 3 of 4 pages written)"), std::string::npos) << Stderr();
    EXPECT_EQ(OutputFiles(), c.files);
  }
}

// Ctrl-C in a shell loop over documents stops the loop, not only the
// document being converted.
TEST_F(CliTest, AnInterruptStopsAShellLoopOverDocuments) {
  const fs::path slow = WriteSlowDocument(root_);
  std::vector<std::string> documents{slow.string()};
  for (const char* name : {"second.pdf", "third.pdf"}) {
    fs::copy_file(Corpus("rotate-180.pdf"), root_ / name);
    documents.push_back((root_ / name).string());
  }
  std::vector<std::string> arguments{output_.string()};
  arguments.insert(arguments.end(), documents.begin(), documents.end());
  const pid_t shell = StartShell(
      "out=$1; shift; for f in \"$@\"; do \"$PICTAVEL\" -t png -r 20 -o \"$out\" \"$f\"; done; exit 7", arguments);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (OutputFiles().size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(OutputFiles().size(), 3u) << Stderr();
  // As the terminal sends it: to every process of the foreground group.
  ASSERT_EQ(kill(-shell, SIGINT), 0);
  EXPECT_EQ(Wait(shell), 128 + SIGINT) << Stderr();
  EXPECT_EQ(OutputFiles(), (std::set<std::string>{"slow-1.png", "slow-2.png", "slow-3.png"}));
}

// In a pipe: a document from standard input, an image to standard output.
TEST_F(CliTest, ReadsADocumentFromAPipeAndWritesItsImageToOne) {
  const std::string document = Corpus("tracemonkey.pdf");
  ASSERT_EQ(Run({"-t", "png", "-r", "30", "--pages", "3", "-o", output_.string(), document}), 0) << Stderr();
  const std::string fromFile = ReadText(output_ / "tracemonkey-03.png");
  ASSERT_FALSE(fromFile.empty());

  const fs::path piped = root_ / "p3.png";
  const pid_t shell = StartShell("cat \"$1\" | \"$PICTAVEL\" -t png -r 30 --pages 3 -o - - > \"$2\"",
                                 {document, piped.string()});
  EXPECT_EQ(Wait(shell), 0) << Stderr();
  EXPECT_EQ(ReadText(piped), fromFile) << "the same image as the file route";

  // A folder of images named after standard input, or as asked.
  fs::remove_all(output_);
  const std::string toFolder = "\"$PICTAVEL\" -t png -r 20 --pages 2-3 -o \"$2\" \"$3\" - < \"$1\"";
  EXPECT_EQ(Wait(StartShell(toFolder, {document, output_.string(), "--quiet"})), 0) << Stderr();
  EXPECT_EQ(Wait(StartShell(toFolder, {document, output_.string(), "--name=report"})), 0) << Stderr();
  EXPECT_EQ(OutputFiles(), (std::set<std::string>{"stdin-02.png", "stdin-03.png", "report-02.png", "report-03.png"}));

  // One image or none: two pages are refused, and nothing reaches the pipe.
  const fs::path two = root_ / "two";
  EXPECT_EQ(Wait(StartShell("\"$PICTAVEL\" -t png -r 20 --pages 1-2 -o - \"$1\" > \"$2\"", {document, two.string()})),
            2);
  EXPECT_NE(Stderr().find("-o - writes one image, and this document makes 2"), std::string::npos) << Stderr();
  EXPECT_EQ(fs::file_size(two), 0u);
  // The multi-page type is one image.
  const fs::path tiff = root_ / "pages.tiff";
  EXPECT_EQ(Wait(StartShell("\"$PICTAVEL\" -t tiff-multipage -r 20 --pages 1-2 -o - \"$1\" > \"$2\"",
                            {document, tiff.string()})),
            0)
      << Stderr();
  EXPECT_EQ(ReadText(tiff).substr(0, 4), std::string("II*\0", 4));
}

// Runs into one folder at the same time never replace each other's files.
TEST_F(CliTest, ConcurrentRunsIntoOneFolderLoseNothing) {
  constexpr int kRuns = 4;
  std::vector<pid_t> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(Start({"-t", "png", "-r", "5", "-o", output_.string(), Corpus("tracemonkey.pdf")}));
  }
  for (const pid_t pid : runs) EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(OutputFiles().size(), 14u * kRuns);
}

// Overwriting never replaces the document being converted, nor a folder.
TEST_F(CliTest, OverwriteSparesDocumentsAndFolders) {
  fs::create_directories(output_ / "rotate-180.png" / "keep");
  const fs::path document = output_ / "one.pdf";
  fs::copy_file(Corpus("rotate-180.pdf"), document);
  const std::string before = ReadText(document);
  EXPECT_EQ(Run({"-t", "pdf", "--overwrite", "-r", "20", "-o", output_.string(), document.string()}), 0);
  EXPECT_EQ(Run({"-t", "png", "--overwrite", "-r", "20", "-o", output_.string(), Corpus("rotate-180.pdf")}), 0);
  EXPECT_EQ(ReadText(document), before);
  EXPECT_EQ(OutputFiles(), (std::set<std::string>{"one.pdf", "one 1.pdf", "rotate-180 1.png"}));
  EXPECT_TRUE(fs::is_directory(output_ / "rotate-180.png" / "keep"));
}

}  // namespace
