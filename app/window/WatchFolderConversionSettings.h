// The conversion settings of the watch folder's batches, from the general
// preferences as they were when watching started.
#pragma once

#include <QString>
#include <QVariantMap>

#include "pictavel/WatchBatch.h"

namespace pictavel {

// Fills the request template, the separate-folder choice and the password
// of `settings` from `snapshot`; a missing key takes the watch folder's
// default. The folders, the option and the settling time are the caller's.
void GetConversionSettingsForWatchFolder(const QVariantMap& snapshot, const QString& password,
                                         WatchSettings* settings);

}  // namespace pictavel
