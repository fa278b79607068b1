// The desktop notification at the end of an export.
#pragma once

#include <QString>

namespace pictavel {

// Shows a desktop notification (with the service's default sound) through
// the freedesktop notification service. Asynchronous: nothing waits for the
// service, and where none answers nothing is shown. Main thread only.
void DeliverUserNotification(const QString& title, const QString& text);

}  // namespace pictavel
