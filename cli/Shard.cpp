#include "Shard.h"

#include <charconv>

namespace pictavel::cli {
namespace {

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> EnvironmentNumber(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  if (value == nullptr) return std::nullopt;
  return WholeNumber(value);
}

ShardChoice SlurmShard(const EnvironmentLookup& environment) {
  ShardChoice choice;
  const auto id = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_ID");
  const auto count = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_COUNT");
  // Arrays need not start at 0 (--array=1-10) and may step (--array=0-20:5).
  const auto first = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_MIN").value_or(0);
  const auto step = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_STEP").value_or(1);
  if (!id || !count || *count < 1 || step < 1) {
    choice.error = "SLURM_ARRAY_TASK_ID is set, but SLURM_ARRAY_TASK_COUNT is missing or not a count";
    return choice;
  }
  const std::int64_t offset = *id - first;
  if (offset < 0 || offset % step != 0 || offset / step >= *count) {
    // A list of indexes such as --array=1,4,9 has no even spacing to map.
    choice.error = "cannot place Slurm array task " + std::to_string(*id) +
                   " among its array; give --shard K/N explicitly";
    return choice;
  }
  choice.shard = Shard{offset / step, *count};
  return choice;
}

}  // namespace

std::optional<Shard> ParseShard(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto k = WholeNumber(text.substr(0, slash));
  const auto n = WholeNumber(text.substr(slash + 1));
  if (!k || !n || *n < 1 || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k - 1, *n};
}

std::uint64_t StableHash(std::string_view path) {
  // FNV-1a, then a final mix so that names differing in their last
  // character spread over all shards.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : path) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return hash;
}

bool InShard(const std::filesystem::path& document, const Shard& shard) {
  return StableHash(document.native()) % static_cast<std::uint64_t>(shard.count) ==
         static_cast<std::uint64_t>(shard.index);
}

ShardChoice ChooseShard(const std::optional<Shard>& option, std::optional<std::int64_t> shardCount,
                        const EnvironmentLookup& environment) {
  ShardChoice choice;
  if (option) {
    if (shardCount) choice.error = "--shard and --shard-count exclude each other";
    choice.shard = option;
    return choice;
  }
  if (environment("SLURM_ARRAY_TASK_ID") != nullptr) {
    choice = SlurmShard(environment);
    if (shardCount && choice.error.empty()) choice.warning = "--shard-count is ignored inside a Slurm array task";
    return choice;
  }
  const char* completionIndex = environment("JOB_COMPLETION_INDEX");
  if (shardCount) {
    const auto index = completionIndex ? WholeNumber(completionIndex) : std::nullopt;
    if (!index) {
      choice.error = "--shard-count needs JOB_COMPLETION_INDEX (a Kubernetes indexed job) or a Slurm array";
    } else if (*index < 0 || *index >= *shardCount) {
      choice.error = "JOB_COMPLETION_INDEX " + std::string(completionIndex) + " is outside 0.." +
                     std::to_string(*shardCount - 1);
    } else {
      choice.shard = Shard{*index, *shardCount};
    }
    return choice;
  }
  if (completionIndex != nullptr) {
    choice.warning = "JOB_COMPLETION_INDEX is set but --shard-count is not: converting every document";
  }
  return choice;
}

std::vector<std::filesystem::path> DocumentsOfShard(const std::vector<std::filesystem::path>& documents,
                                                    const Shard& shard) {
  std::vector<std::filesystem::path> share;
  for (const auto& document : documents) {
    if (InShard(document, shard)) share.push_back(document);
  }
  return share;
}

}  // namespace pictavel::cli
