// The owner of the main window: it loads the window, creates the controller
// of each concern (file list, options panel, export run, watch folder,
// preferences), wires them together and keeps the commands' enabling. The
// concerns themselves live in their controllers.
#pragma once

#include <QObject>

#include <memory>

#include "desktop/AppSettings.h"
#include "window/MainThreadHandOver.h"
#include "window/WindowStates.h"

class QMainWindow;

namespace Ui {
class MainWindow;
}  // namespace Ui

namespace pictavel {

class ExportRunController;
class FileListController;
class FileListTableModel;
class ImageListTableView;
class OptionsPanelController;
class PreferencesController;
class StoreRatingLink;
class WatchFolderController;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  explicit AppDelegate(const AppSettings& settings = AppSettings::Load(), QObject* parent = nullptr);
  ~AppDelegate() override;

  QMainWindow* window() const { return window_.get(); }
  Ui::MainWindow* mainWindowUi() const { return ui_.get(); }
  const AppSettings& settings() const { return settings_; }
  // Hands work of the adding and export threads to the main thread.
  MainThreadHandOver& handOver() { return handOver_; }
  StoreRatingLink* rateApplicationObject() const { return rateApplicationObject_; }

  FileListController& files() const { return *files_; }
  OptionsPanelController& options() const { return *options_; }
  ExportRunController& exportRun() const { return *exportRun_; }
  WatchFolderController& watchFolder() const { return *watchFolder_; }
  PreferencesController& preferences() const { return *preferences_; }

  // The parts of the concerns that the window's tests and the second start
  // reach through the owner.
  FileListTableModel* fileList() const;
  ImageListTableView* imageListTable() const;
  void OpenFiles(const QStringList& paths);
  int RunningAddingBatches() const;
  bool IsExportRunning() const;
  bool IsWatching() const;

  // --- Commands and their enabling (AppDelegateCommands.cpp)
  void InitialiseUIControls();
  void ResetUIControls();
  void SetEnabledDisabledExportItems(bool reset, CommandState state);
  void SetEnabledDisabledRemoveOrRemoveAllItems(bool disable);
  void SetEnableDisableControlWhileConversion(CommandState state);
  // Menu and context-menu enabling, always derived from the toolbar items
  // and buttons.
  void validateMenuItems();
  void ContactSupportAction();
  void UserManualHelpAction();
  void RateApplicationAction();

 private:
  void LoadInterface();
  void awakeFromNib();
  void ArrangeTabOrder();
  void SetToolbarImages();
  void ConnectCommands();
  void applicationWillTerminate();

  std::unique_ptr<QMainWindow> window_;
  std::unique_ptr<Ui::MainWindow> ui_;
  AppSettings settings_;
  StoreRatingLink* rateApplicationObject_ = nullptr;
  MainThreadHandOver handOver_{this};

  std::unique_ptr<FileListController> files_;
  std::unique_ptr<OptionsPanelController> options_;
  std::unique_ptr<ExportRunController> exportRun_;
  std::unique_ptr<PreferencesController> preferences_;
  std::unique_ptr<WatchFolderController> watchFolder_;
};

}  // namespace pictavel
