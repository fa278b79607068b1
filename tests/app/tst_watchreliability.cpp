// Reliability of the window's watch folder: a thousand arrivals while
// watching, then quiet. Long (about a minute); label "reliability".
#include <QtTest>

#include "PreferencesTestSupport.h"
#include "support/WatchArrivals.h"

using namespace pictavel;
using namespace pictavel::test;

class WatchReliabilityTest : public QObject {
  Q_OBJECT

 private slots:
  void eachGoodArrivalConvertedOnceAndTheWatchGoesQuiet();
};

void WatchReliabilityTest::eachGoodArrivalConvertedOnceAndTheWatchGoesQuiet() {
  TemporaryConfig config;
  QTemporaryDir folders;
  const QString source = QDir(folders.path()).filePath(QStringLiteral("in"));
  const QString images = QDir(folders.path()).filePath(QStringLiteral("out"));
  const QString moved = QDir(folders.path()).filePath(QStringLiteral("done"));
  for (const QString& folder : {source, images, moved}) QVERIFY(QDir().mkpath(folder));
  QVERIFY(WritePreferencesFile({{pref::kImageType, 7}, {pref::kImageResolutionOption, 9}},
                               kGeneralPreferencesFileFormat));
  // The real settling time of the window.
  AppDelegate delegate(TestSettings(1000));
  delegate.watchFolder().SetWatchFolderURL(DropBoxRole::Source, source);
  delegate.watchFolder().SetWatchFolderURL(DropBoxRole::Destination, images);
  delegate.watchFolder().SetWatchFolderURL(DropBoxRole::MoveFiles, moved);
  delegate.preferences().preferencesUi()->moveToFolderCellOutlet->click();
  delegate.watchFolder().DoFolderWatch();
  QVERIFY(delegate.IsWatching());

  const std::vector<watch_arrivals::Arrival> plan = watch_arrivals::Plan(1000);
  // The arrivals come from another thread while this one runs the window.
  std::atomic<bool> delivered{false};
  std::thread writer([&] {
    watch_arrivals::Deliver(PICTAVEL_CORPUS_DIR, source.toStdString(), plan);
    delivered = true;
  });
  QDeadlineTimer deadline(240000);
  while (!(delivered && watch_arrivals::OnlyBadFilesLeft(source.toStdString(), plan)) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  writer.join();
  // Batches caused by our own moves run out; then nothing is left to do.
  QTest::qWait(1500);
  QVERIFY(delegate.watchFolder().WaitForWatchQueueIdle(60000));
  const auto before = watch_arrivals::OwnProcessorTime();
  QTest::qWait(3000);
  const auto busy = watch_arrivals::OwnProcessorTime() - before;
  QVERIFY2(busy < std::chrono::milliseconds(150), qPrintable(QStringLiteral("%1 ms busy").arg(busy.count())));
  QVERIFY(delegate.watchFolder().WaitForWatchQueueIdle(100));

  const auto problems = watch_arrivals::Check(source.toStdString(), images.toStdString(), moved.toStdString(), plan);
  for (const std::string& problem : problems) qWarning("%s", problem.c_str());
  QVERIFY(problems.empty());
}

QTEST_MAIN(WatchReliabilityTest)
#include "tst_watchreliability.moc"
