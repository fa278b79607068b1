// A document read from standard input and an image written to standard
// output, so that pictavel-convert can sit in a pipe.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pictavel::cli {

// The argument that names standard input, as input or as output.
inline constexpr const char* kStandardStream = "-";

// Standard input read to its end into an anonymous file in memory, which
// the renderer opens through `path` for as long as this is held.
class SpooledInput {
 public:
  // Nothing, with why in `failure`, when standard input cannot be read.
  static std::unique_ptr<SpooledInput> Read(std::string& failure);
  ~SpooledInput();
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit SpooledInput(int fd);
  int fd_;
  std::filesystem::path path_;
};

// A private folder for the images of a run whose image goes to standard
// output; removed with what it holds when let go.
class StagingFolder {
 public:
  // Nothing, with why in `failure`, when it cannot be made.
  static std::unique_ptr<StagingFolder> Make(std::string& failure);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The files the run left in it, at any depth.
  std::vector<std::filesystem::path> Files() const;

 private:
  explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Copies `file` to standard output; false, with why, when it could not.
bool CopyToStandardOutput(const std::filesystem::path& file, std::string& failure);

}  // namespace pictavel::cli
