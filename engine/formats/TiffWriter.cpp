/*
 * Builds a multi-page TIFF in a temporary file and puts it into place when it is closed. For each
 * page StartPage() sets the tags, a TiffStripWriter takes the rows, and EndPage() writes the
 * directory; the rows come from WritePage()'s buffer or from the bands given to BeginPage()'s
 * sink. The pages share one State and one libtiff handle, so a page must be ended before the next
 * is begun. A failed page sets errors.failed, after which StartPage() refuses further pages and
 * Close() drops the file.
 */
#include "formats/TiffWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/io/BitmapRows.h"
#include "formats/ColourProfiles.h"
#include "formats/TiffStrips.h"
#include "formats/TiffSupport.h"

namespace pictavel::platform {
namespace {

constexpr float kDefaultDpi = 72.0f;
constexpr std::int64_t kLargestPageNumber = 65535;  // PageNumber values are 16-bit

struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};

// A new file beside `finalPath`, hidden and unique. Created with mode 0666 so
// that the umask decides the permissions, as for any file the user makes.
std::optional<TemporaryFile> CreateTemporaryBeside(const std::filesystem::path& finalPath) {
  // Shared by all files of the process, and atomic so that two threads never draw the same number;
  // the process id in the stem keeps processes apart.
  static std::atomic<unsigned> counter{0};
  // Short whatever the final name, which may only just fit.
  const std::string stem = ".pictavel-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = finalPath.parent_path() / (stem + std::to_string(counter++) + ".tmp");
    // O_EXCL makes the open fail when the name exists, so another file is never overwritten. Only
    // that case tries the next number; other errors end the search at once, with errno left for
    // the constructor to record.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TemporaryFile{fd, std::move(candidate)};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// NaN, infinities, zero and negative values all fall back to the default.
float UsableDpi(float dpi) { return std::isfinite(dpi) && dpi > 0.0f ? dpi : kDefaultDpi; }

// Page 70000 is recorded as 65535 rather than wrapping around to 4464.
int PageNumberValue(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, kLargestPageNumber));
}

// samplesPerPixel must match the bytes the rows really hold, because strip heights, row buffers
// and row steps are computed from it. extraAlpha counts for RGB only.
TiffPageLayout PageLayout(int width, int height, int colorSpaceModel, bool extraAlpha) {
  TiffPageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.compression = COMPRESSION_LZW;
  layout.iccProfile = ProfileFor(static_cast<ColorSpaceModel>(colorSpaceModel));
  switch (colorSpaceModel) {
    case static_cast<int>(ColorSpaceModel::CMYK):
      layout.samplesPerPixel = 4;
      layout.photometric = PHOTOMETRIC_SEPARATED;
      break;
    case static_cast<int>(ColorSpaceModel::RGB):
      layout.samplesPerPixel = extraAlpha ? 4 : 3;
      layout.photometric = PHOTOMETRIC_RGB;
      // The colours are un-premultiplied before writing, so the alpha that
      // goes with them is unassociated.
      if (extraAlpha) layout.extraSample = EXTRASAMPLE_UNASSALPHA;
      break;
    case static_cast<int>(ColorSpaceModel::Gray):
      layout.samplesPerPixel = 1;
      layout.photometric = PHOTOMETRIC_MINISBLACK;
      break;
    default:
      layout.samplesPerPixel = 4;
      layout.photometric = PHOTOMETRIC_RGB;
      break;
  }
  return layout;
}

// Rows stay where they are until packed: row r moves from r * 4 * width to
// r * samples * width, never ahead of bytes still to be read.
void PackStraightRgb(std::uint8_t* buffer, int width, int height, bool extraAlpha) {
  const std::size_t inRow = static_cast<std::size_t>(width) * 4;
  // Without alpha at width 100, row 2 moves from byte 800 to byte 600. Going from the top row down
  // is what keeps unread rows intact.
  const std::size_t outRow = static_cast<std::size_t>(width) * (extraAlpha ? 4 : 3);
  for (int r = 0; r < height; ++r) {
    ArgbToStraightRgb(buffer + r * inRow, buffer + r * outRow, width, extraAlpha);
  }
}

}  // namespace

struct MultiPageTiffFile::State {
  std::filesystem::path finalPath;
  std::filesystem::path temporaryPath;
  TiffErrors errors;  // must outlive `tiff`, which reports into it
  TIFF* tiff = nullptr;
  std::int64_t pageCount = 0;
  std::int64_t nextIndex = 0;  // of the page begun next
  // Counts pages whose directory was written; while it is 0, Close() has nothing to put into
  // place.
  std::int64_t pagesWritten = 0;
  bool closed = false;
  // The answer of Close(), kept for repeated calls.
  bool placed = false;
  MultiPageTiffFile::Publisher publish;
  MultiPageTiffFile::Storage storage;
  int openError = 0;
  std::string failure;
};

