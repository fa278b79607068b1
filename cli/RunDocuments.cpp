#include "RunDocuments.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "pictavel/ConvertPDFToImages.h"
#include "FileList.h"

namespace pictavel::cli {

namespace {

constexpr const char* kCgroupRoot = "/sys/fs/cgroup";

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
    std::filesystem::path group = std::filesystem::path(line.substr(3)).lexically_normal();
    // A cgroup outside our namespace shows as "/.."; nothing to read there.
    if (group.string().find("..") != std::string::npos) return std::nullopt;
    for (;;) {
      const auto cpuMax = readFile(std::filesystem::path(kCgroupRoot) / group.relative_path() / "cpu.max");
      if (const auto quota = cpuMax ? QuotaProcessors(*cpuMax) : std::nullopt) {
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
  if (in.bad()) return std::nullopt;
  return text.str();
}

int AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int count = CPU_COUNT(&set); count > 0) return count;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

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
    documents.files = DocumentsOfShard(documents.files, *shard.shard);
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
