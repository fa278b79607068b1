/*
 * Writes a page as C source text: two size definitions and an array holding one bit per pixel. The
 * constructor writes the header, Rows() reduces each row to luma, then to bits, then to hex
 * values, and Finish() closes the array. Bands must come in order and add up to the page height.
 * Text collects in bytes_ and is flushed between rows.
 */
#include "formats/XbmEncoder.h"

#include <cstddef>
#include <memory>
#include <string>

#include "formats/io/BitmapRows.h"
#include "formats/io/ByteSink.h"
#include "formats/io/PageRows.h"
#include "formats/io/StreamedBytes.h"

namespace pictavel::platform {
namespace {

constexpr std::uint8_t kHalfLuma = 128;
constexpr int kValuesPerLine = 12;

// Text from the first row down; only the header depends on the page, and
// only on its size.
class XbmSink final : public RowSink {
 public:
  // A row is padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2, so 3 rows give 6 values.
  XbmSink(const PageShape& shape, ByteOutput& output)
      : shape_(shape), bytesPerRow_((static_cast<std::size_t>(shape.width) + 7) / 8),
        valueCount_(bytesPerRow_ * static_cast<std::size_t>(shape.height)), bytes_(output),
        luma_(static_cast<std::size_t>(shape.width)), bits_(bytesPerRow_) {
    ByteSink& sink = bytes_.Sink();
    sink.Text(("#define page_width " + std::to_string(shape.width) + "\n").c_str());
    sink.Text(("#define page_height " + std::to_string(shape.height) + "\n").c_str());
    sink.Text("static unsigned char page_bits[] = {");
  }

  bool Rows(const PageBitmap& band) override {
    if (band.width != shape_.width || next_ + band.height > shape_.height) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    ByteSink& sink = bytes_.Sink();
    for (int y = 0; y < band.height; ++y, ++next_) {
      LumaRow(band, y, luma_.data());
      // Dark pixels become ink: a luma of 127 gives 1, and 128 gives 0.
      for (std::uint8_t& value : luma_) value = value < kHalfLuma ? 1 : 0;
      PackInkBits(luma_.data(), band.width, BitOrder::LeastSignificantFirst, bits_.data());
      for (std::uint8_t value : bits_) {
        // The count runs on across rows, so line breaks ignore them: with 2 bytes per row, a new
        // line starts after every 6 rows.
        sink.Text(written_ % kValuesPerLine == 0 ? "\n   0x" : " 0x");
        sink.U8(static_cast<unsigned char>(kHex[value >> 4]));
        sink.U8(static_cast<unsigned char>(kHex[value & 15]));
        // Of 6 values, the first 5 get a comma; valueCount_ tells which is last, even across
        // bands.
        if (++written_ < valueCount_) sink.U8(',');
      }
      if (!bytes_.FlushWhenFull()) return false;
    }
    return true;
  }

  bool Finish() override {
    if (next_ != shape_.height) return false;
    bytes_.Sink().Text("};\n");
    return bytes_.Flush();
  }

 private:
  PageShape shape_;
  // Must stay declared before valueCount_ and bits_, whose initialisers read it.
  std::size_t bytesPerRow_;
  std::size_t valueCount_;
  StreamedBytes bytes_;
  std::vector<std::uint8_t> luma_;
  std::vector<std::uint8_t> bits_;
  std::size_t written_ = 0;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<RowSink> CreateXBitmapRowSink(const PageShape& shape, const ImageProperties&, ByteOutput& output) {
  return std::make_unique<XbmSink>(shape, output);
}

}  // namespace pictavel::platform
