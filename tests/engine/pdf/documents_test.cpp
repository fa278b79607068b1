/*
 * Converts protected, damaged, empty and oversized PDFs and checks that each gives its image or
 * fails without adding a file. The whole-run tests fill in a Request, take 1 or 0 from Run and
 * then look into a temporary output folder. The ProtectedDocumentLayer tests use PdfDocument
 * directly, where a locked document has to be unlocked before its pages can be fetched.
 */
#include <gtest/gtest.h>

#include "convert/PageRendering.h"
#include "pictavel/PdfDocument.h"
#include "support/Convert.h"
#include "support/Fixtures.h"
#include "support/ImageTypeText.h"

namespace fs = std::filesystem;
using fixtures::Corpus;
using fixtures::Request;
using fixtures::TempDir;

namespace {

// No password and an empty one are different cases: a file with an empty user password converts
// with "" and fails with nullptr.
struct PasswordCase {
  const char* file;
  const char* password;  // nullptr: none given
  bool converts;
};

class ProtectedDocument : public testing::TestWithParam<PasswordCase> {};

}  // namespace

TEST_P(ProtectedDocument, ConvertsOnlyWithAPasswordThatOpensIt) {
  const auto& c = GetParam();
  TempDir out;
  Request request(Corpus(c.file), out.path());
  // Restricts the run to the first page, so success means exactly one file however long the
  // document is.
  request.Pages(1, 1, 1);
  // The flag travels apart from the text, because an empty `password` alone could not say whether
  // one was given.
  request.hasPassword = c.password != nullptr;
  if (c.password) request.password = c.password;
  EXPECT_EQ(request.Run(), c.converts ? 1 : 0);
  EXPECT_EQ(out.Files().size(), c.converts ? 1u : 0u);
}

// Two passwords open enc-rc4-128-user.pdf, since PDF encryption knows a user and an owner password
// and either unlocks the file. The escaped bytes C3 A4 are "ä" in UTF-8; the same word without its
// umlauts must fail.
INSTANTIATE_TEST_SUITE_P(
    Corpus, ProtectedDocument,
    testing::Values(PasswordCase{"enc-aes256-emptyuser-copyok.pdf", "", true},
                    PasswordCase{"enc-aes256-emptyuser-copyok.pdf", nullptr, false},
                    PasswordCase{"enc-rc4-40-emptyuser-nocopy.pdf", "", true},
                    PasswordCase{"enc-rc4-128-user.pdf", "view", true},
                    PasswordCase{"enc-rc4-128-user.pdf", "master", true},
                    PasswordCase{"enc-rc4-128-user.pdf", "wrong", false},
                    PasswordCase{"enc-rc4-128-user.pdf", "", false},
                    PasswordCase{"enc-aes128-user.pdf", "ELXRTQWS", true},
                    PasswordCase{"enc-aes256-r6-user.pdf", "view", true},
                    PasswordCase{"enc-aes256-r6-user.pdf", nullptr, false},
                    PasswordCase{"enc-aes256-r5-user-nonascii.pdf", "p\xC3\xA4sswört", true},
                    PasswordCase{"enc-aes256-r5-user-nonascii.pdf", "passwort", false},
                    PasswordCase{"tracemonkey.pdf", nullptr, true}));

TEST(ProtectedDocumentLayer, WrongPasswordAfterTheRightOneKeepsItUnlocked) {
  auto document = pictavel::platform::PdfDocument::CreateWithPath(Corpus("enc-rc4-128-user.pdf"));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->IsEncrypted());
  EXPECT_FALSE(document->IsUnlocked());
  // While the document is locked, asking for a page gives nothing rather than a page that can't be
  // drawn.
  EXPECT_FALSE(document->GetPage(1));
  EXPECT_TRUE(document->UnlockWithPassword("view"));
  // The order matters: a failed attempt reports false but must not take back the unlocking done
  // just before.
  EXPECT_FALSE(document->UnlockWithPassword("wrong"));
  EXPECT_TRUE(document->IsUnlocked());
  EXPECT_FALSE(document->AllowsCopying());
  TempDir out;
  // The page still renders real content, not the garbage of a locked file.
  const auto page = document->GetPage(1);
  ASSERT_TRUE(page);
  // Starts all white, so any drawn content shows as a byte other than 255. A Letter page at a
  // scale of 0.1 is 61.2 by 79.2 pixels, rounded to 61 by 79.
  std::vector<std::uint8_t> pixels(4 * 61 * 79, 255);
  pictavel::platform::PageBitmap bitmap{pixels.data(), 61, 79, 4 * 61, pictavel::platform::ColorSpaceModel::RGB};
  ASSERT_TRUE(document->DrawPage(1, page->mediaBox, page->rotation, 0.1, bitmap));
  // Were every byte still 255, the count would equal the buffer's size and nothing would have been
  // drawn.
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 255), static_cast<long>(pixels.size()));
}

