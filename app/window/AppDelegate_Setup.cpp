// The window as it starts, the help commands, the rating command and the
// end of the program.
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
#include <QSocketNotifier>
#include <QTimer>

#include "widgets/AddPanel.h"
#include "window/AppDelegate.h"
#include "widgets/CustomAlert.h"
#include "window/FileListTableModel.h"
#include "widgets/ImageListTableView.h"
#include "desktop/MacAppStoreRating.h"
#include "widgets/ProgressHUDView.h"
#include "widgets/TemplateIcon.h"
#include "desktop/Translations.h"
#include "ui_AddAccessoryView.h"
#include "ui_ConversionSettingsView.h"
#include "ui_ExportProgressSheet.h"
#include "ui_MainWindow.h"
#include "ui_PasswordDialog.h"
#include "ui_PreferencesWindow.h"
#include "desktop/PasswordKeyring.h"
#include "pictavel/FolderNotifier.h"
#include "pictavel/WatchBatch.h"
#include "pictavel/WatchQueue.h"

namespace pictavel {
namespace {

// Builds the main window, joins its commands to their handlers, brings it to its starting state
// and takes it down at the end. The constructor works in three steps, texts, then widgets and
// connections, then starting state, and each step uses pointers that the one before has set.
// Toolbar and context menu share the same action objects, so a change to an action shows in both.
// The starting state ends with the watch folder, which may begin watching at once. The destructor
// stops running work and joins the adding threads before the members they may still use are gone.
constexpr int kRowHeight = 48;

}  // namespace

AppDelegate::AppDelegate(const AppSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
  // qtTrId looks a text up at the moment it is called and answers the bare id when no catalogue is
  // installed, so this comes before anything sets a text.
  InstallTranslations();
  LoadInterface();
  awakeFromNib();
}

AppDelegate::~AppDelegate() {
  // The running watch batch ends after its document; nothing waits behind it.
  EndWatchBatches();
  // Quitting is granted at once: a running export stops like a cancelled
  // one, every thread waiting on the window is released, then the adding
  // threads are waited for, which stop at their next step.
  AbandonExport();
  // This has to come before the joins below: an adding thread that waits for the main thread could
  // never finish while the main thread is itself blocked in join.
  handOver_.Shutdown();
  CancelPendingAlertSheets();
  for (AddingThread& adding : addingThreads_) {
    // Joining a thread that is not joinable throws, and destroying one that still is ends the
    // program, so each entry is tested and then joined.
    if (adding.thread.joinable()) adding.thread.join();
  }
}

ImageListTableView* AppDelegate::imageListTable() const { return ui_->imageListTable; }

void AppDelegate::LoadInterface() {
  window_ = std::make_unique<QMainWindow>();
  ui_ = std::make_unique<Ui::MainWindow>();
  ui_->setupUi(window_.get());

  mMaintainDirAccessoryView = new QWidget(window_.get());
  accessoryUi_ = std::make_unique<Ui::AddAccessoryView>();
  accessoryUi_->setupUi(mMaintainDirAccessoryView);
  // A child widget that sits in no layout would appear in the window's top left corner when the
  // window is shown; hiding it explicitly prevents that.
  mMaintainDirAccessoryView->hide();

  BuildPasswordSheet();

  imageArray_ = new FileListTableModel(this);
  ImageListTableView* table = ui_->imageListTable;
  // The model comes first: the column settings below address sections that exist only once the
  // model has supplied its columns, and setModel also creates the selection model that
  // ConnectCommands connects to.
  table->setModel(imageArray_);
  table->setIconSize(QSize(42, 42));
  table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = table->horizontalHeader();
  // The header sends sectionClicked, which leads to HeaderClicked, only while its sections are
  // clickable.
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setMinimumSectionSize(36);
  // This form sets the mode of every column, so it must stand before the next line, which makes
  // the path column the exception; the other way round the stretch would be lost.
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(FileListTableModel::FilePathColumn, QHeaderView::Stretch);
  // The four set widths add up to 48 + 56 + 72 + 120 = 296 pixels. The path column takes what is
  // left, for example 504 in a view 800 pixels wide.
  header->resizeSection(FileListTableModel::IndexColumn, 48);
  header->resizeSection(FileListTableModel::IconColumn, 56);
  header->resizeSection(FileListTableModel::NumOfPagesColumn, 72);
  header->resizeSection(FileListTableModel::SizeColumn, 120);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  addSpinView_ = new ProgressHUDView(table);
  addSpinView_->setObjectName(QStringLiteral("addSpinView"));

  // The separator before the settings entries, hidden with them below.
  QAction* separator = ui_->editMenu->insertSeparator(ui_->preferencesMenuItemOutlet);
  // awakeFromNib finds the separator by this name, so both strings must stay the same; otherwise
  // it would remain visible above hidden entries.
  separator->setObjectName(QStringLiteral("separator1MenuItemOutlet"));

  // Rate and Help sit at the far end of the toolbar.
  auto* toolbarSpacer = new QWidget(ui_->mainToolbar);
  toolbarSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ui_->mainToolbar->insertWidget(ui_->ratingToolbarItem, toolbarSpacer);

  BuildContextMenu();
  ConnectCommands();
}

// The menu borrows existing actions and does not own them, so their text, icon, shortcut and
// enabled state need no upkeep here.
void AppDelegate::BuildContextMenu() {
  contextMenu_ = new QMenu(ui_->imageListTable);
  contextMenu_->setObjectName(QStringLiteral("imageListContextMenu"));
  contextMenu_->addAction(ui_->addToolbarItem);
  contextMenu_->addSeparator();
  contextMenu_->addAction(ui_->exportToolbarItem);
  contextMenu_->addAction(ui_->exportAllToolbarItem);
  contextMenu_->addSeparator();
  contextMenu_->addAction(ui_->selectAllMenuItem);
  contextMenu_->addAction(ui_->removeToolbarItem);
  contextMenu_->addAction(ui_->removeAllToolbarItem);
  contextMenu_->addSeparator();
  contextMenu_->addAction(ui_->revealInFinderContextMenuItem);
}

void AppDelegate::ConnectCommands() {
  Ui::MainWindow& ui = *ui_;
  ui.addToolbarItem->setShortcut(QKeySequence::Open);
  ui.removeToolbarItem->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)});
  ui.selectAllMenuItem->setShortcut(QKeySequence::SelectAll);
  ui.helpToolbarItem->setShortcut(QKeySequence::HelpContents);
  ui.quitMenuItem->setShortcut(QKeySequence::Quit);

  connect(ui.addToolbarItem, &QAction::triggered, this, &AppDelegate::AddFilesOrFolder);
  connect(ui.removeToolbarItem, &QAction::triggered, this, &AppDelegate::Remove);
  connect(ui.removeAllToolbarItem, &QAction::triggered, this, &AppDelegate::RemoveAll);
  connect(ui.selectAllMenuItem, &QAction::triggered, this, &AppDelegate::SelectAll);
  connect(ui.exportToolbarItem, &QAction::triggered, this, &AppDelegate::ExportAction);
  connect(ui.exportButton, &QPushButton::clicked, this, &AppDelegate::ExportAction);
  connect(ui.exportAllToolbarItem, &QAction::triggered, this, &AppDelegate::ExportAllAction);
  connect(ui.exportAllButton, &QPushButton::clicked, this, &AppDelegate::ExportAllAction);
  connect(ui.ratingToolbarItem, &QAction::triggered, this, &AppDelegate::RateApplicationAction);
  connect(ui.helpToolbarItem, &QAction::triggered, this, &AppDelegate::UserManualHelpAction);
  connect(ui.contactSupportMenuItem, &QAction::triggered, this, &AppDelegate::ContactSupportAction);
  // Queued, so that quitting begins from the event loop, after the menu or shortcut that triggered
  // it has been dealt with.
  connect(ui.quitMenuItem, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // The same slot serves the double click connected in awakeFromNib. Neither signal's argument
  // reaches it, so it has to find the row by itself.
  connect(ui.revealInFinderContextMenuItem, &QAction::triggered, this, &AppDelegate::ImageListViewDoubleClick);

  ImageListTableView* table = ui.imageListTable;
  // The position arrives in the coordinates of the viewport, not of the table; mapping it through
  // the table would shift the menu by the size of the headers.
  connect(table, &QWidget::customContextMenuRequested, this,
          [this, table](const QPoint& at) { contextMenu_->popup(table->viewport()->mapToGlobal(at)); });
  connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, &AppDelegate::HeaderClicked);
  // This holds for the selection model of the present model. Calling setModel again would bring a
  // new one, and the connection would have to be made again.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppDelegate::validateMenuItems);
  connect(imageArray_, &FileListTableModel::filesDropped, this, &AppDelegate::AcceptDrop);
  // Folder and rows come in as references but are used after the handler has returned, so the
  // inner lambda keeps copies of them.
  table->setDragOutHandler([this](const QString& folder, const QList<int>& rows) {
    if (IsExportRunning()) return false;
    // The drop target is waiting for our answer: the option checks, which
    // may show sheets, run once the drag has ended.
    QTimer::singleShot(0, this, [this, folder, rows] { NamesOfPromisedFilesDroppedAtDestination(folder, rows); });
    // The drop is accepted before the options have been checked, so true does not promise that an
    // export will start.
    return true;
  });

  connect(accessoryUi_->mAddRecursiveCheckBoxButton, &QCheckBox::toggled, this, &AppDelegate::AddRecursiveCheckAction);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

