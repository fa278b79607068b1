// Starting and stopping the watch folder: the checks before a start, the
// settings snapshot, the notifier on the source folder, and the watch queue
// whose batches convert what arrives.
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>

#include "AppDelegate.h"
#include "CustomAlert.h"
#include "FolderNotifier.h"
#include "PasswordKeyring.h"
#include "PreferencesFile.h"
#include "WatchBatch.h"
#include "WatchFolderConversionSettings.h"
#include "WatchQueue.h"
#include "ui_PreferencesWindow.h"

namespace pictavel {
namespace {

constexpr char kIsWatching[] = "IsWatching";

// Two folder paths name the same folder (links resolved).
bool SameFolder(const QString& a, const QString& b) {
  const QString canonicalA = QFileInfo(a).canonicalFilePath();
  const QString canonicalB = QFileInfo(b).canonicalFilePath();
  if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) return canonicalA == canonicalB;
  return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

WatchQueue& AppDelegate::TheWatchQueue() {
  // Created once, whichever thread asks first.
  std::call_once(watchQueueCreated_, [this] {
    watchBatch_ = std::make_unique<WatchBatch>();
    watchQueue_ = std::make_unique<WatchQueue>([this] { return RunWatchBatch(); });
  });
  return *watchQueue_;
}

bool AppDelegate::WaitForWatchQueueIdle(int timeoutMs) const {
  return !watchQueue_ || watchQueue_->WaitUntilIdle(std::chrono::milliseconds(timeoutMs));
}

void AppDelegate::directoryDidChange() { TheWatchQueue().Request(); }

std::optional<std::chrono::milliseconds> AppDelegate::RunWatchBatch() {
  std::shared_ptr<const WatchSettings> settings;
  {
    const std::lock_guard lock(watchSettingsLock_);
    settings = watchSettings_;
  }
  if (!settings) return std::nullopt;
  // Nothing of the watch folder's work is shown: no report per file.
  return watchBatch_->Run(*settings, [this] { return watchQuitting_.load(); }, {});
}

QWidget* AppDelegate::WatchAlertWindow() const {
  if (preferencesDialogOutlet != nullptr && preferencesDialogOutlet->isVisible()) return preferencesDialogOutlet;
  return window_.get();
}

void AppDelegate::ShowWatchAlert(const char* key) {
  RunCustomAlertSheet(qtTrId(key), QString(), qtTrId("OkButtonString"), std::nullopt, std::nullopt,
                      WatchAlertWindow());
}

void AppDelegate::DoFolderWatch() {
  if (m_Watching) {
    StopWatching();
  } else {
    StartWatching();
  }
}

bool AppDelegate::StartWatching() {
  const std::optional<QString>& source = watchFolderURLs_[DragAndDropCommonFolderController::kSourceBox];
  const std::optional<QString>& destination = watchFolderURLs_[DragAndDropCommonFolderController::kDestinationBox];
  const std::optional<QString>& moveTo = watchFolderURLs_[DragAndDropCommonFolderController::kMoveFilesBox];
  const int option = PostProcessingOption();
  if (!source || !destination) {
    //% "Choose the folder to watch and the destination folder first; a chosen folder that no longer exists has to be chosen again."
    ShowWatchAlert("WatchFolderNotSetMsg");
    return false;
  }
  if (SameFolder(*source, *destination)) {
    //% "The watched folder and the destination folder must be different folders."
    ShowWatchAlert("SourceWatchAndDestSameMsg");
    return false;
  }
  if (option == kWatchMoveToFolder) {
    if (!moveTo) {
      //% "Choose the folder that converted documents are moved into."
      ShowWatchAlert("MoveFoderNotSelectedMsg");
      return false;
    }
    if (SameFolder(*source, *moveTo)) {
      //% "The watched folder and the folder that converted documents are moved into must be different folders."
      ShowWatchAlert("SourceWatchAndMoveSameMsg");
      return false;
    }
  }

  // The conversion settings as they are now; later changes count at the
  // next start.
  if (std::optional<QVariantMap> stored = ReadPreferencesFile(kGeneralPreferencesFileFormat)) {
    watchFolderPreferences = *stored;
    watchFolderPreferences.insert(QLatin1String(pref::kPassword), passwordKeyring().password());
  } else {
    // A window never opened shows the built-in settings, not its layout's.
    if (!preferencesTabFilled_) {
      SetPreferenceValue(DefaultGeneralPreferences());
      SetPreferencesImageTypeSecondaryOption(false);
      ConvertOrExtractPreferencesOptionChange(false);
    }
    GetPreferenceValue(&watchFolderPreferences);
  }
  auto settings = std::make_shared<WatchSettings>();
  settings->sourceFolder = source->toStdString();
  settings->destinationFolder = destination->toStdString();
  if (moveTo) settings->moveToFolder = moveTo->toStdString();
  settings->postProcessing = option;
  settings->settlingTime = std::chrono::milliseconds(settings_.watchSettlingMilliseconds);
  GetConversionSettingsForWatchFolder(watchFolderPreferences,
                                      watchFolderPreferences.value(QLatin1String(pref::kPassword)).toString(),
                                      settings.get());

  std::unique_ptr<FolderNotifier> notifier = FolderNotifier::Create(settings->sourceFolder);
  if (!notifier) {
    //% "The watched folder cannot be watched. It may have been removed, or the system allows no more watched folders."
    ShowWatchAlert("WatchFolderNotifierFailedMsg");
    return false;
  }
  {
    const std::lock_guard lock(watchSettingsLock_);
    watchSettings_ = std::move(settings);
  }
  iNotifier = std::move(notifier);
  notifierWatcher_ = new QSocketNotifier(iNotifier->descriptor(), QSocketNotifier::Read, this);
  connect(notifierWatcher_, &QSocketNotifier::activated, this, [this] {
    if (iNotifier && iNotifier->ReadEvents()) directoryDidChange();
  });
  // What is there already is converted by the first batch.
  directoryDidChange();
  EnableDisableForWatching();
  return true;
}

void AppDelegate::StopWatching() {
  delete notifierWatcher_;
  notifierWatcher_ = nullptr;
  iNotifier.reset();
  // A running or requested batch finishes; a wait for a file still being
  // written is dropped.
  if (watchQueue_) watchQueue_->ForgetLookAgain();
  EnableDisableForWatching();
}

void AppDelegate::EnableDisableForWatching() {
  Ui::PreferencesWindow& ui = *prefUi_;
  m_Watching = !m_Watching;
  const bool idle = !m_Watching;
  for (QWidget* control :
       {static_cast<QWidget*>(ui.watchFolderSourcePathTextField), static_cast<QWidget*>(ui.selectSourceWatchFolderButtonOutlet),
        static_cast<QWidget*>(ui.watchFolderDestinationPathTextField),
        static_cast<QWidget*>(ui.selectDestinationWatchFolderButtonOutlet),
        static_cast<QWidget*>(ui.sourceFileDeletOrMoveMatrixOutlet)}) {
    control->setEnabled(idle);
  }
  if (PostProcessingOption() == kWatchMoveToFolder) {
    ui.watchFolderMoveFilesPathTextField->setEnabled(idle);
    ui.selectMoveFilesWatchFolderButtonOutlet->setEnabled(idle);
  }
  //% "Stop Watching"
  ui.watchButtonOutlet->setText(m_Watching ? qtTrId("StopWatchingButtonTitle") : qtTrId("StartWatchingButtonTitle"));
  ui.watchingSpinningProgressOutlet->setVisible(m_Watching);
  WriteWatchFolderPreferences(m_Watching, QLatin1String(kIsWatching));
}

}  // namespace pictavel
