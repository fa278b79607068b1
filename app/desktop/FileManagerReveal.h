// Shows a file selected in the user's file manager.
#pragma once

#include <QString>

class QObject;

namespace pictavel {

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
// without waiting; when no file manager answers in time, opens the file's
// folder instead. A file that does not exist is not shown. `context` bounds
// the life of the pending call.
void RevealInFileManager(const QString& path, QObject* context);

}  // namespace pictavel
