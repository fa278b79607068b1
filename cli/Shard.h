// Splitting one document list over independent runs: each run keeps the
// documents whose path hashes to its share, so N runs given the same list
// cover it exactly once without talking to each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictavel::cli {

struct Shard {
  std::int64_t index = 0;  // 0-based
  std::int64_t count = 1;
};

// "K/N" with 1 <= K <= N, as written on the command line (1-based).
std::optional<Shard> ParseShard(std::string_view text);

// A hash of the bytes of a path or text that no build, machine or run changes.
std::uint64_t StableHash(std::string_view path);

bool InShard(const std::filesystem::path& document, const Shard& shard);

using EnvironmentLookup = std::function<const char*(const char*)>;

struct ShardChoice {
  std::optional<Shard> shard;  // none: every document
  std::string error;           // non-empty when the settings contradict
  std::string warning;         // non-empty for a setting that is ignored
};

// The run's share: --shard when given; else a Slurm array task
// (SLURM_ARRAY_TASK_ID, _COUNT, _MIN and _STEP); else a Kubernetes indexed
// job (JOB_COMPLETION_INDEX) when --shard-count says how many indexes there
// are.
ShardChoice ChooseShard(const std::optional<Shard>& option, std::optional<std::int64_t> shardCount,
                        const EnvironmentLookup& environment);

std::vector<std::filesystem::path> DocumentsOfShard(const std::vector<std::filesystem::path>& documents,
                                                    const Shard& shard);

}  // namespace pictavel::cli