TEST(ProtectedDocumentLayer, CopyPermissionIsTheRawBit) {
  const struct {
    const char* file;
    bool allowed;
  } cases[] = {{"enc-aes128-emptyuser-copyok.pdf", true},
               {"enc-aes128-emptyuser-nocopy.pdf", false},
               {"tracemonkey.pdf", true}};
  for (const auto& c : cases) {
    auto document = pictavel::platform::PdfDocument::CreateWithPath(Corpus(c.file));
    ASSERT_TRUE(document) << c.file;
    // The result is left unchecked because only the permission is tested here, and one of the
    // files isn't encrypted at all.
    document->UnlockWithPassword("");
    EXPECT_EQ(document->AllowsCopying(), c.allowed) << c.file;
  }
}

TEST(BrokenDocuments, FailCleanlyOrRepair) {
  const struct {
    const char* file;
    bool converts;
  } cases[] = {{"damaged-garbage.pdf", false},      {"damaged-truncated.pdf", false},
               {"not-a-pdf-png.pdf", false},        {"empty-file.pdf", false},
               {"damaged-bad-startxref.pdf", true},
               // Two revisions glued together: the renderer's repair keeps the
               // later, encrypted one, whose empty password does not open it.
               {"damaged-xref-repairable.pdf", false},
               {"does-not-exist.pdf", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir out;
    Request request(Corpus(c.file), out.path());
    EXPECT_EQ(request.Run(), c.converts ? 1 : 0);
    // Asks only whether files exist, not how many, since no page range is set and a repaired
    // document may have several pages.
    EXPECT_EQ(out.Files().empty(), !c.converts);
  }
}

TEST(BrokenDocuments, ZeroPagesSucceedOnlyForAllPages) {
  for (const char* file : {"zero-pages-empty.pdf", "zero-pages-derived.pdf"}) {
    SCOPED_TRACE(file);
    // Type 0 takes all pages, and all of none is a success without files. The other two types name
    // page 1, which isn't there, so they fail.
    for (std::int32_t type : {0, 1, 2}) {
      TempDir out;
      Request request(Corpus(file), out.path());
      request.Pages(type, 1, 1);
      EXPECT_EQ(request.Run(), type == 0 ? 1 : 0) << "range type " << type;
      EXPECT_TRUE(out.Files().empty());
    }
  }
}

TEST(Requests, MissingFieldsFailWithoutTouchingFiles) {
  TempDir out;
  EXPECT_FALSE(pictavel::ConvertPDFToImages(pictavel::ImageConversion{}).converted);
  Request request(Corpus("tracemonkey.pdf"), out.path());
  // Only the source is filled in on this copy, which leaves the missing destination as the reason
  // for the failure.
  pictavel::ImageConversion noDestination = request.record;
  noDestination.sourcePath = request.source;
  EXPECT_FALSE(pictavel::ConvertPDFToImages(noDestination).converted);
  EXPECT_TRUE(out.Files().empty());
}

TEST(Requests, TypesWithoutEncoderFailWithNoFile) {
  for (pictavel::ImageType type : {pictavel::ImageType::QuickTime, pictavel::ImageType::FlashPix, pictavel::ImageType::CameraRaw}) {
    TempDir out;
    Request request(Corpus("cmyk-jpeg.pdf"), out.path(), type);
    EXPECT_EQ(request.Run(), 0) << type;
    EXPECT_TRUE(out.Files().empty()) << type;
  }
}

TEST(Limits, HugeBitmapsAndFormatLimitsFailThePage) {
  TempDir dir;
  // 200 x 200 inches at 4608 dpi: far more than any machine should hold.
  fixtures::WritePdf(dir.path() / "huge.pdf", {{"0 0 14400 14400", "", 0, ""}});
  // 80,000 pixels wide at 400 dpi: fine as a bitmap, beyond JPEG's limit.
  fixtures::WritePdf(dir.path() / "wide.pdf", {{"0 0 14400 10", "", 0, ""}});
  // The huge page would be 200 x 4608 = 921600 pixels on each side. The wide one is 80000 by 56
  // pixels, and JPEG stores at most 65535 per side; the PNG row shows that the same bitmap can be
  // drawn and written.
  const struct {
    const char* file;
    pictavel::ImageType type;
    std::int64_t dpi;
    bool converts;
  } cases[] = {{"huge.pdf", pictavel::ImageType::PNG, 4608, false},
               {"wide.pdf", pictavel::ImageType::JPEG, 400, false},
               {"wide.pdf", pictavel::ImageType::PNG, 400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir out;
    Request request(dir.path() / c.file, out.path(), c.type, c.dpi);
    EXPECT_EQ(request.Run(), c.converts ? 1 : 0);
    EXPECT_EQ(out.Files().size(), c.converts ? 1u : 0u);
  }
}

TEST(Requests, SameDocumentTwiceKeepsNoState) {
  TempDir out;
  Request locked(Corpus("enc-rc4-128-user.pdf"), out.path());
  locked.Pages(1, 1, 1);
  locked.password = "view";
  EXPECT_EQ(locked.Run(), 1);
  // Running the same Request again must open the document afresh: the unlocking of the first run
  // may not carry over.
  locked.password = "wrong";
  EXPECT_EQ(locked.Run(), 0);
  // The one file comes from the first run; the failed second run neither removes it nor adds
  // another.
  EXPECT_EQ(out.Files().size(), 1u);
}
