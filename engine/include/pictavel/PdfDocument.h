// PDF documents and pages, over MuPDF. This layer is the only code that
// touches the renderer; everything above it speaks in PDF points and plain
// byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// A rectangle in PDF points, normalised so that width and height are >= 0.
struct BoxRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// The size of a page with no usable MediaBox, as readers draw it: US letter.
constexpr BoxRect kDefaultMediaBox{0.0, 0.0, 612.0, 792.0};

struct PageGeometry {
  BoxRect cropBox;   // empty when the page has no usable CropBox
  BoxRect mediaBox;  // kDefaultMediaBox when the page has no usable MediaBox
  int rotation = 0;  // /Rotate as stored (may be -90, 450, ...)
  double userUnit = 1.0;  // points per unit of the page's user space
};

// One page drawing's link to the outside: another thread may stop it, and
// the renderer's memory for it is limited (0: no limit).
class DrawControl {
 public:
  explicit DrawControl(std::size_t memoryLimitBytes = 0);
  ~DrawControl();
  DrawControl(const DrawControl&) = delete;
  DrawControl& operator=(const DrawControl&) = delete;

  // Any thread, any time: the drawing stops soon and fails.
  void Abort();
  bool AbortRequested() const;
  std::size_t MemoryLimit() const { return memoryLimit_; }

 private:
  friend class PdfDocument;
  struct Cookie;
  std::unique_ptr<Cookie> cookie_;
  std::size_t memoryLimit_;
};

class PdfDocument {
 public:
  // Opens a PDF file. Returns nullptr when the file cannot be read as a PDF,
  // including a damaged file that only "repairs" into zero pages.
  // `failure`, when given, receives why the file could not be opened.
  static std::unique_ptr<PdfDocument> CreateWithPath(const std::filesystem::path& path,
                                                     std::string* failure = nullptr);

  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool IsEncrypted() const;
  // The file was damaged and has been rebuilt while opening.
  bool WasRepaired() const;
  // True once the password (UTF-8) opens the document. A later wrong
  // password does not lock an unlocked document again.
  bool UnlockWithPassword(std::string_view utf8Password);
  // False while an encrypted document still needs its password; pages of a
  // locked document are not available.
  bool IsUnlocked() const;
  // The "copy / extract content" permission bit; true when not encrypted.
  bool AllowsCopying() const;

  int NumberOfPages() const;
  // Page numbers count from 1. nullopt when out of range, locked or unreadable.
  std::optional<PageGeometry> GetPage(int pageNumber) const;

  // Draws page `pageNumber` over the bitmap's current content. `box` is the
  // page area in points (crop box, else media box) and `rotation` the page
  // rotation; a point p of the page lands at scale * (p - box origin) after
  // turning the area upright, the top edge of the area on the first row.
  // Safe to call from several threads at once on one document.
  //
  // `content` may promise that every byte of the bitmap is 255 (opaque
  // white for RGB), which lets an RGB page be drawn without an alpha
  // channel, noticeably faster; the result is the same.
  enum class Content { Arbitrary, OpaqueWhite };
  //
  // A page that cannot be loaded or finished answers false, with the reason
  // in `failure` when given; so does a drawing stopped through `control`.
  bool DrawPage(int pageNumber, const BoxRect& box, int rotation, double scale, const PageBitmap& bitmap,
                Content content = Content::Arbitrary, DrawControl* control = nullptr,
                std::string* failure = nullptr) const;

  // A page read once and drawn a band of rows at a time, for pages whose
  // bitmap is too large to exist whole. Used by one thread at a time.
  class PreparedPage {
   public:
    ~PreparedPage();
    PreparedPage(const PreparedPage&) = delete;
    PreparedPage& operator=(const PreparedPage&) = delete;
    // Draws the rows [firstRow, firstRow + band.height) of the page, as
    // DrawPage would draw them into a bitmap of the whole page (but for the
    // odd anti-aliasing level where the renderer clips to the band).
    bool DrawBand(const PageBitmap& band, int firstRow, Content content = Content::Arbitrary,
                  DrawControl* control = nullptr, std::string* failure = nullptr) const;

   private:
    friend class PdfDocument;
    struct Impl;
    bool Draw(const PageBitmap& bitmap, int firstRow, bool bandOnly, Content content, DrawControl* control,
              std::string* failure) const;
    explicit PreparedPage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
  };
  // Null when the page cannot be read (or the document is locked), with the
  // reason in `failure` when given.
  std::unique_ptr<PreparedPage> PreparePage(int pageNumber, const BoxRect& box, int rotation, double scale,
                                            DrawControl* control = nullptr, std::string* failure = nullptr) const;

 private:
  struct Impl;
  explicit PdfDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pictavel::platform
