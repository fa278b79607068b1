/*
 * Turns encoded images into plain structs of header values and sample bytes that a test can
 * compare field by field. JPEG and PNG come from memory and TIFF from a path, and a reader gives
 * nullopt when its input cannot be decoded. The PNG reader walks the chunks itself first, because
 * the colour type found there decides the layout it then asks libpng for. libjpeg reports errors
 * by jumping out of the call, so that decoding is kept in a function of its own.
 */
#include "support/CodecReaders.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace codec_readers {

using pictavel::platform::BytesPerPixel;
using pictavel::platform::ColorSpaceModel;

OwnedBitmap::OwnedBitmap(ColorSpaceModel model, int width, int height, const std::vector<std::uint8_t>& pixel,
                         std::size_t rowPadding) {
  // With 4 bytes per pixel, width 10 and padding 6, a row takes 46 bytes; at height 3 the storage
  // is 138 bytes.
  const std::size_t bytesPerRow = static_cast<std::size_t>(width) * BytesPerPixel(model) + rowPadding;
  bytes.assign(bytesPerRow * height, 0xA5);  // padding keeps a recognisable pattern
  // The bitmap borrows the vector's storage, so `bytes` must not be resized afterwards.
  bitmap = {bytes.data(), width, height, bytesPerRow, model};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) SetPixel(x, y, pixel);
  }
}

// Steps by bytesPerRow rather than width, so row padding is skipped. Coordinates are not checked;
// they must lie inside the bitmap.
std::uint8_t* OwnedBitmap::Pixel(int x, int y) {
  return bytes.data() + y * bitmap.bytesPerRow + static_cast<std::size_t>(x) * BytesPerPixel(bitmap.model);
}

// Copies exactly one pixel's worth, so `pixel` must hold at least BytesPerPixel(model) bytes;
// further ones are ignored.
void OwnedBitmap::SetPixel(int x, int y, const std::vector<std::uint8_t>& pixel) {
  std::memcpy(Pixel(x, y), pixel.data(), BytesPerPixel(bitmap.model));
}

namespace {

// `pub` has to stay the first member: libjpeg only knows a pointer to it, and JumpBack casts that
// pointer back to the whole struct.
struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the test process. The 1 makes setjmp return
// non-zero, which leads to the clean-up branch.
[[noreturn]] void JumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// No object with a destructor lives here: libjpeg errors longjmp back.
bool DecodeJpeg(const std::vector<std::uint8_t>& bytes, JpegReadBack& result) {
  // Zeroed so that jpeg_destroy_decompress finds nothing to release if creating the decoder is
  // what fails.
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  // Must follow jpeg_std_error, which fills in every handler and would overwrite this one.
  errors.pub.error_exit = JumpBack;
  // Set before the first libjpeg call that can fail. `result` may be partly filled on this path;
  // ReadJpeg throws it away.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  result.jpegColorSpace = cinfo.jpeg_color_space;
  result.sawJfif = cinfo.saw_JFIF_marker;
  result.sawAdobe = cinfo.saw_Adobe_marker;
  result.densityUnit = cinfo.density_unit;
  result.xDensity = cinfo.X_density;
  result.yDensity = cinfo.Y_density;
  // Slot 0 is null when the file defined no such table, and lumaQuantTable then stays all zero.
  // The values are copied because the table is freed with the decoder.
  if (cinfo.quant_tbl_ptrs[0] != nullptr) {
    for (int i = 0; i < 64; ++i) result.lumaQuantTable[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
  }
  // The output size and component count are only settled by this call, so the buffer is sized
  // after it.
  jpeg_start_decompress(&cinfo);
  result.width = static_cast<int>(cinfo.output_width);
  result.height = static_cast<int>(cinfo.output_height);
  result.components = cinfo.output_components;
  const std::size_t rowBytes = static_cast<std::size_t>(result.width) * result.components;
  result.samples.resize(rowBytes * result.height);
  // jpeg_read_scanlines advances output_scanline, which is both the loop counter and the row's
  // position in the buffer.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = result.samples.data() + cinfo.output_scanline * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Lets libjpeg fill in its own table for a quality without compressing anything. The colour space
// and component count must be set before jpeg_set_defaults, which relies on them; TRUE limits
// entries to the baseline range of 1 to 255.
std::array<unsigned, 64> LumaTableForQuality(int quality) {
  std::array<unsigned, 64> table{};
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  for (int i = 0; i < 64; ++i) table[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
  jpeg_destroy_compress(&cinfo);
  return table;
}

// Most significant byte first: 00 00 01 02 gives 258. Each byte is widened before its shift, so a
// high first byte cannot run into an int's sign bit.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Header facts straight from the chunks, independent of any libpng setting.
bool ReadPngChunks(const std::vector<std::uint8_t>& bytes, PngReadBack& result) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  std::size_t at = 8;
  bool sawHeader = false;
  // A chunk is 12 bytes plus its data: length, type and checksum of 4 each. The 13-byte IHDR
  // therefore moves `at` from 8 to 33.
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = BigEndian32(&bytes[at]);
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const std::uint8_t* data = &bytes[at + 8];
    // A chunk that claims more data than is left rejects the file before its fields are looked at.
    if (at + 12 + length > bytes.size()) return false;
    if (type == "IHDR") {
      result.width = static_cast<int>(BigEndian32(data));
      result.height = static_cast<int>(BigEndian32(data + 4));
      result.bitDepth = data[8];
      result.colorType = data[9];
      sawHeader = true;
    } else if (type == "pHYs") {
      result.hasPhys = true;
      result.physX = BigEndian32(data);
      result.physY = BigEndian32(data + 4);
      result.physUnit = data[8];
    }
    at += 12 + length;
  }
  return sawHeader;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// T must be exactly the type libtiff stores for the tag, since TIFFGetField is variadic and writes
// through the pointer unchecked: 16 bits for BITSPERSAMPLE, 32 for IMAGEWIDTH, float for
// resolutions.
template <typename T>
std::optional<T> Field(TIFF* tiff, ttag_t tag) {
  T value{};
  if (TIFFGetField(tiff, tag, &value) != 1) return std::nullopt;
  return value;
}

TiffPage ReadTiffDirectory(TIFF* tiff) {
  TiffPage page;
  page.width = Field<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH).value_or(0);
  page.height = Field<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH).value_or(0);
  page.bitsPerSample = Field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE).value_or(0);
  page.samplesPerPixel = Field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL).value_or(0);
  page.photometric = Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC).value_or(0);
  page.compression = Field<std::uint16_t>(tiff, TIFFTAG_COMPRESSION).value_or(0);
  page.planar = Field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG).value_or(0);
  page.orientation = Field<std::uint16_t>(tiff, TIFFTAG_ORIENTATION).value_or(0);
  // Kept optional because 0 is a valid value here and must differ from an absent tag.
  page.subfileType = Field<std::uint32_t>(tiff, TIFFTAG_SUBFILETYPE);
  std::uint16_t number = 0;
  std::uint16_t total = 0;
  // This tag yields two values in one call, which Field cannot receive.
  if (TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &total) == 1) page.pageNumber = {{number, total}};
  std::uint16_t extraCount = 0;
  // Points into memory owned by libtiff, so the entries are copied before the next directory is
  // read.
  const std::uint16_t* extra = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1)
    page.extraSamples.assign(extra, extra + extraCount);
  if (auto inkSet = Field<std::uint16_t>(tiff, TIFFTAG_INKSET)) page.inkSet = *inkSet;
  page.xResolution = Field<float>(tiff, TIFFTAG_XRESOLUTION);
  page.yResolution = Field<float>(tiff, TIFFTAG_YRESOLUTION);
  page.resolutionUnit = Field<std::uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT).value_or(0);
  page.rowsPerStrip = Field<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP).value_or(0);
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  page.samples.resize(static_cast<std::size_t>(rowBytes) * page.height);
  for (std::uint32_t r = 0; r < page.height; ++r) {
    // A failed row empties the samples but keeps the tags, so an undecodable page shows as one
    // with no samples.
    if (TIFFReadScanline(tiff, page.samples.data() + r * rowBytes, r, 0) != 1) {
      page.samples.clear();
      break;
    }
  }
  return page;
}

}  // namespace

