/*
 * Wraps a page bitmap in a one-page PDF whose page is as large as the image at its resolution.
 * WritePdf works out the page size, then compresses the samples before writing anything, since
 * that shows whether a soft mask object is needed. PdfFile then appends the numbered objects and
 * notes where each begins, and its Finish turns those offsets into the cross-reference table, so
 * it must come last.
 */
#include "PdfImageEncoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

#include "BitmapRows.h"
#include "EncoderProperties.h"

namespace pictavel::platform {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr int kDeflateLevel = 6;

// Offsets in the cross-reference table have ten digits.
constexpr std::size_t kLargestOffset = 9'999'999'999ULL;

// Objects in file order; the soft mask comes last and only when needed.
enum Object : int { kCatalog = 1, kPages, kPage, kContents, kImage, kInfo, kSoftMask, kObjectLimit };

// A zlib stream that appends its output to a growing buffer.
class Deflater {
 public:
  // Takes over the vector and empties it. A failed deflateInit is remembered in `ready_`, so that
  // later writes return false and the destructor leaves the stream alone.
  explicit Deflater(std::vector<std::uint8_t>& out) : out_(out) {
    out_.clear();
    ready_ = deflateInit(&stream_, kDeflateLevel) == Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  // zlib's internal state points back to its z_stream, so the object must stay where it was built.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool Write(const std::uint8_t* data, std::size_t length) { return Run(data, length, Z_NO_FLUSH); }

  // Until this has run, the vector holds spare bytes past `used_` and the stream lacks its end, so
  // the output is not usable before it returns true.
  bool Finish() {
    if (!Run(nullptr, 0, Z_FINISH)) return false;
    out_.resize(used_);
    return true;
  }

 private:
  bool Run(const std::uint8_t* data, std::size_t length, int flush) {
    // `avail_in` is an unsigned int; a longer input is refused rather than cut short by the cast.
    if (!ready_ || length > UINT_MAX) return false;
    stream_.next_in = const_cast<Bytef*>(data);  // zlib only reads the input
    stream_.avail_in = static_cast<uInt>(length);
    for (;;) {
      // Grows when full, by 64 KiB or half the size, whichever is more: 65536, 131072, 196608,
      // then 294912 bytes. deflate therefore has room for output on every call.
      if (used_ == out_.size()) out_.resize(out_.size() + std::max<std::size_t>(1 << 16, out_.size() / 2));
      // Worked out on each round, because the resize may have moved the buffer.
      stream_.next_out = out_.data() + used_;
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.size() - used_, UINT_MAX));
      const int result = deflate(&stream_, flush);
      used_ = static_cast<std::size_t>(stream_.next_out - out_.data());
      if (result == Z_STREAM_END) return true;
      // Z_BUF_ERROR means that no progress was possible this time and is not fatal, so the loop
      // offers more room and tries again.
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      // All input is taken, though zlib may still hold output back until Finish. With Z_FINISH the
      // loop goes on to Z_STREAM_END instead.
      if (flush == Z_NO_FLUSH && stream_.avail_in == 0) return true;
    }
  }

  std::vector<std::uint8_t>& out_;
  z_stream stream_{};
  std::size_t used_ = 0;
  bool ready_ = false;
};

struct ImageSamples {
  std::string_view colorSpace;
  std::vector<std::uint8_t> colour;  // Flate-compressed rows
  std::vector<std::uint8_t> alpha;   // empty: no soft mask
};

// Compresses the colour rows (and the alpha rows when the page is not
// opaque) in one pass over the bitmap.
bool CompressSamples(const PageBitmap& image, ImageSamples& samples) {
  const bool rgb = image.model == ColorSpaceModel::RGB;
  const bool masked = rgb && !IsOpaque(image);
  samples.colorSpace = image.model == ColorSpaceModel::Gray   ? "/DeviceGray"
                       : image.model == ColorSpaceModel::CMYK ? "/DeviceCMYK"
                                                              : "/DeviceRGB";
  const std::size_t width = static_cast<std::size_t>(image.width);
  std::vector<std::uint8_t> rgbaRow(rgb ? width * 4 : 0);
  std::vector<std::uint8_t> alphaRow(masked ? width : 0);
  Deflater colour(samples.colour);
  std::optional<Deflater> alpha;
  // Left unbuilt for an opaque page, so `samples.alpha` stays empty, which is how WritePdf knows
  // that there is no mask. A finished zlib stream is not empty, so the test cannot miss one.
  if (masked) alpha.emplace(samples.alpha);
  for (int row = 0; row < image.height; ++row) {
    const std::uint8_t* in = BitmapRow(image, row);
    if (!rgb) {
      // Gray and CMYK rows go to zlib straight from the bitmap, without any padding at the end of
      // the row.
      if (!colour.Write(in, width * static_cast<std::size_t>(BytesPerPixel(image.model)))) return false;
      continue;
    }
    ArgbToStraightRgb(in, rgbaRow.data(), image.width, masked);
    if (masked) {
      // R G B A -> R G B packed in place, with the alphas set aside.
      for (std::size_t i = 0; i < width; ++i) {
        // Saved before later pixels are packed over it: pixel 0 has its alpha in byte 3, which is
        // where the red of pixel 1 goes. Writes stay at or behind the reads, so one buffer is
        // enough.
        alphaRow[i] = rgbaRow[4 * i + 3];
        std::copy_n(&rgbaRow[4 * i], 3, &rgbaRow[3 * i]);
      }
      if (!alpha->Write(alphaRow.data(), width)) return false;
    }
    if (!colour.Write(rgbaRow.data(), width * 3)) return false;
  }
  return colour.Finish() && (!alpha || alpha->Finish());
}

