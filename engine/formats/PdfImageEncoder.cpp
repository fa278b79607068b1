/*
 * Writes a one-page PDF whose page is filled by a single Flate-compressed image. There are two
 * ways in: one takes a whole bitmap, compresses it first and can add a soft mask for its alpha;
 * the other takes opaque or non-RGB rows band by band and compresses them straight into an image
 * stream left open. Both put out the same page objects through one writer, which notes where each
 * object starts, since the cross-reference table at the end is built from those offsets.
 */
#include "formats/PdfImageEncoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

#include "formats/io/BitmapRows.h"
#include "formats/EncoderProperties.h"
#include "formats/io/RowSink.h"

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
  // A failed deflateInit leaves `ready_` false; every later Write or Finish then returns false,
  // and the destructor has nothing to release.
  explicit Deflater(std::vector<std::uint8_t>& out) : out_(out) {
    out_.clear();
    ready_ = deflateInit(&stream_, kDeflateLevel) == Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  // zlib's internal state points back at its z_stream, so the object must stay where it was
  // initialised.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool Write(const std::uint8_t* data, std::size_t length) { return Run(data, length, Z_NO_FLUSH); }

  // The vector is grown ahead of need, so it is cut back to the bytes really produced. `used_`
  // keeps its value, which lets HandOn still pass on the tail after this call.
  bool Finish() {
    if (!Run(nullptr, 0, Z_FINISH)) return false;
    out_.resize(used_);
    return true;
  }

  // Moves what is compressed so far to `output`; the stream goes on.
  bool HandOn(ByteOutput& output) {
    const bool ok = output.Append(out_.data(), used_);
    // The buffer keeps its size and is written again from the start. zlib has its own copy of the
    // history it refers back to, so bytes already handed on are not needed again.
    used_ = 0;
    return ok;
  }

 private:
  bool Run(const std::uint8_t* data, std::size_t length, int flush) {
    // zlib counts input in an unsigned int, so a longer length would be cut short by the cast
    // below.
    if (!ready_ || length > UINT_MAX) return false;
    stream_.next_in = const_cast<Bytef*>(data);  // zlib only reads the input
    stream_.avail_in = static_cast<uInt>(length);
    for (;;) {
      // Grows by half but at least 64 KiB: 0, 65536, 131072, 196608, 294912 bytes and so on. The
      // output pointer is set afresh below because resizing may move the buffer.
      if (used_ == out_.size()) out_.resize(out_.size() + std::max<std::size_t>(1 << 16, out_.size() / 2));
      stream_.next_out = out_.data() + used_;
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.size() - used_, UINT_MAX));
      const int result = deflate(&stream_, flush);
      used_ = static_cast<std::size_t>(stream_.next_out - out_.data());
      if (result == Z_STREAM_END) return true;
      // Z_BUF_ERROR only says that no progress was possible, for example with an empty input; the
      // stream is still usable.
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      // Without a flush the work ends once the input is taken, even if zlib still holds output
      // back. Z_FINISH instead goes round until Z_STREAM_END.
      if (flush == Z_NO_FLUSH && stream_.avail_in == 0) return true;
    }
  }

  std::vector<std::uint8_t>& out_;
  z_stream stream_{};
  std::size_t used_ = 0;
  bool ready_ = false;
};

std::string_view ColorSpaceName(ColorSpaceModel model) {
  return model == ColorSpaceModel::Gray ? "/DeviceGray" : model == ColorSpaceModel::CMYK ? "/DeviceCMYK" : "/DeviceRGB";
}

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
  samples.colorSpace = ColorSpaceName(image.model);
  const std::size_t width = static_cast<std::size_t>(image.width);
  // Four bytes to a pixel, so the row can hold RGBA for a masked page; an unmasked one fills only
  // the first three quarters.
  std::vector<std::uint8_t> rgbaRow(rgb ? width * 4 : 0);
  std::vector<std::uint8_t> alphaRow(masked ? width : 0);
  Deflater colour(samples.colour);
  std::optional<Deflater> alpha;
  if (masked) alpha.emplace(samples.alpha);
  for (int row = 0; row < image.height; ++row) {
    const std::uint8_t* in = BitmapRow(image, row);
    if (!rgb || image.packedRgb) {
      if (!colour.Write(in, width * static_cast<std::size_t>(BytesPerPixel(image)))) return false;
      continue;
    }
    ArgbToStraightRgb(in, rgbaRow.data(), image.width, masked);
    if (masked) {
      // R G B A -> R G B packed in place, with the alphas set aside.
      for (std::size_t i = 0; i < width; ++i) {
        // The alpha must be saved before the colour moves: pixel 1 is copied from bytes 4..6 to
        // 3..5, over the alpha of pixel 0. Going forward, a write never reaches a pixel not yet
        // read.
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
  // 0.0001 is the smallest length that four decimals can show. The upper limit keeps the text far
  // below the 32 characters of the buffer.
  if (!std::isfinite(points) || points < 0.0001 || points > 1e9) return std::nullopt;
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), points, std::chars_format::fixed, 4);
  if (result.ec != std::errc()) return std::nullopt;
  std::string number(text.data(), result.ptr);
  // 0.2400 becomes 0.24, and 120.0000 becomes "120." and then 120. The search stops at the point,
  // so zeros before it survive.
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number;
}

