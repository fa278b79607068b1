/*
 * Turns the text given with each option into settings, through tables that pair an option's names
 * with a handler and its help lines. FindOption searches the groups for a name, and the spec it
 * returns carries the handler to run on the value. A handler parses, checks the range and stores
 * into the CommandLine behind OptionParseState, answering an empty string or the reason for a
 * refusal. What a later check across options needs, such as whether a size, a unit or pages were
 * given, goes into the state itself. The tables are function-local statics, so pointers to their
 * entries stay good for the whole run.
 */
#include "OptionTable.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "ImageTypeNames.h"
#include "PageSetText.h"

namespace pictavel::cli {
namespace {

// In bytes this is 1048576 << 20, or 2^40, far inside 64 bits. The refusal text of --band-memory
// spells the number out, so the two change together.
constexpr std::int64_t kMaxBandMegabytes = 1 << 20;  // a terabyte
// Same idea for the output size, whatever its unit.
constexpr double kMaxSize = 100000.0;
// The refusal text of --jobs repeats this bound as a literal.
constexpr int kMaxPageWorkers = 1024;

// Takes the text as a number only when all of it is one: "12x" stops at the x and is refused, as
// are "", " 12", "+12" and a value too large for Number. std::from_chars ignores the locale, so a
// decimal point is a point everywhere. A minus sign passes for signed types, and "nan" and "inf"
// pass for double, so callers must check the range themselves.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// -f and -l: the first and the last page, each on its own or both.
std::string ParseEndPage(std::optional<std::int64_t>& field, std::string_view text) {
  // Zero and negative numbers parse and are caught by the range check. Whether the first page lies
  // after the last cannot be judged here, since either option may come first or alone; both ends
  // wait in the state.
  const auto page = ParseNumber<std::int64_t>(text);
  if (!page || *page < 1) return "expected a page number, 1 or more";
  field = *page;
  return {};
}

// Shared by --width and --height: either one switches resizing on, and the other field keeps what
// it had. The flags are set after the value passed, so a refused size leaves the request as it
// was.
std::string ParseSize(OptionParseState& state, double& field, std::string_view text) {
  const auto value = ParseNumber<double>(text);
  // The range is tested in the positive and then negated because a NaN fails both comparisons and
  // is thereby refused; `*value <= 0.0 || *value > kMaxSize` would let it through.
  if (!value || !(*value > 0.0 && *value <= kMaxSize)) return "expected a number above 0 and at most 100000";
  field = *value;
  state.sizeGiven = true;
  state.commandLine.request.resizeEnabled = true;
  return {};
}

// Looks the text up in a fixed table by exact, case-sensitive comparison, so "RGB" is not "rgb". N
// is deduced from the array, so a table can grow without a count to adjust. `field` is written on
// a match alone. `expected` is the caller's own wording of the names and has to follow the table.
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
  // The lambda copies the function pointer, so the handler outlives the call to Switch. Callers
  // pass lambdas without captures, since others do not convert to a plain pointer. The setter sees
  // the CommandLine but not the flags of OptionParseState; an option that must record one needs a
  // full handler.
  return [set](OptionParseState& s, std::string_view) -> std::string {
    set(s.commandLine);
    return {};
  };
}

// A name added to one of these three tables must also go into the `expected` text and the help
// form of its option, which list the names by hand.
constexpr std::pair<std::string_view, ColorModel> kColorNames[] = {
    {"rgb", ColorModel::RGB}, {"cmyk", ColorModel::CMYK}, {"gray", ColorModel::Gray}};
constexpr std::pair<std::string_view, PngCompression> kPngCompressionNames[] = {
    {"fast", PngCompression::Fast}, {"small", PngCompression::Small}};
constexpr std::pair<std::string_view, SizeUnit> kUnitNames[] = {
    {"px", SizeUnit::Pixels},      {"in", SizeUnit::Inches}, {"cm", SizeUnit::Centimetres},
    {"mm", SizeUnit::Millimetres}, {"pt", SizeUnit::Points}};

}  // namespace

