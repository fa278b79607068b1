// The window as it starts and as it ends: the controllers of its concerns
// are made here and wired together; the help commands and the rating link.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "window/AppDelegate.h"
#include "widgets/CustomAlert.h"
#include "window/ExportRunController.h"
#include "window/FileListController.h"
#include "window/FileListTableModel.h"
#include "widgets/ImageListTableView.h"
#include "desktop/PreferencesFile.h"
#include "desktop/StoreRatingLink.h"
#include "window/OptionsPanelController.h"
#include "window/PreferencesController.h"
#include "widgets/TemplateIcon.h"
#include "desktop/Translations.h"
#include "window/WatchFolderController.h"
#include "window/WindowPlacement.h"
#include "ui_ConversionSettingsView.h"
#include "ui_MainWindow.h"

namespace pictavel {

AppDelegate::AppDelegate(const AppSettings& settings, QObject* parent)
    : QObject(parent),
      settings_(settings),
      files_(std::make_unique<FileListController>(*this)),
      options_(std::make_unique<OptionsPanelController>(*this)),
      exportRun_(std::make_unique<ExportRunController>(*this)),
      preferences_(std::make_unique<PreferencesController>(*this)),
      watchFolder_(std::make_unique<WatchFolderController>(*this)) {
  InstallTranslations();
  LoadInterface();
  awakeFromNib();
}

AppDelegate::~AppDelegate() {
  // The running watch batch ends after its document; nothing waits behind it.
  watchFolder_->EndWatchBatches();
  // Quitting is granted at once: a running export stops like a cancelled
  // one, every thread waiting on the window is released, then the adding
  // threads are waited for, which stop at their next step.
  exportRun_->AbandonExport();
  handOver_.Shutdown();
  CancelPendingAlertSheets();
  files_->JoinAddingThreads();
}

FileListTableModel* AppDelegate::fileList() const { return files_->fileList(); }
ImageListTableView* AppDelegate::imageListTable() const { return files_->imageListTable(); }
void AppDelegate::OpenFiles(const QStringList& paths) { files_->OpenFiles(paths); }
int AppDelegate::RunningAddingBatches() const { return files_->RunningAddingBatches(); }
bool AppDelegate::IsExportRunning() const { return exportRun_->IsExportRunning(); }
bool AppDelegate::IsWatching() const { return watchFolder_->IsWatching(); }

void AppDelegate::LoadInterface() {
  window_ = std::make_unique<QMainWindow>();
  ui_ = std::make_unique<Ui::MainWindow>();
  ui_->setupUi(window_.get());

  files_->LoadInterface();

  // The separator before the settings entries, hidden with them below.
  QAction* separator = ui_->editMenu->insertSeparator(ui_->preferencesMenuItemOutlet);
  separator->setObjectName(QStringLiteral("separator1MenuItemOutlet"));

  // Rate and Help sit at the far end of the toolbar.
  auto* toolbarSpacer = new QWidget(ui_->mainToolbar);
  toolbarSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ui_->mainToolbar->insertWidget(ui_->ratingToolbarItem, toolbarSpacer);

  ConnectCommands();
}

void AppDelegate::ConnectCommands() {
  Ui::MainWindow& ui = *ui_;
  ui.addToolbarItem->setShortcut(QKeySequence::Open);
  ui.removeToolbarItem->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)});
  ui.selectAllMenuItem->setShortcut(QKeySequence::SelectAll);
  ui.helpToolbarItem->setShortcut(QKeySequence::HelpContents);
  ui.quitMenuItem->setShortcut(QKeySequence::Quit);

  FileListController* files = files_.get();
  ExportRunController* exportRun = exportRun_.get();
  connect(ui.addToolbarItem, &QAction::triggered, files, &FileListController::AddFilesOrFolder);
  connect(ui.addFolderMenuItem, &QAction::triggered, files, &FileListController::AddFolder);
  // Adding a folder is allowed exactly when adding is.
  connect(ui.addToolbarItem, &QAction::enabledChanged, ui.addFolderMenuItem, &QAction::setEnabled);
  connect(ui.removeToolbarItem, &QAction::triggered, files, &FileListController::Remove);
  connect(ui.removeAllToolbarItem, &QAction::triggered, files, &FileListController::RemoveAll);
  connect(ui.selectAllMenuItem, &QAction::triggered, files, &FileListController::SelectAll);
  connect(ui.exportToolbarItem, &QAction::triggered, exportRun, &ExportRunController::ExportAction);
  connect(ui.exportButton, &QPushButton::clicked, exportRun, &ExportRunController::ExportAction);
  connect(ui.exportAllToolbarItem, &QAction::triggered, exportRun, &ExportRunController::ExportAllAction);
  connect(ui.exportAllButton, &QPushButton::clicked, exportRun, &ExportRunController::ExportAllAction);
  connect(ui.ratingToolbarItem, &QAction::triggered, this, &AppDelegate::RateApplicationAction);
  connect(ui.helpToolbarItem, &QAction::triggered, this, &AppDelegate::UserManualHelpAction);
  connect(ui.contactSupportMenuItem, &QAction::triggered, this, &AppDelegate::ContactSupportAction);
  connect(ui.quitMenuItem, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  connect(ui.revealInFinderContextMenuItem, &QAction::triggered, files, &FileListController::ImageListViewDoubleClick);

  ImageListTableView* table = ui.imageListTable;
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppDelegate::validateMenuItems);
  table->setDragOutHandler([this, exportRun](const QString& folder, const QList<int>& rows) {
    if (exportRun->IsExportRunning()) return false;
    // The drop target is waiting for our answer: the option checks, which
    // may show sheets, run once the drag has ended.
    QTimer::singleShot(0, exportRun,
                       [exportRun, folder, rows] { exportRun->NamesOfPromisedFilesDroppedAtDestination(folder, rows); });
    return true;
  }, {FileListTableModel::FilePathColumn, FileListTableModel::IconColumn});

  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::awakeFromNib() {
  Ui::MainWindow& ui = *ui_;
  // 1-5: entries that lead to the settings windows are not offered; the
  // option controls arrange themselves.
  for (QObject* hidden : {static_cast<QObject*>(ui.preferencesMenuItemOutlet),
                          static_cast<QObject*>(ui.generalSettingMenuItemOutlet),
                          static_cast<QObject*>(ui.watchFolderOptionMenuItemOutlet),
                          static_cast<QObject*>(window_->findChild<QAction*>(QStringLiteral("separator1MenuItemOutlet")))}) {
    if (auto* action = qobject_cast<QAction*>(hidden)) action->setVisible(false);
  }
  options_->ArrangeOptionControls();
  preferences_->BuildPreferencesWindow();
  ui.conversionSettingsViewOutlet->setVisible(ui.conversionSettingsViewOutlet->layout()->count() > 0);
  ArrangeTabOrder();

  // 6
  SetToolbarImages();
  // 7
  InitialiseUIControls();
  // 8
  if (rateApplicationObject_ == nullptr) {
    rateApplicationObject_ = new StoreRatingLink(
        settings_.bundleIdentifier,
        {settings_.ratingLookupHost, settings_.storeLinkScheme, settings_.storeLinkHost}, this);
  }
  // Without a lookup host the rating command could never do anything.
  ui.ratingToolbarItem->setVisible(!settings_.ratingLookupHost.isEmpty());
  // 9-11: the table takes drops and reveals on double click.
  ui.imageListTable->setAcceptDrops(true);
  files_->InitSortingInfo();
  connect(ui.imageListTable, &QAbstractItemView::doubleClicked, files_.get(),
          &FileListController::ImageListViewDoubleClick, Qt::UniqueConnection);
  // 12
  options_->ReadConversionOptionPreferences();
  options_->SetImageTypeSecondaryOption();
  // A language with longer texts than English may need more room than the
  // smallest size the form gives the window.
  window_->setMinimumSize(window_->minimumSize().expandedTo(window_->minimumSizeHint()));
  // 13
  exportRun_->isConversionCancelled = false;
  files_->ClearPasswordState();
  const QVariantMap stored = ReadPreferencesFile(kGeneralPreferencesFileFormat).value_or(QVariantMap());
  files_->ShowStoredAddOptions(stored);
  if (const std::optional<WindowPlacement> placement = WindowPlacementFrom(stored))
    RestorePlacement(*window_, *placement);
  // The watch folder as it was left, watching again if it was.
  watchFolder_->StartAutoWatchFolder();
}

