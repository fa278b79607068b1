// Starting and stopping the watch folder: the checks before a start, the
// settings snapshot, the notifier on the source folder, and the watch queue
// whose batches convert what arrives.
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>

#include "window/AppDelegate.h"
#include "window/PreferencesController.h"
#include "window/WatchFolderController.h"
#include "widgets/CustomAlert.h"
#include "pictavel/WatchFolders.h"
#include "pictavel/FolderNotifier.h"
#include "desktop/PasswordKeyring.h"
#include "desktop/PreferencesFile.h"
#include "pictavel/WatchBatch.h"
#include "window/WatchFolderConversionSettings.h"
#include "pictavel/WatchLock.h"
#include "pictavel/WatchQueue.h"
#include "pictavel/WatchStop.h"
#include "ui_PreferencesWindow.h"

namespace pictavel {

// One run of watching, from its start to its stop. The lock keeps other
// watchers (another window, a pictavel-convert --watch) off the folder for
// as long as any batch of this run may still take files.
struct WatchSession {
  WatchSettings settings;
  WatchStop stop;
  std::unique_ptr<WatchLock> lock;
};

namespace {

constexpr char kIsWatching[] = "IsWatching";

std::filesystem::path FolderPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

WatchFolderController::WatchFolderController(AppDelegate& owner) : owner_(owner) {}

WatchFolderController::~WatchFolderController() = default;

WatchQueue& WatchFolderController::TheWatchQueue() {
  // Created once, whichever thread asks first.
  std::call_once(watchQueueCreated_, [this] {
    watchBatch_ = std::make_unique<WatchBatch>();
    watchQueue_ = std::make_unique<WatchQueue>([this] { return RunWatchBatch(); });
  });
  return *watchQueue_;
}

bool WatchFolderController::WaitForWatchQueueIdle(int timeoutMs) const {
  return !watchQueue_ || watchQueue_->WaitUntilIdle(std::chrono::milliseconds(timeoutMs));
}

void WatchFolderController::directoryDidChange() { TheWatchQueue().Request(); }

std::optional<std::chrono::milliseconds> WatchFolderController::RunWatchBatch() {
  std::shared_ptr<WatchSession> session;
  {
    const std::lock_guard lock(watchSettingsLock_);
    session = watchSession_;
  }
  if (!session || watchQuitting_.load()) return std::nullopt;
  const WatchControl control{[&session] { return session->stop.Requested(); },
                             [&session] { return session->stop.CancelRequested(); }};
  // Nothing of the watch folder's work is shown: no report per file.
  return watchBatch_->Run(session->settings, control, {});
}

QWidget* WatchFolderController::WatchAlertWindow() const {
  QDialog* preferences = owner_.preferences().preferencesDialog();
  if (preferences != nullptr && preferences->isVisible()) return preferences;
  return owner_.window();
}

void WatchFolderController::ShowWatchAlert(const char* key) { ShowWatchAlertText(qtTrId(key)); }

void WatchFolderController::ShowWatchAlertText(const QString& text) {
  RunCustomAlertSheet(text, QString(), qtTrId("OkButtonString"), std::nullopt, std::nullopt, WatchAlertWindow());
}

void WatchFolderController::DoFolderWatch() {
  if (watching_) {
    StopWatching();
  } else {
    StartWatching();
  }
}

bool WatchFolderController::StartWatching() {
  const std::optional<QString>& source = folders_[Index(DropBoxRole::Source)];
  const std::optional<QString>& destination = folders_[Index(DropBoxRole::Destination)];
  const std::optional<QString>& moveTo = folders_[Index(DropBoxRole::MoveFiles)];
  const AfterConversion option = PostProcessingOption();
  if (!source || !destination) {
    //% "Choose the folder to watch and the destination folder first; a chosen folder that no longer exists has to be chosen again."
    ShowWatchAlert("WatchFolderNotSetMsg");
    return false;
  }
  const std::filesystem::path sourcePath = FolderPath(*source);
  const std::filesystem::path destinationPath = FolderPath(*destination);
  if (CheckWatchFolders(sourcePath, destinationPath, std::nullopt) == WatchFolderConflict::DestinationIsSource) {
    //% "The watched folder and the destination folder must be different folders."
    ShowWatchAlert("SourceWatchAndDestSameMsg");
    return false;
  }
  if (option == AfterConversion::MoveToFolder) {
    if (!moveTo) {
      //% "Choose the folder that converted documents are moved into."
      ShowWatchAlert("MoveFoderNotSelectedMsg");
      return false;
    }
    if (CheckWatchFolders(sourcePath, destinationPath, FolderPath(*moveTo)) == WatchFolderConflict::MoveToIsSource) {
      //% "The watched folder and the folder that converted documents are moved into must be different folders."
      ShowWatchAlert("SourceWatchAndMoveSameMsg");
      return false;
    }
  }

  // The conversion settings as they are now; later changes count at the
  // next start.
  watchFolderPreferences = owner_.preferences().SettingsForWatching();
  auto session = std::make_shared<WatchSession>();
  WatchSettings* settings = &session->settings;
  settings->sourceFolder = source->toStdString();
  settings->destinationFolder = destination->toStdString();
  if (moveTo) settings->moveToFolder = moveTo->toStdString();
  settings->postProcessing = static_cast<int>(option);
  settings->settlingTime = std::chrono::milliseconds(owner_.settings().watchSettlingMilliseconds);
  GetConversionSettingsForWatchFolder(watchFolderPreferences,
                                      watchFolderPreferences.value(QLatin1String(pref::kPassword)).toString(),
                                      settings);

  std::unique_ptr<FolderNotifier> notifier = FolderNotifier::Create(settings->sourceFolder);
  if (!notifier) {
    //% "The watched folder cannot be watched. It may have been removed, or the system allows no more watched folders."
    ShowWatchAlert("WatchFolderNotifierFailedMsg");
    return false;
  }
  // One watcher per folder: never two taking the same documents.
  std::string problem;
  long holder = 0;
  session->lock = WatchLock::Acquire(settings->sourceFolder, &problem, &holder);
  if (!session->lock && holder == QCoreApplication::applicationPid() && watchQueue_) {
    // Our own batch of the watch just stopped still holds the folder: it
    // ends after its document, cancelling it within the stop's grace.
    watchQueue_->WaitUntilIdle(WatchStop::kDefaultGrace + std::chrono::seconds(5));
    session->lock = WatchLock::Acquire(settings->sourceFolder, &problem, &holder);
  }
  if (!session->lock) {
    if (holder > 0) {
      //% "The watched folder is being watched already, by process %1 (another Pictavel window or a pictavel-convert --watch). A folder can be watched by one of them at a time."
      ShowWatchAlertText(qtTrId("WatchFolderInUseMsg").arg(holder));
    } else {
      //% "The watched folder cannot be watched: %1"
      ShowWatchAlertText(qtTrId("WatchFolderLockFailedMsg").arg(QString::fromStdString(problem)));
    }
    return false;
  }
  settings->writers = notifier->writers();
  {
    const std::lock_guard lock(watchSettingsLock_);
    watchSession_ = std::move(session);
  }
  notifier_ = std::move(notifier);
  notifierWatcher_ = new QSocketNotifier(notifier_->descriptor(), QSocketNotifier::Read, this);
  connect(notifierWatcher_, &QSocketNotifier::activated, this, [this] {
    if (!notifier_) return;
    const bool changed = notifier_->ReadEvents();
    if (notifier_->SourceGone()) {
      WatchedFolderGone();
    } else if (changed) {
      directoryDidChange();
    }
  });
  // A start is the moment to try again what failed before: the cause may
  // be gone, and the settings may be new.
  TheWatchQueue();
  watchBatch_->RetryFailedFiles();
  // What is there already is converted by the first batch.
  directoryDidChange();
  SetWatching(true);
  return true;
}

void WatchFolderController::StopWatching() {
  // Called from the notifier's own signal too: it goes once that returns.
  if (notifierWatcher_) {
    notifierWatcher_->setEnabled(false);
    notifierWatcher_->deleteLater();
    notifierWatcher_ = nullptr;
  }
  notifier_.reset();
  // The running batch ends after the document being converted (cancelling
  // it when that takes long); the rest stay untouched in the source. A wait
  // for a file still being written is dropped.
  {
    const std::lock_guard lock(watchSettingsLock_);
    if (watchSession_) watchSession_->stop.Request();
    watchSession_.reset();
  }
  if (watchQueue_) watchQueue_->ForgetLookAgain();
  SetWatching(false);
}

void WatchFolderController::WatchedFolderGone() {
  const QString folder =
      folders_[Index(DropBoxRole::Source)].value_or(
          owner_.preferences().preferencesUi()->watchFolderSourcePathTextField->text());
  StopWatching();
  // Shown once the notifier's signal has returned.
  QMetaObject::invokeMethod(
      this,
      [this, folder] {
        //% "Watching stopped: the watched folder %1 was removed, renamed or replaced. Choose it again to watch it."
        ShowWatchAlertText(qtTrId("WatchFolderGoneMsg").arg(folder));
      },
      Qt::QueuedConnection);
}

void WatchFolderController::EndWatchBatches() {
  watchQuitting_ = true;
  {
    const std::lock_guard lock(watchSettingsLock_);
    if (watchSession_) watchSession_->stop.Request();
  }
  // Waits for the running batch, which ends after its document.
  watchQueue_.reset();
  delete notifierWatcher_;
  notifierWatcher_ = nullptr;
}

void WatchFolderController::SetWatching(bool watching) {
  Ui::PreferencesWindow& ui = *owner_.preferences().preferencesUi();
  watching_ = watching;
  const bool idle = !watching_;
  for (QWidget* control :
       {static_cast<QWidget*>(ui.watchFolderSourcePathTextField), static_cast<QWidget*>(ui.selectSourceWatchFolderButtonOutlet),
        static_cast<QWidget*>(ui.watchFolderDestinationPathTextField),
        static_cast<QWidget*>(ui.selectDestinationWatchFolderButtonOutlet),
        static_cast<QWidget*>(ui.sourceFileDeletOrMoveMatrixOutlet)}) {
    control->setEnabled(idle);
  }
  if (PostProcessingOption() == AfterConversion::MoveToFolder) {
    ui.watchFolderMoveFilesPathTextField->setEnabled(idle);
    ui.selectMoveFilesWatchFolderButtonOutlet->setEnabled(idle);
  }
  //% "Stop Watching"
  ui.watchButtonOutlet->setText(watching_ ? qtTrId("StopWatchingButtonTitle") : qtTrId("StartWatchingButtonTitle"));
  ui.watchingSpinningProgressOutlet->setVisible(watching_);
  WriteWatchFolderPreferences(watching_, QLatin1String(kIsWatching));
}

}  // namespace pictavel
