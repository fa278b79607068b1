// The shells' completion scripts as the build writes them: bash completes
// for real; zsh and fish load them and, where they are installed, fish
// completes too. Every option of the table is offered, and the hidden one
// is not.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OptionTable.h"
#include "ShellCompletion.h"
#include "support/CodecReaders.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;
using codec_readers::RunCommand;
using namespace pictavel::cli;

namespace {

// Wraps text as one single-quoted shell word. A quote inside closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'. Calls can be nested, as when Bash() quotes a
// script that already holds a quoted path.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A set drops order and repeats, so the tests check only whether a word is offered, not where or
// how often. Empty text gives an empty set.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Asks the shell through the exit status of command -v and reads a returned value as success; the
// output itself is discarded.
bool Installed(const char* shell) {
  return RunCommand(std::string("command -v ") + shell + " >/dev/null 2>&1").has_value();
}

class Completion : public testing::Test {
 protected:
  void SetUp() override {
    // One folder, two PDFs and one other file let a case tell folder, document and any-file
    // completion apart. The space in "two words.pdf" shows whether a name is split.
    fs::create_directory(dir_.path() / "scans");
    for (const char* file : {"report.pdf", "notes.txt", "two words.pdf"}) std::ofstream(dir_.path() / file) << "x";
  }

  // Writes the script as the build does: the converter prints it.
  fs::path Script(const std::string& shell) {
    const fs::path script = dir_.path() / ("completion." + shell);
    // The redirection truncates, so each call writes the script afresh, even after a test has
    // moved the earlier one away.
    EXPECT_TRUE(RunCommand(std::string(PICTAVEL_CLI_PATH) + " --completion " + shell + " > " +
                           Quoted(script.string()))
                    .has_value());
    return script;
  }

  // What bash offers for the last of `words`, typed after the program's name.
  std::set<std::string> Bash(const std::vector<std::string>& words) {
    // The program's name is word 0, so words.size() is the index of the last word. For {"-r",
    // "20", ""} the array has four entries and COMP_CWORD is 3, the empty word being completed.
    std::string array = "pictavel-convert";
    for (const std::string& word : words) array.append(" ").append(Quoted(word));
    // Does by hand what bash does on Tab: sets the word array and the index, calls the completion
    // function, then prints COMPREPLY one entry per line, so that names with spaces stay whole.
    const std::string script = "source " + Quoted(Script("bash").string()) + "; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size()) +
                               "; _pictavel_convert; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // Runs inside the test folder because the file names offered are relative to the current one.
    const auto output = RunCommand("cd " + Quoted(dir_.path().string()) + " && bash -c " + Quoted(script));
    EXPECT_TRUE(output.has_value());
    auto lines = Lines(output.value_or(""));
    // With an empty COMPREPLY, printf still prints one blank line; without this, no offers would
    // look like one empty offer.
    lines.erase("");
    return lines;
  }

  fixtures::TempDir dir_;
};

TEST_F(Completion, BashOffersOptionsTypesFoldersAndDocuments) {
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> offered;  // among the answers
    std::set<std::string> notOffered;
  };
  // "--type=ti" is given as three words because bash by default breaks the line at '='.
  const std::vector<Case> cases{
      {{"--pa"}, {"--pages", "--password-file", "--page-time-limit"}, {"--type", "report.pdf"}},
      {{"-"}, {"-t", "--type", "-f", "--last-page", "--watch", "--help"}, {"--completion"}},
      {{"-t", "p"}, {"png", "pdf", "psd"}, {"jpeg", "qtif"}},  // qtif has no encoder
      {{"--type", "=", "ti"}, {"tiff", "tif", "tiff-multipage", "tiff-cmyk"}, {"png"}},
      {{"--color", ""}, {"rgb", "cmyk", "gray"}, {"scans"}},
      {{"--after", "m"}, {"move"}, {"delete"}},
      {{"-o", ""}, {"scans"}, {"report.pdf", "notes.txt"}},
      {{"--report", ""}, {"notes.txt", "report.pdf"}, {}},
      {{"--pages", ""}, {}, {"report.pdf", "scans"}},
      {{"-r", "20", ""}, {"report.pdf", "two words.pdf", "scans"}, {"notes.txt", "two"}},
  };
  for (const Case& c : cases) {
    const std::set<std::string> answers = Bash(c.words);
    std::string shown;
    for (const std::string& answer : answers) shown += answer + " ";
    SCOPED_TRACE(testing::PrintToString(c.words) + " -> " + shown);
    for (const std::string& word : c.offered) EXPECT_TRUE(answers.count(word)) << word;
    for (const std::string& word : c.notOffered) EXPECT_FALSE(answers.count(word)) << word;
    // An empty `offered` is a stricter demand: no answers at all, as for the value of --pages.
    if (c.offered.empty()) {
      EXPECT_TRUE(answers.empty());
    }
  }
}

