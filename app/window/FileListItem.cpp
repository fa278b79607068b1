/*
 * Builds an item's key list in a fixed order, with the optional entries only when set; Password is
 * listed even when empty.
 */
#include "window/FileListItem.h"

namespace pictavel {

QStringList FileListItem::Keys() const {
  QStringList keys{QStringLiteral("FilePath"), QStringLiteral("NumOfPages")};
  if (Icon) keys << QStringLiteral("Icon");
  if (Width) keys << QStringLiteral("Width");
  if (Height) keys << QStringLiteral("Height");
  keys << QStringLiteral("Password");
  if (ParentFolderName) keys << QStringLiteral("ParentFolderName");
  return keys;
}

}  // namespace pictavel
