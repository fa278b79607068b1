/*
 * Decides which share of a document list a run converts, and picks that share's documents.
 * ChooseShard takes the share from an explicit K/N or from the variables Slurm or Kubernetes set,
 * and answers with a share, an error, or neither, which means the whole list. DocumentsOfShard
 * then keeps the documents whose path hash, modulo the share count, equals the share's index. Runs
 * share no state: their shares fit together only while they use the same count and hash the same
 * path bytes in the same way.
 */
#include "Shard.h"

#include <charconv>

namespace pictavel::cli {
namespace {

// The whole text must be one decimal number that fits 64 bits: "12" and "-3" pass, while "", "+3",
// " 3" and "3x" give nothing.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// An unset variable and one that is not a number look alike to the caller, so a default given with
// value_or covers both.
std::optional<std::int64_t> EnvironmentNumber(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  if (value == nullptr) return std::nullopt;
  return WholeNumber(value);
}

std::string Number(std::int64_t value) { return std::to_string(value); }

// The task's place among the array's indexes. Arrays need not start at 0
// (--array=1-10) and may step (--array=0-20:5); a list of indexes
// (--array=1,4,9) has no spacing to map, which every task can tell from
// the array's bounds, so all of them refuse alike rather than some
// converting a share whose neighbours never run.
ShardChoice SlurmShard(const EnvironmentLookup& environment, std::optional<std::int64_t> shardCount) {
  ShardChoice choice;
  const auto id = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_ID");
  const auto count = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_COUNT");
  const auto first = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_MIN").value_or(0);
  const auto last = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_MAX");
  const auto step = EnvironmentNumber(environment, "SLURM_ARRAY_TASK_STEP").value_or(1);
  if (!id || !count || *count < 1 || step < 1) {
    choice.error = "SLURM_ARRAY_TASK_ID is set, but SLURM_ARRAY_TASK_COUNT is missing or not a count";
    return choice;
  }
  const std::string explicitShard = "give each task --shard K/" + Number(*count) + " explicitly, K from 1 to " +
                                    Number(*count) + " in the order of the array's indexes";
  // The last index is worked out and compared with the array's own. For 0-20:5 it is 0 + (5 - 1) *
  // 5 = 20, a match; for 1,4,9 with step 1 it is 1 + 2 = 3, not 9. Overflow counts as uneven, and
  // without a maximum there is nothing to compare.
  std::int64_t span = 0, expectedLast = 0;
  const bool even = !__builtin_mul_overflow(*count - 1, step, &span) &&
                    !__builtin_add_overflow(first, span, &expectedLast) && (!last || expectedLast == *last);
  if (!even) {
    choice.error = "the Slurm array's indexes " + Number(first) + " to " + (last ? Number(*last) : "?") +
                   " are not evenly spaced (" + Number(*count) + " tasks, step " + Number(step) +
                   "), so no task can tell its share from its index; " + explicitShard;
    return choice;
  }
  // The share is the index counted in steps: 10 in 0-20:5 gives 10 / 5 = 2, the third of five
  // shares, while 7 leaves a remainder and is refused.
  const std::int64_t offset = *id - first;
  if (offset < 0 || offset % step != 0 || offset / step >= *count) {
    choice.error = "Slurm array task " + Number(*id) + " is not among the indexes " + Number(first) + " to " +
                   Number(expectedLast) + " step " + Number(step) + "; " + explicitShard;
    return choice;
  }
  if (shardCount && *shardCount != *count) {
    choice.error = "--shard-count " + Number(*shardCount) + " disagrees with the Slurm array's " + Number(*count) +
                   " tasks";
    return choice;
  }
  choice.shard = Shard{offset / step, *count};
  choice.origin = "Slurm array task " + Number(*id) + " of " + Number(first) + "-" + Number(expectedLast) +
                  (step == 1 ? "" : ":" + Number(step));
  return choice;
}

// A count of zero or less never becomes a share, since no index is both non-negative and below it.
ShardChoice KubernetesShard(const char* completionIndex, std::optional<std::int64_t> shardCount) {
  ShardChoice choice;
  const auto index = WholeNumber(completionIndex);
  if (!shardCount) {
    choice.error =
        "JOB_COMPLETION_INDEX is set but --shard-count is not: give --shard-count N, N the job's completions";
  } else if (!index || *index < 0 || *index >= *shardCount) {
    choice.error = "JOB_COMPLETION_INDEX " + std::string(completionIndex) + " is outside 0.." + Number(*shardCount - 1);
  } else {
    choice.shard = Shard{*index, *shardCount};
    choice.origin = "Kubernetes job completion index " + Number(*index);
  }
  return choice;
}

}  // namespace

// "3/8" gives index 2 of 8. In "3/8/2" the part after the first slash is no number, so it is
// refused.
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
  // The bytes are taken as unsigned: a signed char would extend its sign into the upper bits, and
  // non-ASCII names would hash differently between platforms.
  for (const unsigned char c : path) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  // Multiplying carries bits only upwards, so the shifts bring the high bits down to the low ones,
  // which decide the remainder in InShard.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return hash;
}

// The path is hashed as spelled, so "a.pdf" and "./a.pdf" may fall into different shares. The
// count must be at least 1, as it is the divisor.
bool InShard(const std::filesystem::path& document, const Shard& shard) {
  return StableHash(document.native()) % static_cast<std::uint64_t>(shard.count) ==
         static_cast<std::uint64_t>(shard.index);
}

ShardChoice ChooseShard(const ShardRequest& request, const EnvironmentLookup& environment) {
  ShardChoice choice;
  if (request.explicitShard) {
    if (request.shardCount) {
      choice.error = "--shard K/N and --shard-count exclude each other";
      return choice;
    }
    choice.shard = request.explicitShard;
    choice.origin = "--shard " + Number(choice.shard->index + 1) + "/" + Number(choice.shard->count);
    return choice;
  }
  const char* slurmTask = environment("SLURM_ARRAY_TASK_ID");
  const char* completionIndex = environment("JOB_COMPLETION_INDEX");
  if (!request.fromEnvironment && !request.shardCount) {
    if (slurmTask != nullptr) {
      choice.unusedArrayTask = "Slurm array task " + std::string(slurmTask);
    } else if (completionIndex != nullptr) {
      choice.unusedArrayTask = "Kubernetes job completion index " + std::string(completionIndex);
    }
    return choice;
  }
  // Where both variables are set, the Slurm task decides.
  if (slurmTask != nullptr) return SlurmShard(environment, request.shardCount);
  if (completionIndex != nullptr) return KubernetesShard(completionIndex, request.shardCount);
  choice.error = "--shard auto: this is neither a Slurm array task (no SLURM_ARRAY_TASK_ID) nor a Kubernetes "
                 "indexed job (no JOB_COMPLETION_INDEX); give --shard K/N";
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