std::string Reference(int object) { return std::to_string(object) + " 0 R"; }

// Numbers and places the objects of one file. A failed write is only remembered, so callers can
// write on without checks and learn of it from Finish.
class PdfFile {
 public:
  explicit PdfFile(ByteOutput& out) : out_(out) {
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
    // The length covers the data alone; the line break before "endstream" is not counted.
    Append(" /Length " + std::to_string(length) + " >>\nstream\n");
    Append(data, length);
    Append("\nendstream\nendobj\n");
  }

  // A stream whose data follows through Append(); its length is filled in
  // by EndStream(), in a field wide enough for any length.
  void BeginStream(int number, std::string_view dictionary) {
    Begin(number);
    Append("<< ");
    Append(dictionary);
    Append(" /Length ");
    lengthAt_ = out_.Size();
    // Zeros hold the place until the length is known. Leading zeros are valid in a PDF integer, so
    // 1234 bytes end up as 000000001234 and nothing after the field has to move.
    Append(std::string(kLengthDigits, '0'));
    Append(" >>\nstream\n");
    streamStart_ = out_.Size();
  }
  void EndStream() {
    char digits[kLengthDigits + 1];
    std::snprintf(digits, sizeof digits, "%0*llu", static_cast<int>(kLengthDigits),
                  static_cast<unsigned long long>(out_.Size() - streamStart_));
    // Overwrites the placeholder digits only, without the terminating null. The output must
    // therefore still allow changes to bytes written before the stream.
    if (!out_.WriteAt(lengthAt_, reinterpret_cast<const std::uint8_t*>(digits), kLengthDigits)) failed_ = true;
    Append("\nendstream\nendobj\n");
  }

  void Append(std::string_view text) { Append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
  void Append(const std::uint8_t* data, std::size_t length) {
    if (!out_.Append(data, length)) failed_ = true;
  }

  // The cross-reference table (entries of exactly 20 bytes) and the trailer.
  bool Finish(int objectCount) {
    // Taken before the table is written, because startxref must give the offset of the word
    // "xref".
    const std::uint64_t xref = out_.Size();
    // Entry 0 is the head of the free list that the format demands, hence one entry more than
    // there are objects.
    Append("xref\n0 " + std::to_string(objectCount + 1) + "\n0000000000 65535 f \n");
    // Objects 1 to `objectCount` must all have been written by now, as the table takes their
    // offsets from Begin.
    for (int number = 1; number <= objectCount; ++number) {
      if (offsets_[number] > kLargestOffset) return false;
      // Ten digits, a space, five digits, a space, "n", a space and a line feed make 20
      // characters, plus the null.
      char entry[21];
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[number]));
      Append(entry);
    }
    Append("trailer\n<< /Size " + std::to_string(objectCount + 1) + " /Root " + Reference(kCatalog) + " /Info " +
           Reference(kInfo) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return !failed_;
  }

 private:
  static constexpr std::size_t kLengthDigits = 12;

  void Begin(int number) {
    // Noted before the object's first byte goes out; the table must point at the object number
    // itself.
    offsets_[number] = out_.Size();
    Append(std::to_string(number) + " 0 obj\n");
  }

  ByteOutput& out_;
  // Indexed by object number; slot 0 stays unused.
  std::array<std::uint64_t, kObjectLimit> offsets_{};
  std::uint64_t lengthAt_ = 0;
  std::uint64_t streamStart_ = 0;
  bool failed_ = false;
};

std::string ImageDictionary(int width, int height, std::string_view colorSpace) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
         std::to_string(height) + " /ColorSpace " + std::string(colorSpace) +
         " /BitsPerComponent 8 /Filter /FlateDecode";
}

struct PageSize {
  std::string width;
  std::string height;
};

std::optional<PageSize> PageSizeOf(int width, int height, const ImageProperties& properties) {
  const Resolution dpi = GivenResolution(properties).value_or(Resolution{72.0f, 72.0f});
  // Pixels over dots per inch, times 72: 2550 pixels at 300 dpi give 612 points. Without a given
  // resolution one pixel is one point.
  const auto pageWidth = PageLength(static_cast<double>(width) / dpi.x * kPointsPerInch);
  const auto pageHeight = PageLength(static_cast<double>(height) / dpi.y * kPointsPerInch);
  if (!pageWidth || !pageHeight) return std::nullopt;
  return PageSize{*pageWidth, *pageHeight};
}