// What each page becomes.
const std::vector<OptionSpec>& ImageOptions() {
  // Built on the first call and kept until the program ends; initialization of a local static is
  // thread-safe. The entries' string views point at literals, which live as long.
  static const std::vector<OptionSpec> options{
      {"-t", "--type", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Two refusals, so that a misspelled type is told apart from a known one this system
         // cannot write. The setting changes after both checks.
         const auto type = ImageTypeFromText(v);
         if (!type) return "expected an image type code 1-23 or a type name";
         if (!ImageTypeHasEncoder(*type)) return "this system has no encoder for this type; see --help";
         s.commandLine.request.options.imageType = *type;
         return {};
       },
       {{"TYPE", "output type, a code or a name (default 4 jpeg):", ImageTypeList}}},
      {"-r", "--resolution", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Parsed as a whole number, so "150.5" is refused at the point rather than rounded.
         const auto dpi = ParseNumber<std::int64_t>(v);
         // The window's limits: a typo cannot ask for a page bitmap of many
         // gigabytes.
         if (!dpi || !IsAcceptedResolution(*dpi)) return "expected a whole number of dpi from 1 to 4608";
         s.commandLine.request.options.resolution = *dpi;
         return {};
       },
       {{"DPI",
         "resolution in dots per inch, 1 to 4608 (default 200);\n"
         "used for every type, unlike the window, which renders\n"
         "several types at a fixed 200 dpi"}}},
      {"-q", "--quality", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         const auto quality = ParseNumber<double>(v);
         // Both ends are allowed, unlike for sizes. The negated form refuses NaN here too.
         if (!quality || !(*quality >= 0.0 && *quality <= 1.0)) return "expected a number from 0.0 to 1.0";
         s.commandLine.request.options.compressionQuality = *quality;
         return {};
       },
       {{"Q",
         "compression quality 0.0 to 1.0 for jpeg and jp2\n"
         "(default 0.8)"}}},
      {"", "--png-compression", true,
       [](OptionParseState& s, std::string_view v) {
         return ParseKeyword(kPngCompressionNames, s.commandLine.request.options.pngCompression, v, "fast or small");
       },
       {{"fast|small",
         "png: fast (default), or small: files about\n"
         "a sixth smaller on pages of text, in about twice\n"
         "the time; the pixels are the same"}}},
      {"", "--pages", true,
       [](OptionParseState& s, std::string_view v) {
         // Recorded apart from the set, because "all" stores a default PageSet that does not show
         // whether --pages was given, and the help rules out giving it together with -f and -l.
         // The flag is set even when the text is then refused.
         s.pagesGiven = true;
         return ParsePageSet(v, s.commandLine.request.options.pages);
       },
       {{"SET",
         "the pages to convert: all (default), or a comma list\n"
         "of pages N, ranges A-B and ranges A- to the last page,\n"
         "as in 1,3,5-7,12-. Pages past the document's end are\n"
         "left out with a warning; a document that has none of\n"
         "them fails"}}},
      {"-f", "--first-page", true,
       [](OptionParseState& s, std::string_view v) { return ParseEndPage(s.firstPage, v); },
       {{"N",
         "convert from page N on (with -l: pages N to M)"}}},
      {"-l", "--last-page", true,
       [](OptionParseState& s, std::string_view v) { return ParseEndPage(s.lastPage, v); },
       {{"M",
         "convert up to page M; -f and -l are not given with\n"
         "--pages"}}},
      {"", "--color", true,
       [](OptionParseState& s, std::string_view v) {
         return ParseKeyword(kColorNames, s.commandLine.request.options.colorModel, v, "rgb, cmyk or gray");
       },
       {{"rgb|cmyk|gray",
         "colour model of the rendered pages (default rgb)"}}},
      {"", "--width", true,
       [](OptionParseState& s, std::string_view v) { return ParseSize(s, s.commandLine.request.resizeOptions.width, v); },
       {{"W, --height H",
         "output size; give one of them to keep the page's\n"
         "proportions, both to fit the page into W x H"}}},
      {"", "--height", true,
       [](OptionParseState& s, std::string_view v) { return ParseSize(s, s.commandLine.request.resizeOptions.height, v); },
       {}},  // described with --width
      {"", "--unit", true,
       [](OptionParseState& s, std::string_view v) {
         // Noted separately, since an explicit "px" names the default unit and could not be told
         // from a missing --unit by the stored value.
         s.unitGiven = true;
         return ParseKeyword(kUnitNames, s.commandLine.request.resizeOptions.sizeUnit, v, "px, in, cm, mm or pt");
       },
       {{"px|in|cm|mm|pt",
         "unit of --width and --height (default px)"}}},
  };
  return options;
}

