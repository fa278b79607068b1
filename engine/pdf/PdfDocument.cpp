#include "pictavel/PdfDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "pdf/LargeBlocks.h"
#include "pdf/MupdfContext.h"
#include "pdf/PixelOrder.h"
#include "pdf/RendererFailure.h"

extern "C" {
#include <mupdf/pdf.h>
}

// MuPDF reports errors by longjmp. Every fz_try block below touches only
// plain C values, so no C++ destructor is ever skipped; results leave the
// block through volatile locals.

namespace pictavel::platform {

namespace {

BoxRect ToBox(fz_rect r) {
  const double w = static_cast<double>(r.x1) - r.x0;
  const double h = static_cast<double>(r.y1) - r.y0;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return {};
  return {r.x0, r.y0, w, h};
}

bool IsEmpty(const BoxRect& b) { return !(b.width > 0 && b.height > 0); }

BoxRect Intersect(const BoxRect& a, const BoxRect& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.width, b.x + b.width);
  const double y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Rotation as a multiple of 90 in 0..270, truncating like the size rules do.
int NormalisedRotation(int rotation) {
  int r = (rotation / 90) * 90 % 360;
  return r < 0 ? r + 360 : r;
}

// A 2-D affine transform in double precision: x' = a x + c y + e,
// y' = b x + d y + f (MuPDF's convention).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine From(const fz_matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

  // First this, then `next`.
  Affine Then(const Affine& n) const {
    return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c,
            c * n.b + d * n.d, e * n.a + f * n.c + n.e, e * n.b + f * n.d + n.f};
  }

  Affine Inverse() const {
    const double det = a * d - b * c;
    if (det == 0) return {};
    return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
  }

  fz_matrix ToFz() const {
    return {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
            static_cast<float>(d), static_cast<float>(e), static_cast<float>(f)};
  }
};

// Maps PDF user space to bitmap pixels: the box turned upright by the page
// rotation (clockwise, as readers show it), its top-left corner at pixel
// (0, 0), y growing downwards.
Affine UserSpaceToPixels(const BoxRect& box, int rotation, double scale) {
  const double x0 = box.x, y0 = box.y, x1 = box.x + box.width, y1 = box.y + box.height;
  Affine upright;
  switch (NormalisedRotation(rotation)) {
    case 90: upright = {0, 1, 1, 0, -y0, -x0}; break;    // u = y - y0, v = x - x0
    case 180: upright = {-1, 0, 0, 1, x1, -y0}; break;   // u = x1 - x, v = y - y0
    case 270: upright = {0, -1, -1, 0, y1, x1}; break;   // u = y1 - y, v = x1 - x
    default: upright = {1, 0, 0, -1, -x0, y1}; break;    // u = x - x0, v = y1 - y
  }
  return upright.Then({scale, 0, 0, scale, 0, 0});
}

void SetFailure(std::string* failure, std::string text) {
  if (failure) *failure = std::move(text);
}

// Why a path cannot be read as a file at all, before the renderer sees it;
// empty when it can.
std::string UnreadableReason(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return errno == ENOENT ? "no such file" : std::string("cannot read the file (") + std::strerror(errno) + ")";
  }
  if (S_ISDIR(info.st_mode)) return "a folder, not a PDF document";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot read the file (") + std::strerror(errno) + ")";
  ::close(fd);
  if (info.st_size == 0) return "an empty file, not a PDF document";
  return {};
}

std::string MegabytesText(std::size_t bytes) {
  const std::size_t mb = bytes >> 20;
  if (mb >= 1024 && mb % 1024 == 0) return std::to_string(mb / 1024) + " GB";
  return std::to_string(mb) + " MB";
}

}  // namespace

struct DrawControl::Cookie {
  fz_cookie cookie{};
};

DrawControl::DrawControl(std::size_t memoryLimitBytes)
    : cookie_(std::make_unique<Cookie>()), memoryLimit_(memoryLimitBytes) {}
DrawControl::~DrawControl() = default;