// The order matters: the option controls must exist before the tab order is laid through them, and
// the preferences window before StartAutoWatchFolder fills its fields. That call stays last
// because it may start watching, which should find the conversion options already read.
void AppDelegate::awakeFromNib() {
  Ui::MainWindow& ui = *ui_;
  // 1-5: entries that lead to the settings windows are not offered; the
  // option controls arrange themselves.
  for (QObject* hidden : {static_cast<QObject*>(ui.preferencesMenuItemOutlet),
                          static_cast<QObject*>(ui.generalSettingMenuItemOutlet),
                          static_cast<QObject*>(ui.watchFolderOptionMenuItemOutlet),
                          static_cast<QObject*>(window_->findChild<QAction*>(QStringLiteral("separator1MenuItemOutlet")))}) {
    // A null entry stays null through the cast and is skipped, so a separator that was not found
    // does no harm.
    if (auto* action = qobject_cast<QAction*>(hidden)) action->setVisible(false);
  }
  ArrangeOptionControls();
  BuildPreferencesWindow();
  // Judged after ArrangeOptionControls has run; a panel whose layout holds nothing is hidden
  // instead of leaving an empty area.
  ui.conversionSettingsViewOutlet->setVisible(ui.conversionSettingsViewOutlet->layout()->count() > 0);
  ArrangeTabOrder();

  // 6
  SetToolbarImages();
  // 7
  InitialiseUIControls();
  // 8
  if (rateApplicationObject_ == nullptr) {
    rateApplicationObject_ = new MacAppStoreRating(
        settings_.bundleIdentifier,
        {settings_.ratingLookupHost, settings_.storeLinkScheme, settings_.storeLinkHost}, this);
  }
  // Without a lookup host the rating command could never do anything.
  ui.ratingToolbarItem->setVisible(!settings_.ratingLookupHost.isEmpty());
  // 9-11: the table takes drops and reveals on double click.
  ui.imageListTable->setAcceptDrops(true);
  InitSortingInfo();
  // A unique connection is refused when the same pair is already joined, so running this method
  // again would not make one double click act twice.
  connect(ui.imageListTable, &QAbstractItemView::doubleClicked, this, &AppDelegate::ImageListViewDoubleClick,
          Qt::UniqueConnection);
  // 12
  ReadConversionOptionPreferences();
  SetImageTypeSecondaryOption();
  // 13
  isConversionCancelled = false;
  ClearPasswordState();
  // The check box reports only changes, so its handler is called once by hand to take in the state
  // the box starts with.
  AddRecursiveCheckAction();
  // The watch folder as it was left, watching again if it was.
  StartAutoWatchFolder();
}

