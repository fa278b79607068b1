#include "RunDocuments.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "ConvertPDFToImages.h"
#include "FileList.h"

namespace pictavel::cli {

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int count = CPU_COUNT(&set); count > 0) return count;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::vector<std::filesystem::path> DocumentsLikeOutputs(const std::vector<std::filesystem::path>& documents,
                                                        std::int32_t imageType) {
  const auto lowered = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  const std::string extension = "." + lowered(ImageExtensionForType(imageType));
  std::vector<std::filesystem::path> alike;
  for (const auto& document : documents) {
    if (lowered(document.extension().string()) == extension) alike.push_back(document);
  }
  return alike;
}

RunDocumentsChoice ChooseRunDocuments(const CommandLine& commandLine, const EnvironmentLookup& environment) {
  RunDocumentsChoice choice;
  const ShardChoice shard = ChooseShard(commandLine.shard, commandLine.shardCount, environment);
  choice.warning = shard.warning;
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
  if (shard.shard) documents.files = DocumentsOfShard(documents.files, *shard.shard);
  documents.pageWorkers = commandLine.pageWorkers > 0 ? commandLine.pageWorkers : UsableProcessors();
  choice.documents = std::move(documents);
  return choice;
}

}  // namespace pictavel::cli