// How the run goes: limits, folders, passwords, messages, workers.
const std::vector<OptionSpec>& RunOptions() {
  static const std::vector<OptionSpec> options{
      {"", "--overwrite", false, Switch([](CommandLine& c) { c.request.overwriteExisting = true; }),
       {{"",
         "replace existing files instead of choosing a free name;\n"
         "folders, other non-regular files and the documents\n"
         "being converted are never replaced, nor the files of\n"
         "same-named documents in a sharded run"}}},
      {"", "--page-time-limit", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         const auto seconds = ParseNumber<double>(v);
         // Fractions such as 0.5 are accepted, while zero is not. Infinity fails the upper bound
         // and NaN fails both comparisons.
         if (!seconds || !(*seconds > 0.0 && *seconds <= 86400.0)) return "expected seconds above 0, at most 86400";
         s.commandLine.request.pageBudget.seconds = *seconds;
         return {};
       },
       {{"S",
         "a page that takes longer than S seconds to draw\n"
         "and encode fails (default 120)"}}},
      {"", "--page-memory-limit", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         const auto megabytes = ParseNumber<std::int64_t>(v);
         // The upper limit of 2^24 megabytes keeps the shift below in range: 2^24 << 20 is 2^44
         // bytes.
         if (!megabytes || *megabytes < 16 || *megabytes > (std::int64_t{1} << 24)) {
           return "expected a whole number of megabytes, at least 16";
         }
         // The cast comes after the range check, so no negative number can turn into a huge
         // unsigned one. The default of 2048 would be 2048 << 20 = 2147483648 bytes, more than a
         // signed 32-bit integer holds, hence the widening before the shift.
         s.commandLine.request.pageBudget.memoryBytes = static_cast<std::uint64_t>(*megabytes) << 20;
         return {};
       },
       {{"MB",
         "a page that needs more than MB megabytes to\n"
         "draw, or to hold and encode an image drawn whole,\n"
         "fails (default 2048)"}}},
      {"", "--band-memory", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         const auto megabytes = ParseNumber<std::int64_t>(v);
         if (!megabytes || *megabytes < 1 || *megabytes > kMaxBandMegabytes) {
           return "expected a whole number of megabytes from 1 to 1048576";
         }
         // Megabytes become bytes by a shift of 20: 256 gives 268435456. The value is already
         // known to be from 1 to kMaxBandMegabytes.
         s.commandLine.request.pageBudget.bandMemoryBytes = static_cast<std::uint64_t>(*megabytes) << 20;
         return {};
       },
       {{"MB",
         "memory a page's image may take (default 256); larger\n"
         "pages are drawn in bands of rows, for png, tiff,\n"
         "jpeg, jp2, bmp, tga, sgi, psd, pict, xbm, pdf, exr\n"
         "and fax (psd up to 30000, pict up to 32767 pixels a\n"
         "side)"}}},
      {"", "--separate-folder", false, Switch([](CommandLine& c) { c.separateFolder = true; }),
       {{"",
         "put each document's images into a folder of its own"}}},
      {"", "--password-file", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Stores the path alone; the file is not opened while options are parsed, so one that
         // cannot be read goes unnoticed at this point.
         s.commandLine.passwordFile = std::filesystem::path(v);
         return {};
       },
       {{"FILE",
         "password for encrypted documents, from the first\n"
         "line of FILE; without it the empty password is tried and,\n"
         "on a terminal, the password is asked for"}}},
      {"", "--quiet", false, Switch([](CommandLine& c) { c.quiet = true; }),
       {{"",
         "print nothing but errors"}}},
      {"-o", "--output", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // "-" passes as an ordinary path here; its meaning of standard output has to be
         // recognized by whoever reads outputFolder.
         if (v.empty()) return "expected a folder";
         s.commandLine.outputFolder = std::filesystem::path(v);
         return {};
       },
       {{"DIR",
         "output folder, created when missing; - writes the one\n"
         "image the run makes (one page, or a multi-page type)\n"
         "to standard output"}}},
      {"", "--name", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // The name becomes part of a file name, so a slash, which would lead into another folder,
         // is refused, and so are the two names that stand for folders. Dots elsewhere are fine:
         // "scan.v2" passes.
         if (v.empty() || v.find('/') != std::string_view::npos || v == "." || v == "..") {
           return "expected a file name without a folder";
         }
         s.commandLine.request.outputBaseName = std::string(v);
         return {};
       },
       {{"NAME",
         "name the images NAME-1.png, ... instead of after the\n"
         "document (standard input, given as -, is named stdin);\n"
         "for a single document"}}},
      {"-j", "--jobs", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         const auto workers = ParseNumber<int>(v);
         // The count is parsed as int, so a number beyond its range fails in ParseNumber and gets
         // the same answer as 0 or 1025.
         if (!workers || *workers < 1 || *workers > kMaxPageWorkers) return "expected a whole number from 1 to 1024";
         s.commandLine.pageWorkers = *workers;
         return {};
       },
       {{"N",
         "pages rendered at once (default: one per processor the\n"
         "run may use: the fewest of its CPU affinity,\n"
         "SLURM_CPUS_PER_TASK and its cgroup's CPU quota);\n"
         "when fewer pages are left than workers, the next\n"
         "documents start beside them"}}},
  };
  return options;
}

