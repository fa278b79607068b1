/*
 * Works out which documents a run converts and how many page workers it uses. ChooseRunDocuments
 * settles the shard first, joins the files given directly with those of a list, and looks for
 * clashing output names in the whole list before cutting it down to this run's share. The worker
 * count, unless given, is the tightest of three limits: the processor affinity, the Slurm
 * allotment and the cgroup quotas. Problems are handed back in the returned choice, whose
 * documents stay unset on an error.
 */
#include "RunDocuments.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "pictavel/ConvertPDFToImages.h"
#include "FileList.h"

namespace pictavel::cli {

namespace {

constexpr const char* kCgroupRoot = "/sys/fs/cgroup";

// The whole text must be a number of at least 1: "4" passes, while an empty text, "0", "4x", "max"
// or a value too large for 64 bits gives nullopt, which callers take as no limit.
std::optional<std::int64_t> PositiveNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 1) return std::nullopt;
  return value;
}

// "QUOTA PERIOD" in microseconds, or "max PERIOD" for no quota.
std::optional<std::int64_t> QuotaProcessors(const std::string& cpuMax) {
  std::istringstream fields(cpuMax);
  std::string quota, period;
  if (!(fields >> quota >> period)) return std::nullopt;
  const auto q = PositiveNumber(quota), p = PositiveNumber(period);
  if (!q || !p) return std::nullopt;
  // Rounds up, so that a fraction of a processor still counts as one: "150000 100000" gives 249999
  // / 100000 = 2, and "50000 100000" gives 1.
  return (*q + *p - 1) / *p;
}

// The process's cgroup (v2: the "0::" line) and every one above it.
std::optional<std::int64_t> CgroupQuotaProcessors(const FileReader& readFile) {
  const auto membership = readFile("/proc/self/cgroup");
  if (!membership) return std::nullopt;
  std::istringstream lines(*membership);
  std::optional<std::int64_t> smallest;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("0::/")) continue;
    // Dropping three characters of "0::/a/b" keeps the leading slash, which the upward walk needs
    // to recognise the root and stop there.
    std::filesystem::path group = std::filesystem::path(line.substr(3)).lexically_normal();
    // A cgroup outside our namespace shows as "/.."; nothing to read there.
    if (group.string().find("..") != std::string::npos) return std::nullopt;
    for (;;) {
      // relative_path() is needed because joining an absolute path with / would discard
      // kCgroupRoot. For "/a/b" the walk reads the cpu.max of /a/b, /a and the root; a level
      // without a readable file or quota is passed over.
      const auto cpuMax = readFile(std::filesystem::path(kCgroupRoot) / group.relative_path() / "cpu.max");
      if (const auto quota = cpuMax ? QuotaProcessors(*cpuMax) : std::nullopt) {
        // A quota on a parent also binds the groups below it, so the smallest on the way up
        // counts.
        smallest = smallest ? std::min(*smallest, *quota) : *quota;
      }
      if (group == group.root_path()) break;
      group = group.parent_path();
    }
  }
  return smallest;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Tests `in`, not `text`: copying an empty file sets the fail bit of `text`, yet it was read
  // correctly and gives an empty string.
  if (in.bad()) return std::nullopt;
  return text.str();
}

int AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int count = CPU_COUNT(&set); count > 0) return count;
  }
  // Reached when the affinity call fails, as it does where the kernel's processor mask is larger
  // than cpu_set_t. hardware_concurrency() may answer 0 for unknown, hence the floor of 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

// Each source can only lower the count: affinity 16, SLURM_CPUS_PER_TASK=4 and a quota of 2 give
// 2, while a Slurm value of 32 leaves 16 as it is. The result is at least 1 and fits an int
// because it never exceeds the affinity it starts from.
int GrantedProcessors(int affinity, const EnvironmentLookup& environment, const FileReader& readFile) {
  std::int64_t granted = std::max(1, affinity);
  if (const char* perTask = environment("SLURM_CPUS_PER_TASK")) {
    if (const auto cpus = PositiveNumber(perTask)) granted = std::min(granted, *cpus);
  }
  if (const auto quota = CgroupQuotaProcessors(readFile)) granted = std::min(granted, *quota);
  return static_cast<int>(std::max<std::int64_t>(1, granted));
}

int UsableProcessors() {
  return GrantedProcessors(
      AffinityProcessors(), [](const char* name) { return std::getenv(name); }, ReadWholeFile);
}