// Everything before the image: catalog, page tree, page and its contents.
void WritePageObjects(PdfFile& pdf, const PageSize& size) {
  pdf.Object(kCatalog, "<< /Type /Catalog /Pages " + Reference(kPages) + " >>");
  pdf.Object(kPages, "<< /Type /Pages /Kids [" + Reference(kPage) + "] /Count 1 >>");
  pdf.Object(kPage, "<< /Type /Page /Parent " + Reference(kPages) + " /MediaBox [0 0 " + size.width + " " +
                        size.height + "] /Resources << /XObject << /Im0 " + Reference(kImage) + " >> >> /Contents " +
                        Reference(kContents) + " >>");
  // An image is drawn into the unit square, so the matrix stretches it to the page size; q and Q
  // keep that change local.
  const std::string drawing = "q\n" + size.width + " 0 0 " + size.height + " 0 0 cm\n/Im0 Do\nQ\n";
  pdf.StreamObject(kContents, "", reinterpret_cast<const std::uint8_t*>(drawing.data()), drawing.size());
}

const char kProducer[] = "<< /Producer (Pictavel) >>";

bool WritePdf(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  // Checked before the costly compression, so a page length that cannot be written fails early.
  const auto size = PageSizeOf(image.width, image.height, properties);
  if (!size) return false;
  ImageSamples samples;
  if (!CompressSamples(image, samples)) return false;
  // Even the shortest zlib stream has a header, so an empty vector can only mean that no mask was
  // made.
  const bool masked = !samples.alpha.empty();

  VectorOutput output(out);
  PdfFile pdf(output);
  WritePageObjects(pdf, *size);
  std::string imageDictionary = ImageDictionary(image.width, image.height, samples.colorSpace);
  if (masked) imageDictionary += " /SMask " + Reference(kSoftMask);
  pdf.StreamObject(kImage, imageDictionary, samples.colour);
  pdf.Object(kInfo, kProducer);
  if (masked) pdf.StreamObject(kSoftMask, ImageDictionary(image.width, image.height, "/DeviceGray"), samples.alpha);
  // Objects are numbered without gaps, so the last number is also the count: 7 with a soft mask, 6
  // without.
  return pdf.Finish(masked ? kSoftMask : kInfo);
}

// A page known to be opaque, its rows compressed into the image stream as
// they come. (A page that may not be opaque needs its soft mask, a second
// stream, so it is written whole.)
class PdfSink final : public RowSink {
 public:
  // Constructing `pdf_` already writes the file header to the output. `deflater_` clears and keeps
  // a reference to `compressed_`, so that vector has to be declared before it.
  PdfSink(const PageShape& shape, ByteOutput& output)
      : shape_(shape), output_(output), pdf_(output), deflater_(compressed_),
        row_(shape.model == ColorSpaceModel::RGB ? static_cast<std::size_t>(shape.width) * 3 : 0) {}

  // Leaves the image stream open: until Finish closes it, whatever reaches the output counts as
  // image data.
  bool Start(const PageSize& size) {
    WritePageObjects(pdf_, size);
    pdf_.BeginStream(kImage, ImageDictionary(shape_.width, shape_.height, ColorSpaceName(shape_.model)));
    return true;
  }

  bool Rows(const PageBitmap& band) override {
    // Bands must have the full page width and together may not exceed its height; `next_` counts
    // the rows taken so far.
    if (band.width != shape_.width || next_ + band.height > shape_.height) return false;
    const std::size_t width = static_cast<std::size_t>(band.width);
    for (int y = 0; y < band.height; ++y, ++next_) {
      const std::uint8_t* in = BitmapRow(band, y);
      bool ok = true;
      if (shape_.model == ColorSpaceModel::RGB && !band.packedRgb) {
        ArgbToStraightRgb(in, row_.data(), band.width, false);
        ok = deflater_.Write(row_.data(), width * 3);
      } else {
        ok = deflater_.Write(in, width * static_cast<std::size_t>(BytesPerPixel(band)));
      }
      if (!ok) return false;
    }
    // Goes straight to the output, past `pdf_`, which is fine because EndStream measures the
    // stream by the output's size. Emptying the buffer after each band keeps memory from growing
    // with the page.
    return deflater_.HandOn(output_);
  }

  bool Finish() override {
    // The order matters: finishing the deflater releases the bytes zlib still held, they must
    // reach the output next, and only then can EndStream measure the length. A page with rows
    // missing is refused.
    if (next_ != shape_.height || !deflater_.Finish() || !deflater_.HandOn(output_)) return false;
    pdf_.EndStream();
    pdf_.Object(kInfo, kProducer);
    return pdf_.Finish(kInfo);
  }

 private:
  PageShape shape_;
  ByteOutput& output_;
  PdfFile pdf_;
  std::vector<std::uint8_t> compressed_;
  Deflater deflater_;
  std::vector<std::uint8_t> row_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<RowSink> CreatePDFRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output) {
  if (shape.model == ColorSpaceModel::RGB && !shape.knownOpaque) return nullptr;
  // Worked out before the sink exists, so a refused page size leaves the output untouched.
  const auto size = PageSizeOf(shape.width, shape.height, properties);
  if (!size) return nullptr;
  auto sink = std::make_unique<PdfSink>(shape, output);
  if (!sink->Start(*size)) return nullptr;
  return sink;
}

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
