// Shows a file selected, or a folder opened, in the user's file manager.
#pragma once

#include <QString>

class QObject;

namespace pictavel {

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
// without waiting; when no file manager answers in time, opens the file's
// folder instead. A file that does not exist is not shown. `context` bounds
// the life of the pending call.
void RevealInFileManager(const QString& path, QObject* context);

// The same for a folder to be opened (FileManager1.ShowFolders); when no
// file manager answers, the desktop's handler of folders opens it.
void OpenFolderInFileManager(const QString& folder, QObject* context);

}  // namespace pictavel
