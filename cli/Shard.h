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

// What the command line says about shares.
struct ShardRequest {
  std::optional<Shard> explicitShard;      // --shard K/N
  bool fromEnvironment = false;            // --shard auto
  std::optional<std::int64_t> shardCount;  // --shard-count N
};

struct ShardChoice {
  std::optional<Shard> shard;  // none: every document
  std::string origin;          // where the share came from, for the share line
  std::string error;           // non-empty when the settings contradict
  // Without --shard inside an array task: what the task is, so that the
  // run can say it converts every document rather than a share.
  std::string unusedArrayTask;
};

// The run's share. Taken from the environment only with --shard auto (or
// --shard-count, which only makes sense there): a Slurm array task
// (SLURM_ARRAY_TASK_ID, _COUNT, _MIN, _MAX and _STEP), else a Kubernetes
// indexed job (JOB_COMPLETION_INDEX) with --shard-count. Without either
// option every document is the run's, inside an array task or not: tasks
// are often handed a file each.
ShardChoice ChooseShard(const ShardRequest& request, const EnvironmentLookup& environment);

std::vector<std::filesystem::path> DocumentsOfShard(const std::vector<std::filesystem::path>& documents,
                                                    const Shard& shard);

}  // namespace pictavel::cli
