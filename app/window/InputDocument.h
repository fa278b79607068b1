// Which files may join the list, which folders are walked, and the facts the
// list shows about a document.
#pragma once

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <optional>

namespace pictavel::platform {
class PdfDocument;
}

namespace pictavel {

// Side of the list's preview icon, in points.
inline constexpr int kIconPoints = 42;

// A PDF or Illustrator document: extension "pdf" or "ai" in any letter case,
// or a file without extension whose content is a PDF (the file's own type,
// as the system knows it apart from its name).
bool IsSupportedInputFile(const QString& path);

// A folder that the system presents as one item (an application bundle, a
// document package, ...): its contents are not walked.
bool IsPackageFolder(const QFileInfo& folder);

struct DocumentFacts {
  long pageCount = 0;
  std::optional<float> width;   // first page's crop box, in points
  std::optional<float> height;
  std::optional<QImage> icon;   // first page drawn into 42 x 42 points
};

// Reads an opened (and, when needed, unlocked) document. Safe on any thread.
DocumentFacts ReadDocumentFacts(const platform::PdfDocument& document);

// The file type's icon at 42 x 42 points; main thread only. Null when there
// is none.
QImage FileTypeIcon(const QString& path);

}  // namespace pictavel