void AppDelegate::ArrangeTabOrder() {
  // Tab goes from the list through the adding options below it and the
  // conversion options, as a person reads them, to the two buttons; the
  // list lets Tab go instead of moving between cells.
  const Ui::ConversionSettingsView& options = options_->ui();
  QWidget* adding = files_->addAccessoryView();
  const std::initializer_list<QWidget*> order{
      ui_->imageListTable,
      adding->findChild<QWidget*>(QStringLiteral("mAddRecursiveCheckBoxButton")),
      adding->findChild<QWidget*>(QStringLiteral("mMaintainDirCheckBoxButton")),
      options.destinationImageTypePopUpOutlet,
      options.imageResolutionPopUpOutlet,
      options.imageCompressionQuaitySliderOutlet,
      options.createSeparateFolderForEachFileButtonOutlet,
      options.pageRangeTypePopUpButtonOutlet,
      options.pageRangeStartTextFieldOutlet,
      options.pageRangeStartStepperOutlet,
      options.pageRangeEndTextFieldOutlet,
      options.pageRangeEndStepperOutlet,
      ui_->exportButton,
      ui_->exportAllButton,
  };
  for (auto it = order.begin(); std::next(it) != order.end(); ++it) QWidget::setTabOrder(*it, *std::next(it));
}

void AppDelegate::SetToolbarImages() {
  Ui::MainWindow& ui = *ui_;
  auto image = [](const char* name) { return TemplateIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))); };
  ui.addToolbarItem->setIcon(image("Add"));
  ui.removeToolbarItem->setIcon(image("Remove"));
  ui.removeAllToolbarItem->setIcon(image("RemoveAll"));
  ui.exportToolbarItem->setIcon(image("Convert"));
  ui.exportButton->setIcon(image("Convert"));
  ui.exportAllToolbarItem->setIcon(image("ConvertAll"));
  ui.exportAllButton->setIcon(image("ConvertAll"));
  ui.ratingToolbarItem->setIcon(image("Rating"));
  ui.helpToolbarItem->setIcon(image("Help"));
  window_->setWindowIcon(QIcon(QStringLiteral(":/images/pictavel.png")));
}

void AppDelegate::ContactSupportAction() { QDesktopServices::openUrl(QUrl(settings_.supportURL)); }

void AppDelegate::UserManualHelpAction() {
  const QString manual = QDir(ApplicationDataFolder()).filePath(QStringLiteral("Pictavel User Manual.pdf"));
  if (QFileInfo::exists(manual)) QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

void AppDelegate::RateApplicationAction() {
  QMetaObject::invokeMethod(rateApplicationObject_, &StoreRatingLink::RateApplicationAction, Qt::QueuedConnection);
}

void AppDelegate::applicationWillTerminate() {
  options_->WriteGeneralPrefOptions();
  QVariantMap values = WindowPlacementValues(CurrentPlacement(*window_));
  values.insert(files_->AddOptionValues());
  WriteGeneralPreferences(values);
}

}  // namespace pictavel
