// The reliability run of the watch folder, shared by the window's test and
// the command line's: about a thousand PDFs arrive in the watched folder,
// most copied at once, some written slowly in chunks over several seconds,
// some damaged, some encrypted with a password nobody stored. Afterwards
// every good file must have been converted exactly once and moved, every
// bad file must still be where it was, and no images of a half-written file
// may exist.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace watch_arrivals {

namespace fs = std::filesystem;

enum class Kind { Good, Slow, Damaged, Locked };

struct Arrival {
  std::string name;  // file name in the watched folder
  std::string corpusName;
  Kind kind = Kind::Good;
  int pages = 0;  // of a good document
};

inline std::vector<Arrival> Plan(int count) {
  struct Source {
    const char* name;
    int pages;
  };
  static const Source good[] = {{"rotate-0-90.pdf", 2}, {"alphatrans.pdf", 1}, {"rotate-180.pdf", 1},
                                {"rotate-inherited-90.pdf", 1}, {"knockout-groups.pdf", 3}};
  static const Source slow[] = {{"boxes-crop-rotate.pdf", 8}, {"mixed-sizes.pdf", 3}};
  static const char* damaged[] = {"damaged-garbage.pdf", "not-a-pdf-png.pdf", "empty-file.pdf", "zero-pages-empty.pdf"};
  static const char* locked[] = {"enc-aes128-user.pdf", "enc-rc4-40-user.pdf"};
  std::vector<Arrival> plan;
  for (int i = 0; i < count; ++i) {
    Arrival arrival;
    if (i % 50 == 7) {
      const Source& s = slow[(i / 50) % 2];
      arrival = {"", s.name, Kind::Slow, s.pages};
    } else if (i % 20 == 3) {
      arrival = {"", damaged[(i / 20) % 4], Kind::Damaged, 0};
    } else if (i % 25 == 11) {
      arrival = {"", locked[(i / 25) % 2], Kind::Locked, 0};
    } else {
      const Source& s = good[i % 5];
      arrival = {"", s.name, Kind::Good, s.pages};
    }
    // Mixed letter cases of the extension, as real folders hold them.
    arrival.name = "doc" + std::to_string(1000 + i) + (i % 7 == 0 ? ".PDF" : ".pdf");
    plan.push_back(arrival);
  }
  return plan;
}

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes every arrival into `source` and returns when the last one is
// complete. Plain files are written whole, a few at a time; each slow file
// is written by a thread of its own in eight chunks over about four seconds.
inline void Deliver(const fs::path& corpus, const fs::path& source, const std::vector<Arrival>& plan) {
  std::vector<std::thread> slowWriters;
  int written = 0;
  for (const Arrival& arrival : plan) {
    const std::string bytes = ReadBytes(corpus / arrival.corpusName);
    const fs::path target = source / arrival.name;
    if (arrival.kind == Kind::Slow) {
      slowWriters.emplace_back([bytes, target] {
        std::ofstream out(target, std::ios::binary);
        const std::size_t chunk = bytes.size() / 8 + 1;
        for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
          out.write(bytes.data() + offset, static_cast<std::streamsize>(std::min(chunk, bytes.size() - offset)));
          out.flush();
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
      });
      continue;
    }
    std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (++written % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& writer : slowWriters) writer.join();
}

inline std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

// True once every good file has left `source`: the watch is done or stuck.
inline bool OnlyBadFilesLeft(const fs::path& source, const std::vector<Arrival>& plan) {
  const std::set<std::string> names = Names(source);
  for (const Arrival& arrival : plan) {
    const bool good = arrival.kind == Kind::Good || arrival.kind == Kind::Slow;
    if (good == (names.count(arrival.name) > 0)) return false;
  }
  return true;
}

// The problems found, empty when the run was right. `images` holds one
// folder per converted document; `moved` the converted sources.
inline std::vector<std::string> Check(const fs::path& source, const fs::path& images, const fs::path& moved,
                                      const std::vector<Arrival>& plan) {
  std::vector<std::string> problems;
  const std::set<std::string> left = Names(source);
  const std::set<std::string> folders = Names(images);
  const std::set<std::string> movedNames = Names(moved);
  std::set<std::string> expectedFolders;
  std::set<std::string> expectedMoved;
  for (const Arrival& arrival : plan) {
    const std::string stem = fs::path(arrival.name).stem().string();
    const bool good = arrival.kind == Kind::Good || arrival.kind == Kind::Slow;
    if (!good) {
      if (!left.count(arrival.name)) problems.push_back(arrival.name + ": bad file did not stay");
      continue;
    }
    expectedFolders.insert(stem);
    expectedMoved.insert(arrival.name);
    if (left.count(arrival.name)) problems.push_back(arrival.name + ": good file not converted");
    // Every page of the whole document, so no half-written copy was used.
    const std::size_t pagesWritten = Names(images / stem).size();
    if (pagesWritten != static_cast<std::size_t>(arrival.pages))
      problems.push_back(arrival.name + ": " + std::to_string(pagesWritten) + " images instead of " +
                         std::to_string(arrival.pages));
  }
  // Converted exactly once: a second conversion would have made "doc 1".
  for (const std::string& folder : folders)
    if (!expectedFolders.count(folder)) problems.push_back("unexpected output folder " + folder);
  for (const std::string& name : movedNames)
    if (!expectedMoved.count(name)) problems.push_back("unexpected moved file " + name);
  if (movedNames.size() != expectedMoved.size())
    problems.push_back(std::to_string(movedNames.size()) + " files moved instead of " +
                       std::to_string(expectedMoved.size()));
  return problems;
}

// Processor time this process has used so far.
inline std::chrono::milliseconds OwnProcessorTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return std::int64_t(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  return std::chrono::milliseconds(ms(usage.ru_utime) + ms(usage.ru_stime));
}

}  // namespace watch_arrivals
