// The watch folder, on the preferences window's watch-folder tab: its three
// folders, what happens to a converted document, the settings file that
// keeps them, and the watching itself (the checks before a start, the
// settings snapshot, the notifier on the source folder and the watch queue
// whose batches convert what arrives).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "pictavel/WatchBatch.h"
#include "widgets/DragAndDropCommonFolderController.h"

class QButtonGroup;
class QFileDialog;
class QSocketNotifier;

namespace pictavel {

class AppDelegate;
class FolderNotifier;
class WatchQueue;
struct WatchSession;

// What happens to a document once converted; the numbers are those stored
// in the watch-folder settings file.
enum class AfterConversion {
  DeleteSource = kWatchDeleteSource,
  MoveToDestination = kWatchMoveToDestination,
  MoveToFolder = kWatchMoveToFolder,
};

class WatchFolderController : public QObject, public FolderDropDelegate {
  Q_OBJECT

 public:
  explicit WatchFolderController(AppDelegate& owner);
  ~WatchFolderController() override;

  // --- Watch folder settings (WatchFolderController.cpp), main thread.
  // Connects the tab's controls, once the preferences window is built.
  void ConnectWatchFolderControls();
  void SelectWatchFolder(DropBoxRole role);
  void OpenWatchFolder(DropBoxRole role);
  // Sets and stores the folder of `role` from a path.
  void SetWatchFolderURL(DropBoxRole role, const QString& path);
  // Sets the folder of `role` from stored data, writing nothing; a folder
  // that no longer exists leaves the role unset.
  void SetWatchFolderURLData(DropBoxRole role, const QByteArray& bookmark);
  std::optional<QString> WatchFolderURL(DropBoxRole role) const { return folders_[Index(role)]; }
  void WriteWatchFolderPreferences(const QVariant& value, const QString& key);
  void WatchFolderPathChangeAction(const QString& path, DropBoxRole role) override;
  void DoWatchFolderFilesManipulation(bool userAction);
  void EnableDisableWatchFolderControl();
  void StartAutoWatchFolder();
  AfterConversion PostProcessingOption() const;

  // --- Watching (WatchFolderWatching.cpp)
  void DoFolderWatch();
  // Shows the tab's controls as `watching` allows and stores it.
  void SetWatching(bool watching);
  bool allowDragAndDrop() const override { return !watching_; }
  // Any thread: puts one batch on the watch queue.
  void directoryDidChange();
  bool IsWatching() const { return watching_; }
  // The snapshot of the general preferences taken at the last start.
  QVariantMap watchFolderPreferences;
  // True once no watch batch runs, waits or is due to look again.
  bool WaitForWatchQueueIdle(int timeoutMs) const;
  WatchQueue& TheWatchQueue();
  // Quitting: the running batch ends after its document; waits for it.
  void EndWatchBatches();

 private:
  static int Index(DropBoxRole role) { return static_cast<int>(role); }
  // The window the watch folder's alerts go on.
  QWidget* WatchAlertWindow() const;
  void ShowWatchAlert(const char* key);
  void ShowWatchAlertText(const QString& text);
  bool StartWatching();
  void StopWatching();
  // The watched folder went away under a running watch.
  void WatchedFolderGone();
  std::optional<std::chrono::milliseconds> RunWatchBatch();

  AppDelegate& owner_;
  QButtonGroup* sourceFileDeletOrMoveMatrix_ = nullptr;
  QPointer<QFileDialog> watchFolderChooser_;
  std::array<std::optional<QString>, kDropBoxRoles> folders_;
  bool watching_ = false;
  std::unique_ptr<FolderNotifier> notifier_;
  QSocketNotifier* notifierWatcher_ = nullptr;
  // Read by the watch queue's worker when a batch begins; made at each
  // start, dropped at the stop. A batch keeps the one it began with, and
  // with it the folder's lock, until it ends.
  mutable std::mutex watchSettingsLock_;
  std::shared_ptr<WatchSession> watchSession_;
  // Used by the watch queue's worker only.
  std::unique_ptr<WatchBatch> watchBatch_;
  std::once_flag watchQueueCreated_;
  std::unique_ptr<WatchQueue> watchQueue_;
  // Set when the window goes away: the running batch stops after its file.
  std::atomic<bool> watchQuitting_{false};
};

}  // namespace pictavel
