#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>

#include "ImageTypeNames.h"

namespace pictavel::cli {
namespace {

constexpr std::int64_t kMaxBandMegabytes = 1 << 20;  // a terabyte
// Same idea for the output size, whatever its unit.
constexpr double kMaxSize = 100000.0;
constexpr int kMaxPageWorkers = 1024;

struct ParseState {
  CommandLine& commandLine;
  bool sizeGiven = false;
  bool unitGiven = false;
};

// A handler answers an error text, empty when the value was taken.
using OptionHandler = std::function<std::string(ParseState&, std::string_view value)>;

// Where --help lists an option, in this order.
enum class HelpSection { Conversion, Watch, Archives, Information };

struct OptionHelp {
  std::string_view form;  // what follows the option's name: "DPI", "all|N|A-B"
  std::string_view text;  // its lines as printed, without the indent
  std::string (*appendix)() = nullptr;  // lines printed as they are, after the text
};

struct OptionSpec {
  std::string_view shortName;  // "-t", or empty
  std::string_view longName;   // "--type"
  bool takesValue;
  OptionHandler handler;
  HelpSection section;
  std::vector<OptionHelp> help;  // one entry a way of giving the option
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::string ParsePages(ImageConversionOptions& options, std::string_view text) {
  if (text == "all") {
    options.pageRangeType = PageRange::All;
    return {};
  }
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) {
    const auto page = ParseNumber<std::int64_t>(text);
    if (!page || *page < 1) return "expected all, a page number N or a range A-B";
    options.pageRangeType = PageRange::OnePage;
    options.pageRangeStart = options.pageRangeEnd = *page;
    return {};
  }
  const auto first = ParseNumber<std::int64_t>(text.substr(0, dash));
  const auto last = ParseNumber<std::int64_t>(text.substr(dash + 1));
  if (!first || !last || *first < 1 || *last < *first) return "expected a range A-B with 1 <= A <= B";
  options.pageRangeType = PageRange::Range;
  options.pageRangeStart = *first;
  options.pageRangeEnd = *last;
  return {};
}

std::string ParseSize(ParseState& state, double& field, std::string_view text) {
  const auto value = ParseNumber<double>(text);
  if (!value || !(*value > 0.0 && *value <= kMaxSize)) return "expected a number above 0 and at most 100000";
  field = *value;
  state.sizeGiven = true;
  state.commandLine.request.resizeEnabled = true;
  return {};
}

template <typename Code, std::size_t N>
std::string ParseKeyword(const std::pair<std::string_view, Code> (&table)[N], Code& field, std::string_view text,
                         std::string_view expected) {
  for (const auto& [name, code] : table) {
    if (name == text) {
      field = code;
      return {};
    }
  }
  return "expected " + std::string(expected);
}

// The handler of an option without a value, which cannot fail.
OptionHandler Switch(void (*set)(CommandLine&)) {
  return [set](ParseState& s, std::string_view) -> std::string {
    set(s.commandLine);
    return {};
  };
}

constexpr std::pair<std::string_view, ColorModel> kColorNames[] = {
    {"rgb", ColorModel::RGB}, {"cmyk", ColorModel::CMYK}, {"gray", ColorModel::Gray}};
constexpr std::pair<std::string_view, PngCompression> kPngCompressionNames[] = {
    {"fast", PngCompression::Fast}, {"small", PngCompression::Small}};
constexpr std::pair<std::string_view, SizeUnit> kUnitNames[] = {
    {"px", SizeUnit::Pixels},      {"in", SizeUnit::Inches}, {"cm", SizeUnit::Centimetres},
    {"mm", SizeUnit::Millimetres}, {"pt", SizeUnit::Points}};

const std::vector<OptionSpec>& Options() {
  static const std::vector<OptionSpec> options{
      {"-t", "--type", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto type = ImageTypeFromText(v);
         if (!type) return "expected an image type code 1-23 or a type name";
         if (!ImageTypeHasEncoder(*type)) return "this system has no encoder for this type; see --help";
         s.commandLine.request.options.imageType = *type;
         return {};
       },
       HelpSection::Conversion,
       {{"TYPE", "output type, a code or a name (default 4 jpeg):", ImageTypeList}}},
      {"-r", "--resolution", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto dpi = ParseNumber<std::int64_t>(v);
         // The window's limits: a typo cannot ask for a page bitmap of many
         // gigabytes.
         if (!dpi || !IsAcceptedResolution(*dpi)) return "expected a whole number of dpi from 1 to 4608";
         s.commandLine.request.options.resolution = *dpi;
         return {};
       },
       HelpSection::Conversion,
       {{"DPI",
         "resolution in dots per inch, 1 to 4608 (default 200);\n"
         "used for every type, unlike the window, which renders\n"
         "several types at a fixed 200 dpi"}}},
      {"-q", "--quality", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto quality = ParseNumber<double>(v);
         if (!quality || !(*quality >= 0.0 && *quality <= 1.0)) return "expected a number from 0.0 to 1.0";
         s.commandLine.request.options.compressionQuality = *quality;
         return {};
       },
       HelpSection::Conversion,
       {{"Q",
         "compression quality 0.0 to 1.0 for jpeg and jp2\n"
         "(default 0.8)"}}},
      {"", "--png-compression", true,
       [](ParseState& s, std::string_view v) {
         return ParseKeyword(kPngCompressionNames, s.commandLine.request.options.pngCompression, v, "fast or small");
       },
       HelpSection::Conversion,
       {{"fast|small",
         "png: fast (default), or small: files about\n"
         "a sixth smaller on pages of text, in about twice\n"
         "the time; the pixels are the same"}}},
      {"", "--pages", true,
       [](ParseState& s, std::string_view v) { return ParsePages(s.commandLine.request.options, v); },
       HelpSection::Conversion,
       {{"all|N|A-B",
         "all pages (default), page N, or pages A to B"}}},
      {"", "--color", true,
       [](ParseState& s, std::string_view v) {
         return ParseKeyword(kColorNames, s.commandLine.request.options.colorModel, v, "rgb, cmyk or gray");
       },
       HelpSection::Conversion,
       {{"rgb|cmyk|gray",
         "colour model of the rendered pages (default rgb)"}}},
      {"", "--width", true,
       [](ParseState& s, std::string_view v) { return ParseSize(s, s.commandLine.request.resizeOptions.width, v); },
       HelpSection::Conversion,
       {{"W, --height H",
         "output size; give one of them to keep the page's\n"
         "proportions, both to fit the page into W x H"}}},
      {"", "--height", true,
       [](ParseState& s, std::string_view v) { return ParseSize(s, s.commandLine.request.resizeOptions.height, v); },
       HelpSection::Conversion,
       {}},  // described with --width
      {"", "--unit", true,
       [](ParseState& s, std::string_view v) {
         s.unitGiven = true;
         return ParseKeyword(kUnitNames, s.commandLine.request.resizeOptions.sizeUnit, v, "px, in, cm, mm or pt");
       },
       HelpSection::Conversion,
       {{"px|in|cm|mm|pt",
         "unit of --width and --height (default px)"}}},
      {"", "--overwrite", false, Switch([](CommandLine& c) { c.request.overwriteExisting = true; }),
       HelpSection::Conversion,
       {{"",
         "replace existing files instead of choosing a free name;\n"
         "folders, other non-regular files and the documents\n"
         "being converted are never replaced"}}},
      {"", "--page-time-limit", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto seconds = ParseNumber<double>(v);
         if (!seconds || !(*seconds > 0.0 && *seconds <= 86400.0)) return "expected seconds above 0, at most 86400";
         s.commandLine.request.pageBudget.seconds = *seconds;
         return {};
       },
       HelpSection::Conversion,
       {{"S",
         "a page that takes longer than S seconds to draw\n"
         "and encode fails (default 120)"}}},
      {"", "--page-memory-limit", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto megabytes = ParseNumber<std::int64_t>(v);
         if (!megabytes || *megabytes < 16 || *megabytes > (std::int64_t{1} << 24)) {
           return "expected a whole number of megabytes, at least 16";
         }
         s.commandLine.request.pageBudget.memoryBytes = static_cast<std::uint64_t>(*megabytes) << 20;
         return {};
       },
       HelpSection::Conversion,
       {{"MB",
         "a page that needs more than MB megabytes to\n"
         "draw, or to hold and encode an image drawn whole,\n"
         "fails (default 2048)"}}},
      {"", "--band-memory", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto megabytes = ParseNumber<std::int64_t>(v);
         if (!megabytes || *megabytes < 1 || *megabytes > kMaxBandMegabytes) {
           return "expected a whole number of megabytes from 1 to 1048576";
         }
         s.commandLine.request.pageBudget.bandMemoryBytes = static_cast<std::uint64_t>(*megabytes) << 20;
         return {};
       },
       HelpSection::Conversion,
       {{"MB",
         "memory a page's image may take (default 256); larger\n"
         "pages are drawn in bands of rows, for png, tiff,\n"
         "jpeg, jp2, bmp, tga, sgi, psd, pict, xbm, pdf, exr\n"
         "and fax (psd up to 30000, pict up to 32767 pixels a\n"
         "side)"}}},
      {"", "--separate-folder", false, Switch([](CommandLine& c) { c.separateFolder = true; }),
       HelpSection::Conversion,
       {{"",
         "put each document's images into a folder of its own"}}},
      {"", "--password-file", true,
       [](ParseState& s, std::string_view v) -> std::string {
         s.commandLine.passwordFile = std::filesystem::path(v);
         return {};
       },
       HelpSection::Conversion,
       {{"FILE",
         "password for encrypted documents, from the first\n"
         "line of FILE; without it the empty password is tried and,\n"
         "on a terminal, the password is asked for"}}},
      {"", "--quiet", false, Switch([](CommandLine& c) { c.quiet = true; }),
       HelpSection::Conversion,
       {{"",
         "print nothing but errors"}}},
      {"-o", "--output", true,
       [](ParseState& s, std::string_view v) -> std::string {
         if (v.empty()) return "expected a folder";
         s.commandLine.outputFolder = std::filesystem::path(v);
         return {};
       },
       HelpSection::Conversion,
       {{"DIR",
         "output folder, created when missing"}}},
      {"-j", "--jobs", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto workers = ParseNumber<int>(v);
         if (!workers || *workers < 1 || *workers > kMaxPageWorkers) return "expected a whole number from 1 to 1024";
         s.commandLine.pageWorkers = *workers;
         return {};
       },
       HelpSection::Conversion,
       {{"N",
         "pages rendered at once (default: one per processor the\n"
         "run may use: the fewest of its CPU affinity,\n"
         "SLURM_CPUS_PER_TASK and its cgroup's CPU quota);\n"
         "when fewer pages are left than workers, the next\n"
         "documents start beside them"}}},
      {"", "--files-from", true,
       [](ParseState& s, std::string_view v) -> std::string {
         if (v.empty()) return "expected a file, or - for standard input";
         s.commandLine.filesFrom = std::string(v);
         return {};
       },
       HelpSection::Archives,
       {{"LIST",
         "also convert the documents listed in LIST, one path a\n"
         "line; - reads the list from standard input"}}},
      {"-0", "--null", false, Switch([](CommandLine& c) { c.nulSeparated = true; }),
       HelpSection::Archives,
       {{"",
         "the list separates paths with NUL bytes (find -print0)"}}},
      {"", "--shard", true,
       [](ParseState& s, std::string_view v) -> std::string {
         ShardRequest& shard = s.commandLine.shard;
         shard.fromEnvironment = v == "auto";
         shard.explicitShard = shard.fromEnvironment ? std::nullopt : ParseShard(v);
         return shard.fromEnvironment || shard.explicitShard ? std::string() : "expected auto, or K/N with 1 <= K <= N";
       },
       HelpSection::Archives,
       {{"K/N",
         "convert only share K of N (1 <= K <= N), chosen by a hash\n"
         "of each path: N runs given the same list convert each\n"
         "document once. Without --shard every document given is\n"
         "converted, inside a Slurm array task or not"},
        {"auto",
         "take the share from the environment: a Slurm array task\n"
         "(SLURM_ARRAY_TASK_ID, _COUNT, _MIN, _MAX, _STEP; a list\n"
         "of indexes such as --array=1,4,9 is refused), or a\n"
         "Kubernetes indexed job (JOB_COMPLETION_INDEX, with\n"
         "--shard-count); a usage error anywhere else. A sharded\n"
         "run names its share on standard error, also with --quiet"}}},
      {"", "--shard-count", true,
       [](ParseState& s, std::string_view v) -> std::string {
         const auto count = ParseNumber<std::int64_t>(v);
         if (!count || *count < 1) return "expected a whole number of at least 1";
         s.commandLine.shard.shardCount = *count;
         return {};
       },
       HelpSection::Archives,
       {{"N",
         "the number of completions of the Kubernetes indexed job\n"
         "(implies --shard auto)"}}},
      {"", "--keep-tree", true,
       [](ParseState& s, std::string_view v) -> std::string {
         if (v.empty()) return "expected a folder";
         s.commandLine.keepTreeRoot = std::filesystem::path(v);
         return {};
       },
       HelpSection::Archives,
       {{"ROOT",
         "put each document's images into the folder that mirrors\n"
         "its own below ROOT (ROOT/a/b/x.pdf into DIR/a/b), so that\n"
         "same-named documents of different folders never compete\n"
         "for a name; documents outside ROOT are refused"}}},
      {"", "--resume", false, Switch([](CommandLine& c) { c.resume = true; }),
       HelpSection::Archives,
       {{"",
         "skip documents an earlier --resume run into DIR finished\n"
         "with the same options, and convert again those a crash\n"
         "cut short, after removing what they left; runs that\n"
         "share DIR never convert one document twice at once. A\n"
         "document whose file names DIR already holds without a\n"
         "record of a --resume run fails rather than being written\n"
         "beside them (unless --overwrite). The record is kept in\n"
         "DIR/.pictavel-resume"}}},
      {"", "--report", true,
       [](ParseState& s, std::string_view v) -> std::string {
         if (v.empty()) return "expected a file";
         s.commandLine.reportFile = std::filesystem::path(v);
         return {};
       },
       HelpSection::Archives,
       {{"FILE",
         "append one JSON line per document to FILE (path, status,\n"
         "pages_written, failed_pages, reason, seconds)"}}},
      {"", "--watch", true,
       [](ParseState& s, std::string_view v) { return ParseWatchFolder(s.commandLine.watch, v); },
       HelpSection::Watch,
       {{"SOURCE",
         "keep converting every PDF that arrives in SOURCE into\n"
         "the output folder; no FILE. SIGINT or SIGTERM ends it\n"
         "after the document being converted (a second signal,\n"
         "or 5 s, cancels that one; it stays in SOURCE) with\n"
         "exit status 1, as does SOURCE being removed or\n"
         "renamed. A folder has one watcher at a time"}}},
      {"", "--after", true,
       [](ParseState& s, std::string_view v) { return ParseWatchAfter(s.commandLine.watch, v); },
       HelpSection::Watch,
       {{"delete|move|move-to=DIR",
         "what happens to a converted file:\n"
         "deleted, moved into the output folder (default) or\n"
         "moved into DIR, never replacing a file there"}}},
      {"", "--settle", true,
       [](ParseState& s, std::string_view v) { return ParseWatchSettle(s.commandLine.watch, v); },
       HelpSection::Watch,
       {{"MS",
         "a file counts as complete once its writer closed it\n"
         "and it was unchanged for MS milliseconds (default\n"
         "1000), and it opens without repair"}}},
      {"", "--help", false, Switch([](CommandLine& c) { c.action = Action::ShowHelp; }),
       HelpSection::Information,
       {{"",
         "show this help and exit"}}},
      {"", "--version", false, Switch([](CommandLine& c) { c.action = Action::ShowVersion; }),
       HelpSection::Information,
       {{"",
         "show the version and exit"}}},
  };
  return options;
}