// The renderer reads the flag without synchronisation; an atomic store is
// the most that can be done from this side.
void DrawControl::Abort() { __atomic_store_n(&cookie_->cookie.abort, 1, __ATOMIC_RELAXED); }

bool DrawControl::AbortRequested() const { return __atomic_load_n(&cookie_->cookie.abort, __ATOMIC_RELAXED) != 0; }

struct PdfDocument::Impl {
  pdf_document* doc = nullptr;
  // Loading pages and building display lists share document state that
  // MuPDF does not lock; drawing a finished display list needs no lock.
  mutable std::mutex mutex;
  bool encrypted = false;
  bool repaired = false;
  bool unlocked = false;
  std::string goodPassword;

  Impl() { OpenDocuments().fetch_add(1); }
  ~Impl() {
    if (doc) {
      fz_context* ctx = ThreadContext();
      pdf_drop_document(ctx, doc);
      ReleaseCachedImagesOfClosedDocuments(ctx);
    }
    // The renderer's large blocks are kept from page to page; with no
    // document left open (a watched folder waiting) they wait for nothing.
    if (OpenDocuments().fetch_sub(1) == 1) large_blocks::ReleaseKept();
  }

  static std::atomic<int>& OpenDocuments() {
    static std::atomic<int> count{0};
    return count;
  }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::CreateWithPath(const std::filesystem::path& path, std::string* failure) {
  fz_context* ctx = ThreadContext();
  const std::string file = path.string();
  if (std::string reason = UnreadableReason(file); !reason.empty()) {
    SetFailure(failure, std::move(reason));
    return nullptr;
  }
  pdf_document* volatile doc = nullptr;
  volatile int pages = -1;
  volatile int repaired = 0;
  volatile int encrypted = 0;
  fz_try(ctx) {
    doc = pdf_open_document(ctx, file.c_str());
    encrypted = doc->crypt != nullptr;
    pages = pdf_count_pages(ctx, doc);
    repaired = pdf_was_repaired(ctx, doc);
  }
  fz_catch(ctx) {
    if (doc) pdf_drop_document(ctx, doc);
    SetFailure(failure, "not a PDF document, or damaged beyond repair");
    return nullptr;
  }
  // A damaged file that only "repairs" into an empty page tree is not a
  // document with no pages; it is a file we could not read.
  if (pages < 0 || (pages == 0 && repaired)) {
    pdf_drop_document(ctx, doc);
    SetFailure(failure, "damaged beyond repair: no page could be found");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->doc = doc;
  impl->encrypted = encrypted;
  impl->repaired = repaired;
  impl->unlocked = !encrypted;
  return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

bool PdfDocument::IsEncrypted() const { return impl_->encrypted; }

bool PdfDocument::WasRepaired() const { return impl_->repaired; }

bool PdfDocument::IsUnlocked() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->unlocked;
}

bool PdfDocument::UnlockWithPassword(std::string_view utf8Password) {
  if (!impl_->encrypted) return true;
  std::lock_guard lock(impl_->mutex);
  fz_context* ctx = ThreadContext();
  const std::string password(utf8Password);
  volatile int ok = 0;
  fz_try(ctx) { ok = pdf_authenticate_password(ctx, impl_->doc, password.c_str()); }
  fz_catch(ctx) { ok = 0; }
  if (ok) {
    impl_->unlocked = true;
    impl_->goodPassword = password;
    return true;
  }
  // A failed attempt makes MuPDF forget an earlier good password; restore it
  // so an unlocked document never turns back into one that draws garbage.
  if (impl_->unlocked) {
    fz_try(ctx) { pdf_authenticate_password(ctx, impl_->doc, impl_->goodPassword.c_str()); }
    fz_catch(ctx) {}
  }
  return false;
}

bool PdfDocument::AllowsCopying() const {
  if (!impl_->encrypted) return true;
  std::lock_guard lock(impl_->mutex);
  fz_context* ctx = ThreadContext();
  volatile int allowed = 0;
  fz_try(ctx) { allowed = pdf_has_permission(ctx, impl_->doc, FZ_PERMISSION_COPY); }
  fz_catch(ctx) { allowed = 0; }
  return allowed != 0;
}

int PdfDocument::NumberOfPages() const {
  std::lock_guard lock(impl_->mutex);
  fz_context* ctx = ThreadContext();
  volatile int pages = 0;
  fz_try(ctx) { pages = pdf_count_pages(ctx, impl_->doc); }
  fz_catch(ctx) { pages = 0; }
  return pages;
}

std::optional<PageGeometry> PdfDocument::GetPage(int pageNumber) const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->unlocked || pageNumber < 1) return std::nullopt;
  fz_context* ctx = ThreadContext();
  volatile int ok = 0;
  fz_rect crop{}, media{};
  volatile int rotation = 0;
  volatile float userUnit = 1.0f;
  fz_try(ctx) {
    if (pageNumber <= pdf_count_pages(ctx, impl_->doc)) {
      pdf_obj* page = pdf_lookup_page_obj(ctx, impl_->doc, pageNumber - 1);
      crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)));
      media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
      rotation = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
      userUnit = pdf_to_real(ctx, pdf_dict_get(ctx, page, PDF_NAME(UserUnit)));
      ok = 1;
    }
  }
  fz_catch(ctx) { ok = 0; }
  if (!ok) return std::nullopt;
  PageGeometry geometry;
  geometry.mediaBox = ToBox(media);
  // A page without a usable MediaBox is drawn on the renderer's default page,
  // as other readers draw it, rather than dropped.
  if (IsEmpty(geometry.mediaBox)) geometry.mediaBox = kDefaultMediaBox;
  geometry.cropBox = ToBox(crop);
  // The visible area never reaches beyond the media box.
  if (!IsEmpty(geometry.cropBox) && !IsEmpty(geometry.mediaBox)) {
    geometry.cropBox = Intersect(geometry.cropBox, geometry.mediaBox);
  }
  geometry.rotation = rotation;
  // The renderer sizes the page by its UserUnit; so do we. Values it would
  // not take leave the page at one point per unit.
  const double unit = userUnit;
  geometry.userUnit = std::isfinite(unit) && unit > 0 ? unit : 1.0;
  return geometry;
}