// zsh and fish show a line beside each option: the help's first clause,
// whole, however many lines of --help it takes.
TEST_F(Completion, ShellsDescribeAnOptionByTheFirstClauseOfItsHelp) {
  const std::string fish = CompletionScript("fish");
  const std::string zsh = CompletionScript("zsh");
  const std::pair<const char*, const char*> cases[] = {
      {"png-compression", "png: fast (default), or small: files about a sixth smaller on pages of text, in about "
                          "twice the time"},
      {"overwrite", "replace existing files instead of choosing a free name"},  // up to the ';'
      {"name", "name the images NAME-1.png, ... instead of after the document (standard input, given as -, is "
               "named stdin)"},  // the dots of "..." end no sentence
      {"shard-count", "the number of completions of the Kubernetes indexed job (implies --shard auto)"},
  };
  for (const auto& [option, description] : cases) {
    // The spaces on both sides keep a name from matching as the start of a longer one.
    const std::size_t line = fish.find(" -l " + std::string(option) + " ");
    ASSERT_NE(line, std::string::npos) << option;
    EXPECT_TRUE(fish.substr(line, fish.find('\n', line) - line).ends_with("-d '" + std::string(description) + "'"))
        << option;
    std::string escaped;
    // A colon is expected with a backslash in the zsh script, so "png: fast" is looked for as
    // "png\: fast".
    for (const char c : std::string(description)) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
    const std::string name = "'--" + std::string(option);
    // zsh marks an option that takes a value with '=' before the bracket, so either form is
    // accepted.
    EXPECT_TRUE(zsh.find(name + "[" + escaped + "]") != std::string::npos ||
                zsh.find(name + "=[" + escaped + "]") != std::string::npos)
        << option;
  }
}

TEST_F(Completion, EveryShellIsToldOfEveryOptionAndTheShellsLoadTheScripts) {
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    const std::string script = CompletionScript(shell);
    std::ifstream in(Script(shell));
    std::ostringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), script);
    for (const auto* group : OptionGroups()) {
      for (const OptionSpec& option : *group) {
        // zsh and fish spell the names as the shells want them.
        const std::string name = shell == "fish" ? " -l " + std::string(option.longName.substr(2)) + " "
                                                 : std::string(option.longName);
        // Comparing with !hidden checks both ways: a visible option must be in the script and a
        // hidden one must not.
        EXPECT_EQ(script.find(name) != std::string::npos, !option.hidden) << option.longName;
      }
    }
  }
  // An unknown shell yields an empty script.
  EXPECT_EQ(CompletionScript("csh"), "");

  // -n parses the script without running it.
  const std::string bashCheck = "bash -n " + Quoted(Script("bash").string());
  EXPECT_TRUE(RunCommand(bashCheck).has_value());
  if (Installed("zsh")) {
    // compinit finds the file by its name and its #compdef line.
    const fs::path folder = dir_.path() / "zsh";
    fs::create_directory(folder);
    fs::rename(Script("zsh"), folder / "_pictavel-convert");
    // The dump file goes to the test folder, -u keeps compinit from stopping to ask about folder
    // ownership, and the last test sets the exit status. The -f below skips the user's startup
    // files.
    const std::string zsh = "fpath=(" + Quoted(folder.string()) + " $fpath); autoload -U compinit; compinit -u -d " +
                            Quoted((dir_.path() / "zcompdump").string()) +
                            "; [[ ${_comps[pictavel-convert]} == _pictavel-convert ]]";
    EXPECT_TRUE(RunCommand("zsh -n " + Quoted((folder / "_pictavel-convert").string())).has_value());
    EXPECT_TRUE(RunCommand("zsh -f -c " + Quoted(zsh)).has_value());
  }
  // Skipping returns from the test, so this stands after the bash and zsh checks, which then run
  // without fish too.
  if (!Installed("fish")) GTEST_SKIP() << "fish is not installed";
  // The answers to all four queries end up in one set.
  const std::string fish = "cd " + Quoted(dir_.path().string()) + " && fish --no-config -c " +
                           Quoted("source " + Quoted(Script("fish").string()) +
                                  "; complete -C 'pictavel-convert --pa'; complete -C 'pictavel-convert -t p';"
                                  " complete -C 'pictavel-convert -o '; complete -C 'pictavel-convert r'");
  const auto output = RunCommand(fish);
  ASSERT_TRUE(output.has_value());
  std::set<std::string> offered;
  // fish puts a tab and a description after a candidate; a line without a tab is kept whole.
  for (const std::string& line : Lines(*output)) offered.insert(line.substr(0, line.find('\t')));
  for (const char* word : {"--pages", "png", "scans/", "report.pdf"}) EXPECT_TRUE(offered.count(word)) << *output;
  // The query after "-o " has an empty word, so notes.txt would show up here if that option
  // offered files as well as folders.
  EXPECT_FALSE(offered.count("notes.txt")) << *output;
}

}  // namespace
