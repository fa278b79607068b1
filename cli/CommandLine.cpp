/*
 * Parses the converter's arguments into a CommandLine and builds its usage text. ParseCommandLine
 * starts from the defaults, sorts arguments into files and options, and hands each option's value
 * to the handler found for it. Handlers and the closing checks share one OptionParseState, which
 * also remembers which options were given. Rules that join several options wait for
 * FinishCommandLine, since arguments may come in any order. Errors travel as strings, an empty one
 * meaning success, and the first one found ends the parse.
 */
#include "CommandLine.h"

#include <algorithm>

#include "OptionTable.h"
#include "StandardStreams.h"

namespace pictavel::cli {
namespace {

CommandLine DefaultCommandLine() {
  CommandLine commandLine;
  ImageConversionOptions& options = commandLine.request.options;
  options.imageType = ImageType::JPEG;
  options.resolution = 200;
  options.compressionQuality = 0.8;
  options.colorModel = ColorModel::RGB;
  return commandLine;
}

// "-" as the input or the output folder: one document, one image, and
// nothing that needs a path (a record to resume from, a tree to mirror).
std::string FinishStandardStreams(CommandLine& commandLine) {
  const auto stdinFiles = std::count(commandLine.files.begin(), commandLine.files.end(), kStandardStream);
  // A list from --files-from may name any number of documents, so its presence alone rules out
  // "exactly one", even beside a single file.
  const bool oneDocument = commandLine.files.size() == 1 && !commandLine.filesFrom;
  commandLine.outputToStandardOutput = commandLine.outputFolder == kStandardStream;
  if (stdinFiles > 1) return "standard input (-) can be given once";
  // Both would read the same stream, and the list would swallow the document or the other way
  // round.
  if (stdinFiles > 0 && commandLine.filesFrom == kStandardStream) {
    return "standard input cannot hold both a document (-) and the list (--files-from -)";
  }
  if (stdinFiles > 0 && (commandLine.resume || commandLine.keepTreeRoot)) {
    return "a document from standard input (-) has no path for --resume or --keep-tree";
  }
  if (commandLine.request.outputBaseName && !oneDocument) return "--name needs exactly one document";
  if (!commandLine.outputToStandardOutput) return {};
  if (!oneDocument) return "-o - writes one image: give exactly one document";
  if (commandLine.separateFolder || commandLine.resume || commandLine.keepTreeRoot) {
    return "-o - writes to standard output, not into folders (--separate-folder, --resume, --keep-tree)";
  }
  return {};
}

// -f and -l make one range, and say the same as --pages does.
std::string FinishPages(OptionParseState& state) {
  if (!state.firstPage && !state.lastPage) return {};
  if (state.pagesGiven) return "--pages cannot be combined with -f or -l: give the pages one way";
  // A missing end is open: -f 3 alone gives page 3 to the last, -l 4 alone gives 1 to 4. With -f 5
  // -l 3 the span is empty and is refused below.
  const PageSpan span{state.firstPage.value_or(1), state.lastPage.value_or(kToTheLastPage)};
  if (span.Count() == 0) {
    return "-f " + std::to_string(span.first) + " comes after -l " + std::to_string(span.last);
  }
  state.commandLine.request.options.pages = PageSet({span});
  return {};
}

// Everything that can only be judged once every argument has been read.
std::string FinishCommandLine(OptionParseState& state) {
  CommandLine& commandLine = state.commandLine;
  if (state.unitGiven && !state.sizeGiven) return "--unit needs --width or --height";
  // A size without a unit means pixels. This is settled here because --unit may come after --width
  // or --height.
  if (state.sizeGiven && !state.unitGiven) commandLine.request.resizeOptions.sizeUnit = SizeUnit::Pixels;
  if (std::string error = FinishPages(state); !error.empty()) return error;
  // Quality is only meaningful for the lossy types.
  if (!ImageTypeHas(commandLine.request.options.imageType, kImageLossy)) {
    // Done after parsing, as the image type can be given later than the quality; a quality set for
    // a lossless type is dropped without an error.
    commandLine.request.options.compressionQuality = 0.0;
  }
  if (commandLine.outputFolder.empty()) return "no output folder given (-o DIR)";
  if (commandLine.watch.sourceFolder && commandLine.keepTreeRoot) return "--keep-tree does not apply to --watch";
  if (commandLine.watch.sourceFolder && (commandLine.outputFolder == kStandardStream || commandLine.request.outputBaseName)) {
    return "--watch writes into a folder, each document under its own name (no -o -, no --name)";
  }
  // A watch run ends its checks here. The rules below concern documents named by the arguments,
  // and a watch takes its documents from the source folder.
  if (commandLine.watch.sourceFolder) return commandLine.files.empty() ? "" : "--watch takes no input file";
  if (commandLine.nulSeparated && !commandLine.filesFrom) return "-0 needs --files-from";
  if (commandLine.files.empty() && !commandLine.filesFrom) return "no input file given";
  return FinishStandardStreams(commandLine);
}

// "  -t, --type TYPE" or "      --pages SET", then the text from the
// column of descriptions, or two spaces after a longer head.
std::string HelpLines(const OptionSpec& option, const OptionHelp& help) {
  constexpr std::size_t kTextColumn = 25;
  std::string lines = option.shortName.empty() ? "      " : "  " + std::string(option.shortName) + ", ";
  lines += option.longName;
  if (!help.form.empty()) lines.append(" ").append(help.form);
  // The gap is at least two spaces. "  -t, --type TYPE" is 17 long and gets 8 spaces to reach
  // column 25; a head of 24 no longer fits and gets just two, so its text starts one column late.
  lines += lines.size() + 2 <= kTextColumn ? std::string(kTextColumn - lines.size(), ' ') : "  ";
  std::string_view text = help.text;
  // The first pass runs even for an empty text, so the head still gets its line break. Later lines
  // are indented to the text column, and a line break at the very end of the text adds no blank
  // line.
  for (bool first = true; first || !text.empty(); first = false) {
    const auto end = text.find('\n');
    if (!first) lines += std::string(kTextColumn, ' ');
    lines.append(text.substr(0, end)).append("\n");
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (help.appendix) lines += help.appendix();
  return lines;
}

std::string OptionLines(const std::vector<OptionSpec>& options) {
  std::string lines;
  for (const OptionSpec& option : options) {
    // An option with several help entries gets a block for each, and one without entries stays out
    // of the usage text.
    for (const OptionHelp& help : option.help) lines += HelpLines(option, help);
  }
  return lines;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const char* const> arguments) {
  ParsedCommandLine parsed{DefaultCommandLine(), {}};
  // Handlers fill parsed.commandLine through this state, which is why the loop can read the action
  // from parsed after each handler.
  OptionParseState state{parsed.commandLine};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is shorter than two characters and so counts as a file, which is how standard
    // input is named. After "--", even a name such as "-x.pdf" is a file.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.commandLine.files.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value", "--name value", "-Xvalue" and "-X value".
    std::string_view name = argument;
    // Optional rather than an empty string, to tell "--name=" from "--name": the first has a
    // value, though an empty one, and does not take the next argument.
    std::optional<std::string_view> value;
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      // Short options cannot be bundled: "-r150" is -r with the value 150, and letters after a
      // short option that takes no value are an error.
      name = argument.substr(0, 2);
      value = argument.substr(2);
    }
    const OptionSpec* option = FindOption(name);
    if (option == nullptr) {
      parsed.error = "unknown option '" + std::string(argument) + "'";
      return parsed;
    }
    if (option->takesValue && !value) {
      if (i + 1 == arguments.size()) {
        parsed.error = "option '" + std::string(name) + "' needs a value";
        return parsed;
      }
      // Takes the next argument whatever it looks like, so "-o -" works and a value may begin with
      // a dash. The increment keeps it from being read again as a file or option.
      value = arguments[++i];
    } else if (!option->takesValue && value) {
      parsed.error = "option '" + std::string(name) + "' takes no value";
      return parsed;
    }
    if (std::string error = option->handler(state, value.value_or("")); !error.empty()) {
      parsed.error = std::string(name) + " '" + std::string(value.value_or("")) + "': " + error;
      return parsed;
    }
    // Any other action ends the parse at once: later arguments are not looked at, and the closing
    // checks are skipped, so it needs neither an output folder nor an input file.
    if (parsed.commandLine.action != Action::Convert) return parsed;
  }
  parsed.error = FinishCommandLine(state);
  return parsed;
}

// The option sections are built from the option lists' own help entries. The synopsis, exit
// statuses and examples are fixed text and have to be kept in step with the code by hand.
std::string UsageText() {
  return "Usage: pictavel-convert [options] -o DIR FILE...\n"
         "       pictavel-convert [options] -o DIR --files-from LIST [FILE...]\n"
         "       pictavel-convert [options] -o DIR --watch SOURCE [--after delete|move|move-to=DIR]\n"
         "Converts the pages of PDF documents into image files named after the document\n"
         "and the page number (report-01.jpg, report-02.jpg, ...).\n"
         "\n"
         "Options:\n" +
         OptionLines(ImageOptions()) + OptionLines(RunOptions()) + "\n" + OptionLines(WatchFolderOptions()) +
         "\n"
         "Large archives:\n" +
         OptionLines(ArchiveOptions()) + "\n" + OptionLines(InformationOptions()) +
         "\n"
         "Exit status: 0 when every document was converted (or skipped by --resume), 1\n"
         "when any failed or the run was interrupted, 2 on a usage error; a run stopped\n"
         "by SIGINT, SIGTERM or SIGHUP ends by that signal (130, 143, 129 in a shell).\n"
         "\n"
         "Examples:\n"
         "  pictavel-convert -t png -r 150 -o pages report.pdf\n"
         "  pictavel-convert -t tiff-multipage --pages 1,3-5,9- -o scans scan.pdf\n"
         "  cat report.pdf | pictavel-convert -t png --pages 3 -o - - > page-3.png\n"
         "  find archive -name '*.pdf' -print0 |\n"
         "      pictavel-convert -0 --files-from - --resume -o images\n"
         "  pictavel-convert --watch inbox --after move-to=done -o images\n";
}

}  // namespace pictavel::cli
