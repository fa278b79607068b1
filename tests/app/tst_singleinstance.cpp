// A start while the running program quits: the quitting program takes
// nothing, and the start becomes the running program once it has ended.
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "desktop/SingleInstance.h"

using namespace pictavel;

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void startWhileQuittingWaitsForTheEnd_data();
  void startWhileQuittingWaitsForTheEnd();
};

void SingleInstanceTest::startWhileQuittingWaitsForTheEnd_data() {
  QTest::addColumn<bool>("connectsFirst");
  // The start finds the socket gone, or it is already waiting for an answer
  // when the program begins to quit.
  QTest::newRow("quit before the start") << false;
  QTest::newRow("quit while the start waits for its answer") << true;
}

void SingleInstanceTest::startWhileQuittingWaitsForTheEnd() {
  QFETCH(bool, connectsFirst);
  QTemporaryDir runtime;
  const QString name = runtime.filePath(QStringLiteral("session.socket"));
  auto running = std::make_unique<SingleInstance>(name);
  QVERIFY(running->Listen());
  QSignalSpy taken(running.get(), &SingleInstance::filesReceived);
  if (!connectsFirst) running->StopTakingFiles();

  const QStringList files{QStringLiteral("/tmp/a.pdf")};
  std::atomic<bool> done{false};
  std::optional<SingleInstance::Start> start;
  // A thread of Qt's own, since the start's socket needs one.
  std::unique_ptr<QThread> second(QThread::create([&] {
    SingleInstance instance(name);
    start = instance.HandOverOrListen(files, std::chrono::seconds(60));
    done = true;
  }));
  second->start();
  if (connectsFirst) {
    // The running program's event loop does not turn meanwhile, as while
    // it quits: the start connects and waits for the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    running->StopTakingFiles();
  }
  QTest::qWait(500);
  QVERIFY(!done);
  QCOMPARE(taken.count(), 0);
  running.reset();  // the quitting program has ended
  QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
  QVERIFY(second->wait(30000));
  QCOMPARE(start, std::optional(SingleInstance::Start::Running));
}

QTEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