std::optional<JpegReadBack> ReadJpeg(const std::vector<std::uint8_t>& bytes) {
  JpegReadBack result;
  if (bytes.empty() || !DecodeJpeg(bytes, result)) return std::nullopt;
  return result;
}

// Tries the qualities upwards and returns the first exact match. A table of all ones, for
// instance, is found at 100.
int JpegQualityOf(const std::array<unsigned, 64>& lumaQuantTable) {
  for (int quality = 1; quality <= 100; ++quality) {
    if (LumaTableForQuality(quality) == lumaQuantTable) return quality;
  }
  return 0;
}

std::optional<PngReadBack> ReadPng(const std::vector<std::uint8_t>& bytes) {
  PngReadBack result;
  if (!ReadPngChunks(bytes, result)) return std::nullopt;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
  // Ask for the stored layout so nothing is converted on the way.
  switch (result.colorType) {
    case PNG_COLOR_TYPE_GRAY:
      image.format = PNG_FORMAT_GRAY;
      result.channels = 1;
      break;
    case PNG_COLOR_TYPE_RGB:
      image.format = PNG_FORMAT_RGB;
      result.channels = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      image.format = PNG_FORMAT_RGBA;
      result.channels = 4;
      break;
    default:
      // png_image_finish_read would release the reader's state, but this path never reaches it.
      png_image_free(&image);
      return std::nullopt;
  }
  // The size depends on the format chosen above as well as on the width and height libpng read.
  result.samples.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, result.samples.data(), 0, nullptr) == 0) return std::nullopt;
  return result;
}

std::optional<std::vector<TiffPage>> ReadTiff(const std::filesystem::path& path) {
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
  if (!tiff) return std::nullopt;
  std::vector<TiffPage> pages;
  // TIFFOpen has already loaded the first directory, so it is read before moving on.
  do {
    pages.push_back(ReadTiffDirectory(tiff.get()));
  } while (TIFFReadDirectory(tiff.get()) == 1);
  return pages;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string output;
  char chunk[256];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, count);
  // release() hands the pipe over so that it is closed once, here, where the exit status can be
  // seen. A non-zero status discards the output already collected.
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return output;
}

}  // namespace codec_readers