namespace {

void RemoveTemporary(const MultiPageTiffFile::State& state) {
  if (state.storage.remove) {
    state.storage.remove(state.temporaryPath);
  } else {
    // The error_code overload does not throw for a failed removal, which matters because the
    // destructor also gets here through Close().
    std::error_code ignored;
    std::filesystem::remove(state.temporaryPath, ignored);
  }
}

}  // namespace

// When something fails here, tiff stays null: IsOpen() is false, the page methods refuse, and
// Close() returns false without touching a file.
MultiPageTiffFile::MultiPageTiffFile(const std::filesystem::path& finalPath, std::int64_t pageCount, Publisher publish,
                                     Storage storage)
    : state_(std::make_unique<State>()) {
  state_->finalPath = finalPath;
  state_->pageCount = pageCount;
  state_->publish = std::move(publish);
  state_->storage = std::move(storage);
  std::optional<TemporaryFile> temporary;
  if (state_->storage.create) {
    TemporaryFile made;
    made.fd = state_->storage.create(made.path);
    if (made.fd >= 0) temporary = std::move(made);
  } else {
    temporary = CreateTemporaryBeside(finalPath);
  }
  if (!temporary) {
    // A caller's create function may fail without setting errno; EIO then keeps OpenError() from
    // reading as success.
    state_->openError = errno ? errno : EIO;
    return;
  }
  state_->temporaryPath = temporary->path;
  TiffOpenOptionsPtr options = SilentTiffOptions(&state_->errors);
  if (options) {
    state_->tiff = TIFFFdOpenExt(temporary->fd, temporary->path.c_str(), "w", options.get());
  }
  // libtiff takes over the descriptor only when the open succeeds, so on this path it still has to
  // be closed here.
  if (state_->tiff == nullptr) {
    state_->openError = EIO;
    ::close(temporary->fd);
    RemoveTemporary(*state_);
    state_->temporaryPath.clear();
  }
}

MultiPageTiffFile::~MultiPageTiffFile() { Close(); }

bool MultiPageTiffFile::IsOpen() const { return state_->tiff != nullptr; }

const std::filesystem::path& MultiPageTiffFile::FinalPath() const { return state_->finalPath; }

int MultiPageTiffFile::OpenError() const { return state_->openError; }

std::string MultiPageTiffFile::FailureReason() const { return state_->failure; }

int MultiPageTiffFile::WriteError() const { return state_->errors.writeError; }

bool MultiPageTiffFile::Close() {
  State& state = *state_;
  if (state.closed || state.tiff == nullptr) return state.placed;
  state.closed = true;
  // Must come before errors.failed is tested, since the last writes happen here and a full disk
  // may show only now.
  TIFFClose(state.tiff);  // writes what is pending and closes the descriptor
  state.tiff = nullptr;
  std::error_code error;
  if (state.pagesWritten > 0 && !state.errors.failed) {
    if (state.publish) {
      state.placed = state.publish(state.temporaryPath, state.failure);
    } else {
      std::filesystem::rename(state.temporaryPath, state.finalPath, error);
      state.placed = !error;
    }
  }
  // Also reached when publishing or renaming failed, so the temporary file does not stay behind.
  if (!state.placed) RemoveTemporary(state);
  return state.placed;
}