std::vector<std::filesystem::path> DocumentsLikeOutputs(const std::vector<std::filesystem::path>& documents,
                                                        ImageType imageType) {
  const auto lowered = [](std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which the
    // bytes of non-ASCII names can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  std::string extension(1, '.');
  extension += lowered(ImageExtensionForType(imageType));
  std::vector<std::filesystem::path> alike;
  for (const auto& document : documents) {
    if (lowered(document.extension().string()) == extension) alike.push_back(document);
  }
  return alike;
}

// The folder and extension are dropped and case is folded, so "a/Report.pdf" and "b/report.PDF"
// both give "report".
std::string OutputNameKey(const std::filesystem::path& document) {
  std::string key = document.stem().string();
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

std::vector<std::filesystem::path> DocumentsSharingOutputNames(const std::vector<std::filesystem::path>& listed,
                                                               bool keepTree) {
  // The folder the outputs go into and the name key, apart by a character
  // no file name holds.
  const auto key = [&](const std::filesystem::path& document) {
    std::string name = OutputNameKey(document);
    if (!keepTree) return name;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(document, error).lexically_normal().parent_path();
    return folder.string() + '\0' + name;
  };
  std::map<std::string, std::vector<std::size_t>> byKey;
  // Indexes rather than paths, so a document listed twice counts as two under its key and is
  // reported as sharing.
  for (std::size_t i = 0; i < listed.size(); ++i) byKey[key(listed[i])].push_back(i);
  std::set<std::string> sharing;
  for (const auto& [name, documents] : byKey) {
    if (documents.size() > 1) sharing.insert(name);
    // "doc-12" against "doc": the first's files may be named like the
    // second's page files.
    const std::size_t dash = name.find_last_of('-');
    // With keepTree the key also holds the folder. A NUL after the last dash means that the dash
    // is in the folder, as in "/in-2", and says nothing about the document's name.
    if (dash == std::string::npos || dash + 1 == name.size() || name.find('\0', dash) != std::string::npos) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
      continue;
    }
    if (const std::string base = name.substr(0, dash); byKey.count(base) != 0) {
      sharing.insert(name);
      sharing.insert(base);
    }
  }
  std::vector<std::filesystem::path> documents;
  for (const std::string& name : sharing) {
    for (const std::size_t i : byKey[name]) documents.push_back(listed[i]);
  }
  // ChooseRunDocuments searches this result with binary_search, which needs it sorted.
  std::sort(documents.begin(), documents.end());
  return documents;
}

RunDocumentsChoice ChooseRunDocuments(const CommandLine& commandLine, const EnvironmentLookup& environment) {
  RunDocumentsChoice choice;
  const ShardChoice shard = ChooseShard(commandLine.shard, environment);
  if (!shard.error.empty()) {
    choice.error = shard.error;
    choice.usageError = true;
    return choice;
  }
  RunDocuments documents;
  documents.files = commandLine.files;
  if (commandLine.filesFrom) {
    auto listed = ReadFileList(*commandLine.filesFrom, commandLine.nulSeparated, choice.error);
    if (!listed) return choice;
    documents.files.insert(documents.files.end(), listed->begin(), listed->end());
  }
  const std::size_t listed = documents.files.size();
  if (shard.shard) {
    // Must run on the full list, before the next step narrows it: a clash with a document of
    // another share would otherwise go unseen. Without overwriting, no document needs this
    // protection.
    const std::vector<std::filesystem::path> sharing =
        commandLine.request.overwriteExisting
            ? DocumentsSharingOutputNames(documents.files, commandLine.keepTreeRoot.has_value())
            : std::vector<std::filesystem::path>{};
    documents.files = DocumentsOfShard(documents.files, *shard.shard);
    for (const auto& file : documents.files) {
      if (std::binary_search(sharing.begin(), sharing.end(), file)) documents.neverReplacing.push_back(file);
    }
    std::sort(documents.neverReplacing.begin(), documents.neverReplacing.end());
    if (!documents.neverReplacing.empty()) {
      choice.note = std::to_string(documents.neverReplacing.size()) + " of this share's documents (such as " +
                    documents.neverReplacing.front().string() +
                    ") could write files of the same names as another listed document: they take free names "
                    "instead of replacing files, as shares cannot tell each other's files from older ones "
                    "(--keep-tree keeps same-named documents of different folders apart)";
    }
    // The index counts from 0 and the text from 1: index 0 of 4 reads "share 1 of 4".
    choice.shareLine = "share " + std::to_string(shard.shard->index + 1) + " of " +
                       std::to_string(shard.shard->count) + " (" + shard.origin + "): " +
                       std::to_string(documents.files.size()) + " of " + std::to_string(listed) +
                       " listed documents";
  } else if (!shard.unusedArrayTask.empty()) {
    choice.note = shard.unusedArrayTask + " without --shard: converting all " + std::to_string(listed) +
                  " documents given (--shard auto takes the task's share of a list)";
  }
  documents.pageWorkers = commandLine.pageWorkers > 0 ? commandLine.pageWorkers : UsableProcessors();
  choice.documents = std::move(documents);
  return choice;
}

}  // namespace pictavel::cli
