// Multi-page TIFF files written page by page, over libtiff.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "formats/io/RowSink.h"

namespace pictavel::platform {

// One multi-page TIFF file being written. The pages go into a temporary file
// beside the final path; Close() puts it into place once at least one page
// has been written (and nothing failed), otherwise removes it, so no
// half-written file ever carries the final name. The destructor closes.
class MultiPageTiffFile {
 public:
  // Puts the finished temporary file into place; false with the reason in
  // `failure` when it could not. Without one, the file is renamed to the
  // final path.
  using Publisher = std::function<bool(const std::filesystem::path& temporary, std::string& failure)>;

  // Makes the temporary file (its descriptor, or -1 with errno set) and
  // removes it again, where the caller wants it made. Without them, it is
  // made beside the final path.
  struct Storage {
    std::function<int(std::filesystem::path& temporary)> create;
    std::function<void(const std::filesystem::path& temporary)> remove;
  };

  // Opens the temporary file for `pageCount` pages; check IsOpen().
  MultiPageTiffFile(const std::filesystem::path& finalPath, std::int64_t pageCount, Publisher publish = {},
                    Storage storage = {});
  ~MultiPageTiffFile();
  MultiPageTiffFile(const MultiPageTiffFile&) = delete;
  MultiPageTiffFile& operator=(const MultiPageTiffFile&) = delete;

  // True from a successful open until Close().
  bool IsOpen() const;
  // True when the file now stands under its final path. Later calls repeat
  // the first answer.
  bool Close();
  const std::filesystem::path& FinalPath() const;
  // The errno of a failed open, 0 otherwise.
  int OpenError() const;
  // Why the file could not be completed, when that is known.
  std::string FailureReason() const;
  // The errno of the first write into the file that failed, or 0.
  int WriteError() const;

  // Appends the next page (a directory with SubfileType page and
  // PageNumber (its index, the page count), LZW compressed) and closes the
  // file after the last one. `buffer` holds packed rows of the page bitmap,
  // top row first, and is changed in place: an RGB bitmap (A R G B
  // premultiplied) is un-premultiplied and packed to R G B, or to R G B A
  // with `extraAlpha` (stored as unassociated alpha); with `packedRgb` it
  // holds R G B already and is written as it is. Models: gray
  // (min-is-black), RGB, CMYK (separated); any other model writes the four
  // bytes unchanged as RGB. False when the file is not open, the arguments
  // are unusable, libtiff fails, or closing the file fails.
  bool WritePage(int width, int height, std::uint8_t* buffer, ColorSpaceModel model, float resolutionX,
                 float resolutionY, bool extraAlpha, bool packedRgb = false);

  // The next page from rows that arrive in order, a band at a time, A R G B
  // or packed R G B (PageBitmap::packedRgb); the bands are left unchanged. Finish() completes the page (and closes the
  // file after the last one); a sink dropped unfinished spoils the file, as
  // a failed page does. Null when the page cannot be begun.
  std::unique_ptr<RowSink> BeginPage(int width, int height, ColorSpaceModel model, float resolutionX,
                                     float resolutionY, bool extraAlpha);

  // For the page writers: completes the page begun last (`written` says
  // whether its rows went in) and closes the file after the last page.
  bool EndPage(bool written);

  struct State;  // the libtiff handle and the file's names, for the page writers

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pictavel::platform