// The watch folder.
const std::vector<OptionSpec>& WatchFolderOptions() {
  // These three handlers hand their text to parsers that work on the one commandLine.watch, so
  // what they set comes together in that object.
  static const std::vector<OptionSpec> options{
      {"", "--watch", true,
       [](OptionParseState& s, std::string_view v) { return ParseWatchFolder(s.commandLine.watch, v); },
       {{"SOURCE",
         "keep converting every PDF that arrives in SOURCE into\n"
         "the output folder; no FILE. SIGINT or SIGTERM ends it\n"
         "after the document being converted (a second signal,\n"
         "or 5 s, cancels that one; it stays in SOURCE) with\n"
         "exit status 1, as does SOURCE being removed or\n"
         "renamed. A folder has one watcher at a time"}}},
      {"", "--after", true,
       [](OptionParseState& s, std::string_view v) { return ParseWatchAfter(s.commandLine.watch, v); },
       {{"delete|move|move-to=DIR",
         "what happens to a converted file:\n"
         "deleted, moved into the output folder (default) or\n"
         "moved into DIR, never replacing a file there"}}},
      {"", "--settle", true,
       [](OptionParseState& s, std::string_view v) { return ParseWatchSettle(s.commandLine.watch, v); },
       {{"MS",
         "a file counts as complete once its writer closed it\n"
         "and it was unchanged for MS milliseconds (default\n"
         "1000), and it opens without repair"}}},
  };
  return options;
}