namespace {

bool IsDrawableBitmap(const PageBitmap& bitmap) {
  if (!bitmap.data || bitmap.width <= 0 || bitmap.height <= 0) return false;
  const int bpp = BytesPerPixel(bitmap);
  return bitmap.bytesPerRow <= static_cast<std::size_t>(INT_MAX) &&
         bitmap.bytesPerRow >= static_cast<std::size_t>(bitmap.width) * bpp;
}

// Why the renderer stopped, when it was our doing rather than the page's.
std::string StoppedReason(const RendererMemoryScope& memory, const DrawControl* control) {
  if (memory.OverBudget()) return "drawing the page needs more than " + MegabytesText(control->MemoryLimit()) + " of memory";
  if (memory.OutOfMemory()) return "out of memory while drawing the page";
  if (control && control->AbortRequested()) return "stopped";
  return {};
}

// The page's failure in plain words, from the error the renderer just threw.
std::string CaughtFailure(fz_context* ctx, RendererStage stage) {
  return PlainPageFailure(fz_caught_message(ctx), fz_caught(ctx) == FZ_ERROR_MEMORY, stage);
}

struct PixelRows {
  fz_colorspace* colorspace;
  int width;
  int height;
  int alpha;
  int stride;
  std::uint8_t* data;
  int firstRow;  // where the rows lie on the whole page
};

// Runs the display list into the rows, nothing but plain values around the
// renderer's longjmp. The renderer's message on failure.
bool RunIntoPixels(fz_context* ctx, fz_display_list* list, bool overprint, const fz_matrix& ctm,
                   const fz_rect& scissor, const PixelRows& rows, fz_cookie* cookie, std::string* failure) {
  volatile int ok = 0;
  fz_separations* volatile seps = nullptr;
  fz_pixmap* volatile pixmap = nullptr;
  fz_device* volatile device = nullptr;
  fz_try(ctx) {
    // Overprint simulation needs a separations object, even an empty one.
    if (overprint) seps = fz_new_separations(ctx, 0);
    pixmap = fz_new_pixmap_with_data(ctx, rows.colorspace, rows.width, rows.height, seps, rows.alpha, rows.stride,
                                     rows.data);
    pixmap->y = rows.firstRow;
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    fz_run_display_list(ctx, list, device, ctm, scissor, cookie);
    fz_close_device(ctx, device);
    ok = 1;
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_separations(ctx, seps);
  }
  fz_catch(ctx) {
    ok = 0;
    SetFailure(failure, CaughtFailure(ctx, RendererStage::DrawingPage));
  }
  return ok != 0;
}

}  // namespace