// A page length in points as a PDF real: four decimals, never the user's
// locale, no exponent. Nullopt for a length a reader could not take (not
// finite, or zero once written).
std::optional<std::string> PageLength(double points) {
  // 0.0001 is the smallest length that four decimals can show. The upper bound keeps the text to
  // 15 characters, well inside the buffer.
  if (!std::isfinite(points) || points < 0.0001 || points > 1e9) return std::nullopt;
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), points, std::chars_format::fixed, 4);
  if (result.ec != std::errc()) return std::nullopt;
  std::string number(text.data(), result.ptr);
  // Four decimals guarantee a point, so zeros of the whole part are not eaten: 600.0000 becomes
  // "600." and then "600", while 595.2000 becomes "595.2".
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number;
}

std::string Reference(int object) { return std::to_string(object) + " 0 R"; }

class PdfFile {
 public:
  explicit PdfFile(std::vector<std::uint8_t>& out) : out_(out) {
    out_.clear();
    // The comment of high bytes marks the file as binary for transfer tools.
    Append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  }

  void Object(int number, std::string_view body) {
    Begin(number);
    Append(body);
    Append("\nendobj\n");
  }

  void StreamObject(int number, std::string_view dictionary, const std::vector<std::uint8_t>& data) {
    StreamObject(number, dictionary, data.data(), data.size());
  }

  void StreamObject(int number, std::string_view dictionary, const std::uint8_t* data, std::size_t length) {
    Begin(number);
    Append("<< ");
    Append(dictionary);
    // /Length counts the data alone, not the newline put before "endstream".
    Append(" /Length " + std::to_string(length) + " >>\nstream\n");
    out_.insert(out_.end(), data, data + length);
    Append("\nendstream\nendobj\n");
  }

  // The cross-reference table (entries of exactly 20 bytes) and the trailer.
  bool Finish(int objectCount) {
    const std::size_t xref = out_.size();
    // The count includes entry 0, the head of the free list, so it is one more than the number of
    // objects. Objects 1 to `objectCount` must all have been written by now, or their entries
    // would hold offset 0.
    Append("xref\n0 " + std::to_string(objectCount + 1) + "\n0000000000 65535 f \n");
    for (int number = 1; number <= objectCount; ++number) {
      if (offsets_[number] > kLargestOffset) return false;
      // 20 characters and the terminating null. Object 1 starts after the 15 bytes of the file
      // header, so its entry reads "0000000015 00000 n", then a space and a newline as the
      // two-byte line ending.
      char entry[21];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets_[number]);
      Append(entry);
    }
    Append("trailer\n<< /Size " + std::to_string(objectCount + 1) + " /Root " + Reference(kCatalog) + " /Info " +
           Reference(kInfo) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return true;
  }

 private:
  void Begin(int number) {
    // Taken before the object's heading is appended, because the table must point at the number in
    // "1 0 obj".
    offsets_[number] = out_.size();
    Append(std::to_string(number) + " 0 obj\n");
  }
  void Append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

  std::vector<std::uint8_t>& out_;
  std::array<std::size_t, kObjectLimit> offsets_{};
};

// Shared by the page image and its soft mask, which have the same size, sample depth and filter
// and differ in colour space.
std::string ImageDictionary(const PageBitmap& image, std::string_view colorSpace) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
         std::to_string(image.height) + " /ColorSpace " + std::string(colorSpace) +
         " /BitsPerComponent 8 /Filter /FlateDecode";
}

bool WritePdf(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  const Resolution dpi = GivenResolution(properties).value_or(Resolution{72.0f, 72.0f});
  // Pixels over dots per inch, times 72: 2480 pixels at 300 dpi give 595.2 points.
  const auto pageWidth = PageLength(static_cast<double>(image.width) / dpi.x * kPointsPerInch);
  const auto pageHeight = PageLength(static_cast<double>(image.height) / dpi.y * kPointsPerInch);
  if (!pageWidth || !pageHeight) return false;
  const std::string& width = *pageWidth;
  const std::string& height = *pageHeight;
  ImageSamples samples;
  if (!CompressSamples(image, samples)) return false;
  const bool masked = !samples.alpha.empty();

  PdfFile pdf(out);
  pdf.Object(kCatalog, "<< /Type /Catalog /Pages " + Reference(kPages) + " >>");
  pdf.Object(kPages, "<< /Type /Pages /Kids [" + Reference(kPage) + "] /Count 1 >>");
  pdf.Object(kPage, "<< /Type /Page /Parent " + Reference(kPages) + " /MediaBox [0 0 " + width + " " + height +
                        "] /Resources << /XObject << /Im0 " + Reference(kImage) + " >> >> /Contents " +
                        Reference(kContents) + " >>");
  // PDF draws an image into a unit square, so the matrix stretches it to the page's width and
  // height. The same strings go into /MediaBox, so rounding cannot leave a gap at the edge.
  const std::string drawing = "q\n" + width + " 0 0 " + height + " 0 0 cm\n/Im0 Do\nQ\n";
  pdf.StreamObject(kContents, "", reinterpret_cast<const std::uint8_t*>(drawing.data()), drawing.size());
  std::string imageDictionary = ImageDictionary(image, samples.colorSpace);
  if (masked) imageDictionary += " /SMask " + Reference(kSoftMask);
  pdf.StreamObject(kImage, imageDictionary, samples.colour);
  pdf.Object(kInfo, "<< /Producer (Pictavel) >>");
  if (masked) pdf.StreamObject(kSoftMask, ImageDictionary(image, "/DeviceGray"), samples.alpha);
  // Objects are numbered without gaps, so the last number written is also the count: 7 with a
  // mask, 6 without.
  return pdf.Finish(masked ? kSoftMask : kInfo);
}

}  // namespace

bool EncodePDFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  try {
    return WritePdf(image, properties, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pictavel::platform