void AppDelegate::ArrangeTabOrder() {
  // Tab goes from the list through the options, as a person reads them, to
  // the two buttons; the list lets Tab go instead of moving between cells.
  const Ui::ConversionSettingsView& options = *optionsUi_;
  const std::initializer_list<QWidget*> order{
      ui_->imageListTable,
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
  // Each call places the second widget right after the first, so the pairs must be joined from
  // front to back. Twelve widgets make eleven calls; the loop stops at the last one, which has no
  // successor, and relies on the list not being empty.
  for (auto it = order.begin(); std::next(it) != order.end(); ++it) QWidget::setTabOrder(*it, *std::next(it));
}

void AppDelegate::SetToolbarImages() {
  Ui::MainWindow& ui = *ui_;
  // The name becomes a resource path: "Add" gives ":/images/Add.png". A new icon name therefore
  // needs a PNG file of exactly that name in the resources.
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
  // When the manual is not in the data folder the command does nothing and shows no message.
  if (QFileInfo::exists(manual)) QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

void AppDelegate::RateApplicationAction() {
  // Queued, so the rating object starts its work only after the action's handler has returned. The
  // object is created in awakeFromNib, which must have run.
  QMetaObject::invokeMethod(rateApplicationObject_, &MacAppStoreRating::RateApplicationAction, Qt::QueuedConnection);
}

// Called through aboutToQuit, while the window and its controls still exist. The destructor does
// not write these options, so an exit that bypasses that signal leaves them unsaved.
void AppDelegate::applicationWillTerminate() { WriteGeneralPrefOptions(); }

}  // namespace pictavel