struct PdfDocument::PreparedPage::Impl {
  fz_display_list* list = nullptr;
  bool overprint = false;
  fz_matrix ctm = fz_identity;

  ~Impl() { fz_drop_display_list(ThreadContext(), list); }
};

PdfDocument::PreparedPage::PreparedPage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::PreparedPage::~PreparedPage() = default;

std::unique_ptr<PdfDocument::PreparedPage> PdfDocument::PreparePage(int pageNumber, const BoxRect& box, int rotation,
                                                                    double scale, DrawControl* control,
                                                                    std::string* failure) const {
  fz_context* ctx = ThreadContext();
  fz_cookie* cookie = control ? &control->cookie_->cookie : nullptr;
  RendererMemoryScope memory(control ? control->MemoryLimit() : 0, cookie ? &cookie->abort : nullptr);

  fz_display_list* volatile list = nullptr;
  volatile int overprint = 0;
  fz_matrix pageCtm = fz_identity;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->unlocked) {
      SetFailure(failure, "the document is locked");
      return nullptr;
    }
    pdf_page* volatile page = nullptr;
    fz_device* volatile recorder = nullptr;
    volatile int loaded = 0;
    fz_try(ctx) {
      page = pdf_load_page(ctx, impl_->doc, pageNumber - 1);
      loaded = 1;
      pdf_page_transform(ctx, page, nullptr, &pageCtm);
      overprint = fz_page_uses_overprint(ctx, &page->super);
      // Recorded through a device of our own so the cookie can stop a page
      // whose content never ends.
      list = fz_new_display_list(ctx, fz_bound_page(ctx, &page->super));
      recorder = fz_new_list_device(ctx, list);
      fz_run_page(ctx, &page->super, recorder, fz_identity, cookie);
      fz_close_device(ctx, recorder);
    }
    fz_always(ctx) {
      fz_drop_device(ctx, recorder);
      fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(ctx) {
      fz_drop_display_list(ctx, list);
      std::string reason = StoppedReason(memory, control);
      if (reason.empty()) {
        reason = CaughtFailure(ctx, loaded ? RendererStage::DrawingPage : RendererStage::LoadingPage);
      }
      SetFailure(failure, std::move(reason));
      return nullptr;
    }
  }
  auto prepared = std::make_unique<PreparedPage::Impl>();
  prepared->list = list;
  if (std::string reason = StoppedReason(memory, control); !reason.empty()) {
    SetFailure(failure, std::move(reason));
    return nullptr;
  }
  prepared->overprint = overprint != 0;
  // The display list holds the page in MuPDF's page space; map that space to
  // pixels through user space, composing in double precision.
  prepared->ctm = Affine::From(pageCtm).Inverse().Then(UserSpaceToPixels(box, rotation, scale)).ToFz();
  return std::unique_ptr<PreparedPage>(new PreparedPage(std::move(prepared)));
}

bool PdfDocument::PreparedPage::DrawBand(const PageBitmap& band, int firstRow, Content content, DrawControl* control,
                                         std::string* failure) const {
  if (!IsDrawableBitmap(band) || firstRow < 0) {
    SetFailure(failure, "no bitmap to draw into");
    return false;
  }
  return Draw(band, firstRow, true, content, control, failure);
}