const OptionSpec* FindOption(std::string_view name) {
  const auto& options = Options();
  const auto found = std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) {
    return name == o.longName || (!o.shortName.empty() && name == o.shortName);
  });
  return found == options.end() ? nullptr : &*found;
}

CommandLine DefaultCommandLine() {
  CommandLine commandLine;
  ImageConversionOptions& options = commandLine.request.options;
  options.imageType = ImageType::JPEG;
  options.resolution = 200;
  options.compressionQuality = 0.8;
  options.colorModel = ColorModel::RGB;
  options.pageRangeType = PageRange::All;
  options.pageRangeStart = 1;
  options.pageRangeEnd = 1;
  return commandLine;
}

// Everything that can only be judged once every argument has been read.
std::string FinishCommandLine(ParseState& state) {
  CommandLine& commandLine = state.commandLine;
  if (state.unitGiven && !state.sizeGiven) return "--unit needs --width or --height";
  if (state.sizeGiven && !state.unitGiven) commandLine.request.resizeOptions.sizeUnit = SizeUnit::Pixels;
  // Quality is only meaningful for the lossy types.
  if (!ImageTypeHas(commandLine.request.options.imageType, kImageLossy)) {
    commandLine.request.options.compressionQuality = 0.0;
  }
  if (commandLine.outputFolder.empty()) return "no output folder given (-o DIR)";
  if (commandLine.watch.sourceFolder && commandLine.keepTreeRoot) return "--keep-tree does not apply to --watch";
  if (commandLine.watch.sourceFolder) return commandLine.files.empty() ? "" : "--watch takes no input file";
  if (commandLine.nulSeparated && !commandLine.filesFrom) return "-0 needs --files-from";
  if (commandLine.files.empty() && !commandLine.filesFrom) return "no input file given";
  return {};
}