namespace {

// Tags of a new page of the file but its strips'; nullopt when the page
// cannot be written.
std::optional<TiffPageLayout> StartPage(MultiPageTiffFile::State& state, int width, int height, ColorSpaceModel model,
                                        float resolutionX, float resolutionY, bool extraAlpha) {
  if (state.errors.failed) return std::nullopt;  // the file will be dropped at Close()
  TiffPageLayout layout = PageLayout(width, height, static_cast<int>(model), extraAlpha);
  layout.resolution = Resolution{UsableDpi(resolutionX), UsableDpi(resolutionY)};
  SetPageTags(state.tiff, layout);
  TIFFSetField(state.tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  // The index counts from 0: the second of three pages is recorded as 1 and 3.
  TIFFSetField(state.tiff, TIFFTAG_PAGENUMBER, PageNumberValue(state.nextIndex),
               PageNumberValue(state.pageCount));
  return layout;
}

}  // namespace

bool MultiPageTiffFile::EndPage(bool written) {
  State& state = *state_;
  // The index moves on for a failed page too, so the last page is still recognised and closes the
  // file.
  const std::int64_t index = state.nextIndex++;
  // A page whose rows did not all go in gets no directory, because the test stops at the first
  // false value.
  written = written && TIFFWriteDirectory(state.tiff) == 1 && !state.errors.failed;
  if (written) {
    ++state.pagesWritten;
  } else {
    state.errors.failed = true;  // the file is not worth keeping
  }
  // Close() stands first so that it runs even when this page failed. With a pageCount of 3 this
  // happens at index 2. After an earlier failure, later pages do not get this far, and the file
  // stays open until Close() or the destructor.
  if (index + 1 == state.pageCount) written = Close() && written;
  return written;
}

bool MultiPageTiffFile::WritePage(int width, int height, std::uint8_t* buffer, ColorSpaceModel model,
                                  float resolutionX, float resolutionY, bool extraAlpha, bool packedRgb) {
  // Unusable arguments are turned away before the page begins, so they neither use up an index nor
  // spoil the file.
  if (!IsOpen() || buffer == nullptr || width <= 0 || height <= 0) return false;
  State& state = *state_;
  const auto layout = StartPage(state, width, height, model, resolutionX, resolutionY, extraAlpha);
  if (!layout) return false;
  const bool packed = packedRgb && model == ColorSpaceModel::RGB;
  // Repacks the whole buffer before the first row is written; from here on its rows lie rowBytes
  // apart.
  if (model == ColorSpaceModel::RGB && !packed) PackStraightRgb(buffer, width, height, extraAlpha);

  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout->samplesPerPixel);
  // At width 100, packed input advances 300 bytes a row even when rowBytes is 400 because an alpha
  // byte is added on the way out.
  const std::size_t inRowBytes = packed ? static_cast<std::size_t>(width) * 3 : rowBytes;
  // Packed rows cannot grow an alpha byte in place.
  std::vector<std::uint8_t> withAlpha(packed && extraAlpha ? rowBytes : 0);
  TiffStripWriter strips(state.tiff, *layout);
  bool written = true;
  for (int r = 0; r < height && written; ++r) {
    std::uint8_t* row = buffer + r * inRowBytes;
    if (!withAlpha.empty()) {
      RgbToOpaqueRgba(row, withAlpha.data(), width);
      row = withAlpha.data();
    }
    written = strips.WriteRow(row);
  }
  // Called after a failed row as well, so that the failure is recorded and the index advances.
  return EndPage(written);
}

namespace {

// A page whose rows arrive in order: each row is packed like WriteTIFFPage
// packs the whole bitmap, in a row buffer, leaving the bands unchanged.
class TiffPageSink final : public RowSink {
 public:
  // Creating strips_ already sets a tag on the current directory, so StartPage() must have run.
  // The sink keeps a reference to the file and calls it on destruction, so the file must outlive
  // it.
  TiffPageSink(MultiPageTiffFile& file, const TiffPageLayout& layout, ColorSpaceModel model, bool extraAlpha,
               TIFF* tiff)
      : file_(file), layout_(layout), model_(model), extraAlpha_(extraAlpha), strips_(tiff, layout),
        row_(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.samplesPerPixel)) {}

  bool Rows(const PageBitmap& band) override {
    // One refused band makes every later one fail, even if it would fit.
    if (failed_ || band.width != layout_.width || next_ + band.height > layout_.height) return Fail();
    for (int r = 0; r < band.height; ++r, ++next_) {
      const std::uint8_t* in = BitmapRow(band, r);
      // The encoder reads the rows and leaves them be: rows already in the
      // file's layout go in as they are.
      const std::uint8_t* row = in;
      if (model_ == ColorSpaceModel::RGB && band.packedRgb) {
        if (extraAlpha_) {
          RgbToOpaqueRgba(in, row_.data(), band.width);
          row = row_.data();
        }
      } else if (model_ == ColorSpaceModel::RGB) {
        ArgbToStraightRgb(in, row_.data(), band.width, extraAlpha_);
        row = row_.data();
      }
      if (!strips_.WriteRow(row)) return Fail();
    }
    return true;
  }

  bool Finish() override {
    // A second call must not reach EndPage(), which would count another page.
    if (done_) return false;
    done_ = true;
    // Missing rows count as failure: 90 rows of a 100-row page spoil the file.
    return file_.EndPage(!failed_ && next_ == layout_.height);
  }

  ~TiffPageSink() override {
    if (!done_) file_.EndPage(false);  // an unfinished page spoils the file
  }

 private:
  bool Fail() {
    // Only notes the failure. Finish() or the destructor ends the page, so EndPage() runs once for
    // each sink.
    failed_ = true;
    return false;
  }

  MultiPageTiffFile& file_;
  TiffPageLayout layout_;
  ColorSpaceModel model_;
  bool extraAlpha_;
  TiffStripWriter strips_;
  std::vector<std::uint8_t> row_;
  int next_ = 0;
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<RowSink> MultiPageTiffFile::BeginPage(int width, int height, ColorSpaceModel model, float resolutionX,
                                                     float resolutionY, bool extraAlpha) {
  if (!IsOpen() || width <= 0 || height <= 0) return nullptr;
  State& state = *state_;
  const auto layout = StartPage(state, width, height, model, resolutionX, resolutionY, extraAlpha);
  if (!layout) return nullptr;
  return std::make_unique<TiffPageSink>(*this, *layout, model, extraAlpha, state.tiff);
}

}  // namespace pictavel::platform