bool PdfDocument::PreparedPage::Draw(const PageBitmap& bitmap, int firstRow, bool bandOnly, Content content,
                                     DrawControl* control, std::string* failure) const {
  fz_context* ctx = ThreadContext();
  fz_cookie* cookie = control ? &control->cookie_->cookie : nullptr;
  RendererMemoryScope memory(control ? control->MemoryLimit() : 0, cookie ? &cookie->abort : nullptr);

  const int bpp = BytesPerPixel(bitmap);
  if (bitmap.packedRgb && content != Content::OpaqueWhite) {
    SetFailure(failure, "a bitmap without alpha can only take a page drawn over white");
    return false;
  }
  fz_colorspace* colorspace = nullptr;
  int alpha = 0;
  switch (bitmap.model) {
    case ColorSpaceModel::Gray: colorspace = fz_device_gray(ctx); break;
    case ColorSpaceModel::CMYK: colorspace = fz_device_cmyk(ctx); break;
    case ColorSpaceModel::RGB: colorspace = fz_device_rgb(ctx); alpha = bitmap.packedRgb ? 0 : 1; break;
  }
  const std::size_t pixelCount = static_cast<std::size_t>(bitmap.width) * bitmap.height;
  const bool tight = bitmap.bytesPerRow == static_cast<std::size_t>(bitmap.width) * bpp;
  // On an opaque white RGB bitmap the page is drawn as packed R G B into the
  // front of the buffer (still all 255) and spread out to A R G B after.
  const bool packThenSpread = alpha != 0 && tight && content == Content::OpaqueWhite &&
                         static_cast<std::size_t>(bitmap.width) * 3 <= static_cast<std::size_t>(INT_MAX);
  int stride = static_cast<int>(bitmap.bytesPerRow);
  if (packThenSpread) {
    alpha = 0;
    stride = bitmap.width * 3;
  }

  // Returns whether every pixel was opaque before the conversion.
  auto reorder = [&](auto convert) {
    bool opaque = true;
    if (tight) {
      opaque = convert(bitmap.data, pixelCount);
    } else {
      for (int y = 0; y < bitmap.height; ++y) {
        opaque = convert(bitmap.data + y * bitmap.bytesPerRow, bitmap.width) && opaque;
      }
    }
    return opaque;
  };
  // Drawing over an opaque bitmap leaves it opaque; the renderer's group
  // compositing can still round alpha down to 254 here and there.
  const bool opaqueBefore = alpha != 0 && reorder(ArgbToRgba);

  // A band runs only what reaches its rows.
  const fz_rect scissor = bandOnly ? fz_make_rect(0, static_cast<float>(firstRow), static_cast<float>(bitmap.width),
                                                  static_cast<float>(firstRow) + static_cast<float>(bitmap.height))
                                   : fz_infinite_rect;
  bool ok = RunIntoPixels(ctx, impl_->list, impl_->overprint, impl_->ctm, scissor,
                          {colorspace, bitmap.width, bitmap.height, alpha, stride, bitmap.data, firstRow}, cookie,
                          failure);
  // The renderer passes over errors inside the page, running out of memory
  // among them; a page drawn without the memory it needed is not the page.
  if (std::string reason = StoppedReason(memory, control); !reason.empty()) {
    ok = false;
    SetFailure(failure, std::move(reason));
  }

  if (packThenSpread) {
    RgbToOpaqueArgbInPlace(bitmap.data, pixelCount);
  } else if (alpha != 0) {
    const auto toArgb = opaqueBefore ? RgbaToOpaqueArgb : RgbaToArgb;
    reorder([toArgb](std::uint8_t* p, std::size_t n) { toArgb(p, n); return true; });
  }
  return ok;
}

bool PdfDocument::DrawPage(int pageNumber, const BoxRect& box, int rotation, double scale,
                           const PageBitmap& bitmap, Content content, DrawControl* control,
                           std::string* failure) const {
  if (!IsDrawableBitmap(bitmap)) {
    SetFailure(failure, "no bitmap to draw into");
    return false;
  }
  const auto prepared = PreparePage(pageNumber, box, rotation, scale, control, failure);
  return prepared && prepared->Draw(bitmap, 0, false, content, control, failure);
}

}  // namespace pictavel::platform