// "  -t, --type TYPE" or "      --pages all|N|A-B", then the text from the
// column of descriptions, or two spaces after a longer head.
std::string HelpLines(const OptionSpec& option, const OptionHelp& help) {
  constexpr std::size_t kTextColumn = 25;
  std::string lines = option.shortName.empty() ? "      " : "  " + std::string(option.shortName) + ", ";
  lines += option.longName;
  if (!help.form.empty()) lines.append(" ").append(help.form);
  lines += lines.size() + 2 <= kTextColumn ? std::string(kTextColumn - lines.size(), ' ') : "  ";
  std::string_view text = help.text;
  for (bool first = true; first || !text.empty(); first = false) {
    const auto end = text.find('\n');
    if (!first) lines += std::string(kTextColumn, ' ');
    lines.append(text.substr(0, end)).append("\n");
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (help.appendix) lines += help.appendix();
  return lines;
}

std::string OptionLines(HelpSection section) {
  std::string lines;
  for (const OptionSpec& option : Options()) {
    if (option.section != section) continue;
    for (const OptionHelp& help : option.help) lines += HelpLines(option, help);
  }
  return lines;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const char* const> arguments) {
  ParsedCommandLine parsed{DefaultCommandLine(), {}};
  ParseState state{parsed.commandLine};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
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
    std::optional<std::string_view> value;
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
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
      value = arguments[++i];
    } else if (!option->takesValue && value) {
      parsed.error = "option '" + std::string(name) + "' takes no value";
      return parsed;
    }
    if (std::string error = option->handler(state, value.value_or("")); !error.empty()) {
      parsed.error = std::string(name) + " '" + std::string(value.value_or("")) + "': " + error;
      return parsed;
    }
    if (parsed.commandLine.action != Action::Convert) return parsed;
  }
  parsed.error = FinishCommandLine(state);
  return parsed;
}

std::string UsageText() {
  return "Usage: pictavel-convert [options] -o DIR FILE...\n"
         "       pictavel-convert [options] -o DIR --files-from LIST [FILE...]\n"
         "       pictavel-convert [options] -o DIR --watch SOURCE [--after delete|move|move-to=DIR]\n"
         "Converts the pages of PDF documents into image files named after the document\n"
         "and the page number (report-01.jpg, report-02.jpg, ...).\n"
         "\n"
         "Options:\n" +
         OptionLines(HelpSection::Conversion) + "\n" + OptionLines(HelpSection::Watch) +
         "\n"
         "Large archives:\n" +
         OptionLines(HelpSection::Archives) + "\n" + OptionLines(HelpSection::Information) +
         "\n"
         "Exit status: 0 when every document was converted (or skipped by --resume), 1\n"
         "when any failed or the run was interrupted, 2 on a usage error.\n";
}

}  // namespace pictavel::cli