// Runs over large archives.
const std::vector<OptionSpec>& ArchiveOptions() {
  static const std::vector<OptionSpec> options{
      {"", "--files-from", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // The text is kept as a string, with "-" unchanged; the list is not read here.
         if (v.empty()) return "expected a file, or - for standard input";
         s.commandLine.filesFrom = std::string(v);
         return {};
       },
       {{"LIST",
         "also convert the documents listed in LIST, one path a\n"
         "line; - reads the list from standard input"}}},
      {"-0", "--null", false, Switch([](CommandLine& c) { c.nulSeparated = true; }),
       {{"",
         "the list separates paths with NUL bytes (find -print0)"}}},
      {"", "--shard", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         ShardRequest& shard = s.commandLine.shard;
         // Both fields are written each time, so a later --shard replaces an earlier one whichever
         // form they have: "auto" clears an explicit share, and "2/8" clears fromEnvironment.
         // After a text that is neither, both are unset, which the return line takes as the
         // refusal.
         shard.fromEnvironment = v == "auto";
         shard.explicitShard = shard.fromEnvironment ? std::nullopt : ParseShard(v);
         return shard.fromEnvironment || shard.explicitShard ? std::string() : "expected auto, or K/N with 1 <= K <= N";
       },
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
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Stores the count and leaves fromEnvironment alone, so the order of --shard and
         // --shard-count on the command line does not matter to what is stored.
         const auto count = ParseNumber<std::int64_t>(v);
         if (!count || *count < 1) return "expected a whole number of at least 1";
         s.commandLine.shard.shardCount = *count;
         return {};
       },
       {{"N",
         "the number of completions of the Kubernetes indexed job\n"
         "(implies --shard auto)"}}},
      {"", "--keep-tree", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Kept as written. MirroredFolder makes it absolute when it compares, so a relative ROOT
         // is taken from the current directory of that moment, not of this one.
         if (v.empty()) return "expected a folder";
         s.commandLine.keepTreeRoot = std::filesystem::path(v);
         return {};
       },
       {{"ROOT",
         "put each document's images into the folder that mirrors\n"
         "its own below ROOT (ROOT/a/b/x.pdf into DIR/a/b), so that\n"
         "same-named documents of different folders never compete\n"
         "for a name; documents outside ROOT are refused"}}},
      {"", "--resume", false, Switch([](CommandLine& c) { c.resume = true; }),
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
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Keeps the path without opening the file, so parsing the options creates nothing on
         // disk.
         if (v.empty()) return "expected a file";
         s.commandLine.reportFile = std::filesystem::path(v);
         return {};
       },
       {{"FILE",
         "append one JSON line per document to FILE (path, status,\n"
         "pages_written, failed_pages, pages_left_out, reason,\n"
         "seconds)"}}},
  };
  return options;
}

// Help and version.
const std::vector<OptionSpec>& InformationOptions() {
  // The three options here write the same `action` field, so when several are handled the last one
  // decides.
  static const std::vector<OptionSpec> options{
      {"-h", "--help", false, Switch([](CommandLine& c) { c.action = Action::ShowHelp; }),
       {{"",
         "show this help and exit"}}},
      {"-V", "--version", false, Switch([](CommandLine& c) { c.action = Action::ShowVersion; }),
       {{"",
         "show the version and exit"}}},
      // The build writes the shells' completion files with it.
      {"", "--completion", true,
       [](OptionParseState& s, std::string_view v) -> std::string {
         // Checked before `action` is touched, so an unknown shell leaves the earlier action in
         // place. The entry has no help and is marked hidden, yet FindOption finds it like the
         // others.
         if (v != "bash" && v != "zsh" && v != "fish") return "expected bash, zsh or fish";
         s.commandLine.action = Action::ShowCompletion;
         s.commandLine.completionShell = std::string(v);
         return {};
       },
       {},
       true},
  };
  return options;
}

// Points at the tables instead of copying them, so an entry has one address however it is reached.
// A new group has to be added here, at its place in the help, or FindOption will not see its
// options. The first call builds all five tables.
const std::vector<const std::vector<OptionSpec>*>& OptionGroups() {
  static const std::vector<const std::vector<OptionSpec>*> groups{
      &ImageOptions(), &RunOptions(), &WatchFolderOptions(), &ArchiveOptions(), &InformationOptions()};
  return groups;
}

// Goes through the groups in order and answers the first entry whose long or short name equals
// `name` in full. Abbreviations such as "--pag" are not found, nor is "--type=4", so a value must
// be split off beforehand.
const OptionSpec* FindOption(std::string_view name) {
  for (const auto* group : OptionGroups()) {
    const auto found = std::find_if(group->begin(), group->end(), [&](const OptionSpec& o) {
      // The test for an empty short name matters when `name` is empty: without it, "" would match
      // the first option that has no short form, --png-compression.
      return name == o.longName || (!o.shortName.empty() && name == o.shortName);
    });
    // The address of the entry inside the static vector, not of a copy; the caller may keep it but
    // does not own it.
    if (found != group->end()) return &*found;
  }
  return nullptr;
}

}  // namespace pictavel::cli
