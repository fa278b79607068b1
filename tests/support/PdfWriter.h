// Hand-made PDFs for the tests: the engine's, the command line's and the
// window's tests all build their documents here, so every fixture has the
// same well-formed frame (header, objects, cross-reference table, trailer)
// and differs only in what the test is about. Header-only and free of Qt
// and MuPDF, so that every test binary can use it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// A PDF of the given object bodies, numbered 1, 2, … in order; object 1 is
// the catalog. The cross-reference table points at every object.
inline std::string PdfFromObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

struct FixturePage {
  FixturePage() = default;
  // The common four; `extra` stays empty unless given.
  FixturePage(std::string media, std::string crop, int rotation, std::string drawing, std::string more = {})
      : mediaBox(std::move(media)), cropBox(std::move(crop)), rotate(rotation), content(std::move(drawing)),
        extra(std::move(more)) {}

  std::string mediaBox = "0 0 612 792";  // none when empty
  std::string cropBox;  // none when empty
  int rotate = 0;
  std::string content = "0 0 1 rg 72 72 144 144 re f";  // a blue square
  std::string extra;  // more entries of the page dictionary
};

// A document of the given pages, each drawn by its own content stream.
inline std::string PdfFromPages(const std::vector<FixturePage>& pages) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const FixturePage& page = pages[i];
    std::string dict = "<< /Type /Page /Parent 2 0 R";
    if (!page.mediaBox.empty()) dict += " /MediaBox [" + page.mediaBox + "]";
    if (!page.extra.empty()) dict += " " + page.extra;
    if (!page.cropBox.empty()) dict += " /CropBox [" + page.cropBox + "]";
    if (page.rotate != 0) dict += " /Rotate " + std::to_string(page.rotate);
    dict += " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>";
    objects.push_back(std::move(dict));
    objects.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content +
                      "\nendstream");
  }
  return PdfFromObjects(objects);
}

// A one-page document without content whose page has the given MediaBox
// text, e.g. "0 0 99.6 50.4".
inline std::string EmptyPagePdf(const std::string& mediaBox) {
  return PdfFromObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] >>",
  });
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Writes a well-formed PDF with the given pages.
inline void WritePdf(const std::filesystem::path& path, const std::vector<FixturePage>& pages) {
  WriteBytes(path, PdfFromPages(pages));
}

}  // namespace fixtures
