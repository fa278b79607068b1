// One listed document. Items are made complete when a document is added and
// never change afterwards; the list, the table and a running export share
// the same item objects.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace pictavel {

struct FileListItem {
  // The document as the adding batch received it.
  QUrl FilePath;
  // Page count after opening (and unlocking).
  long NumOfPages = 0;
  // 42 x 42 point preview; absent only when neither a rendering nor a file
  // type icon could be had.
  std::optional<QImage> Icon;
  // Crop box of the first page in points, rotation not applied; both absent
  // when the document has no first page.
  std::optional<float> Width;
  std::optional<float> Height;
  // The password that opened the document; empty when none was needed.
  QString Password;
  // The folder the user chose or dropped that led to this document, kept
  // only when the folder tree is to be mirrored in the output.
  std::optional<QUrl> ParentFolderName;

  // The keys this item holds, in a fixed order.
  QStringList Keys() const;
};

using FileListItemRef = std::shared_ptr<const FileListItem>;

}  // namespace pictavel
