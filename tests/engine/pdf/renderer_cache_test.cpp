// The renderer's shared cache keeps nothing of a document once it is
// closed: a watch or an archive run over thousands of documents must not
// grow by the decoded images of every document it has converted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pictavel/ConvertPDFToImages.h"
#include "convert/PageConversionRun.h"
#include "pdf/MupdfContext.h"
#include "pictavel/PdfDocument.h"
#include "support/Convert.h"
#include "support/Fixtures.h"

using fixtures::Corpus;
using fixtures::TempDir;
using pictavel::platform::PdfDocument;

namespace {

// The bytes the renderer's cache holds, from its own account of itself.
std::size_t CachedBytes() {
  fz_context* ctx = pictavel::platform::ThreadContext();
  fz_buffer* buffer = fz_new_buffer(ctx, 4096);
  fz_output* out = fz_new_output_with_buffer(ctx, buffer);
  fz_debug_store(ctx, out);
  fz_close_output(ctx, out);
  fz_drop_output(ctx, out);
  unsigned char* data = nullptr;
  const std::size_t length = fz_buffer_storage(ctx, buffer, &data);
  const std::string text(reinterpret_cast<const char*>(data), length);
  fz_drop_buffer(ctx, buffer);
  const std::string label = "actual size=";
  const std::size_t at = text.rfind(label);
  if (at == std::string::npos) ADD_FAILURE() << "no size in the cache's report:\n" << text;
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + label.size(), nullptr, 10);
}

class WorkerLimit {
 public:
  explicit WorkerLimit(int limit) { pictavel::SetPageWorkerCount(limit); }
  ~WorkerLimit() { pictavel::SetPageWorkerCount(0); }
};

}  // namespace

TEST(RendererCache, KeepsADocumentsDecodedImagesOnlyWhileItIsOpen) {
  const std::size_t before = CachedBytes();
  {
    const auto document = PdfDocument::CreateWithPath(Corpus("rotate-270.pdf"));
    ASSERT_TRUE(document);
    const auto page = document->GetPage(1);
    ASSERT_TRUE(page);
    std::vector<std::uint8_t> pixels(200 * 200 * 4, 255);
    pictavel::platform::PageBitmap bitmap;
    bitmap.data = pixels.data();
    bitmap.width = bitmap.height = 200;
    bitmap.bytesPerRow = 200 * 4;
    ASSERT_TRUE(document->DrawPage(1, page->mediaBox, page->rotation, 0.2, bitmap));
    // Its next pages may show the same image: the decoded copy stays.
    EXPECT_GT(CachedBytes(), before);
  }
  EXPECT_EQ(CachedBytes(), before);
}

TEST(RendererCache, ConversionsLeaveItAsTheyFoundIt) {
  const WorkerLimit twoWorkers(2);
  const std::size_t before = CachedBytes();
  // Images, several pages drawn at once, transparency, a CMYK JPEG.
  for (const char* name : {"rotate-270.pdf", "images-two-sizes.pdf", "alphatrans.pdf", "cmyk-jpeg.pdf"}) {
    SCOPED_TRACE(name);
    TempDir out;
    fixtures::Request request(Corpus(name), out.path(), pictavel::ImageType::JPEG);
    ASSERT_EQ(request.Run(), 1);
    EXPECT_EQ(CachedBytes(), before);
  }
}
