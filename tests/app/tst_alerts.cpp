// Alert sheets from the main thread and from workers, and the rating link's
// lookup and its JSON scanner.
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <thread>

#include "widgets/CustomAlert.h"
#include "desktop/StoreRatingLink.h"

using namespace pictavel;

namespace {

// Runs the event loop of the calling thread until a message box is the active modal widget, and
// gives null after ten seconds. It has to run on the main thread: either directly, while a worker
// waits for its answer, or from a timer that fires inside the sheet's own event loop.
QMessageBox* WaitForSheet() {
  QMessageBox* box = nullptr;
  QDeadlineTimer deadline(10000);
  while (box == nullptr && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  }
  return box;
}

// Compares the whole title and gives null when no button carries it.
QAbstractButton* ButtonTitled(QMessageBox* box, const QString& title) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == title) return button;
  }
  return nullptr;
}

}  // namespace

// Covers the sheet's answers and then the rating link. A call of RunCustomAlertSheet returns only
// once the sheet is answered, so each test arranges the click from elsewhere: from a timer queued
// before the call, or from the main thread while a worker makes it. Each test row gets a window of
// its own.
class AlertsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    window_ = std::make_unique<QMainWindow>();
    window_->resize(400, 300);
    window_->show();
  }
  void cleanup() { window_.reset(); }

  void answerCodes_data();
  void answerCodes();
  void escapeOnlyCancels_data();
  void escapeOnlyCancels();
  void workerStaysBlockedWhileTheWindowWorks();
  void messageShownAsTyped();
  void scannerFindsValues_data();
  void scannerFindsValues();
  void lookupLearnsTheIdentifier_data();
  void lookupLearnsTheIdentifier();

 private:
  std::unique_ptr<QMainWindow> window_;
};

// The same three answers are expected from both threads: 1 for the default button, 0 for the
// alternate and -1 for the other one.
void AlertsTest::answerCodes_data() {
  QTest::addColumn<bool>("fromWorker");
  QTest::addColumn<QString>("press");
  QTest::addColumn<int>("code");
  for (bool worker : {false, true}) {
    const char* where = worker ? "worker" : "main";
    QTest::addRow("%s: default", where) << worker << "Yes" << 1;
    QTest::addRow("%s: alternate", where) << worker << "Cancel" << 0;
    QTest::addRow("%s: other", where) << worker << "Later" << -1;
  }
}

void AlertsTest::answerCodes() {
  QFETCH(bool, fromWorker);
  QFETCH(QString, press);
  QFETCH(int, code);
  auto show = [this] {
    return RunCustomAlertSheet("Title", "Message", "Yes", QStringLiteral("Cancel"), QStringLiteral("Later"),
                               window_.get());
  };
  // Atomic because the worker stores the answer and the main thread reads it.
  std::atomic<int> answer{CustomAlert::kWaitingCode};
  if (fromWorker) {
    std::thread worker([&] { answer = show(); });
    QMessageBox* box = WaitForSheet();
    QVERIFY(box != nullptr);
    QCOMPARE(box->buttons().size(), 3);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->parentWidget(), window_.get());
    // The click must come before the join: the worker returns only after an answer, and a main
    // thread waiting in join could not deliver one.
    ButtonTitled(box, press)->click();
    worker.join();
  } else {
    // Queued before the call below, which blocks this thread; the timer then fires in the event
    // loop the sheet runs.
    QTimer::singleShot(0, this, [&] {
      QMessageBox* box = WaitForSheet();
      if (box != nullptr) ButtonTitled(box, press)->click();
    });
    answer = show();
  }
  QCOMPARE(answer.load(), code);
}

void AlertsTest::escapeOnlyCancels_data() {
  QTest::addColumn<QString>("defaultButton");
  QTest::addColumn<QString>("alternate");  // empty: a message with one button
  QTest::addColumn<bool>("closeButton");   // the window's close button instead of Escape
  QTest::addColumn<int>("code");           // the answer given; 99: the sheet stays
  const QString ok = qtTrId("OkButtonString");
  for (bool close : {false, true}) {
    const char* how = close ? "close button" : "escape";
    QTest::addRow("%s: plain message", how) << ok << QString() << close << 1;
    QTest::addRow("%s: cancel button", how) << ok << qtTrId("CancelTitle") << close << 0;
    // The closing report: OK and a button that opens the destination.
    QTest::addRow("%s: OK beside a button that acts", how) << ok << QStringLiteral("Open Destination") << close << 1;
    // Neither button is an OK or a Cancel, so dismissing the sheet must not choose one of them and
    // the sheet has to stay.
    QTest::addRow("%s: only buttons that act", how)
        << QStringLiteral("Convert") << QStringLiteral("Open Destination") << close << 99;
  }
}

void AlertsTest::escapeOnlyCancels() {
  QFETCH(QString, defaultButton);
  QFETCH(QString, alternate);
  QFETCH(bool, closeButton);
  QFETCH(int, code);
  // An empty title in the row stands for no second button at all, which is not the same as a
  // button without text.
  std::optional<QString> second;
  if (!alternate.isEmpty()) second = alternate;
  bool stillShown = false;
  QTimer::singleShot(0, this, [&] {
    // A guarded pointer, since the box may be deleted while it closes; it then reads as null and
    // counts as no longer shown.
    QPointer<QMessageBox> box = WaitForSheet();
    if (box == nullptr) return;
    if (closeButton) box->close();
    else QTest::keyClick(box, Qt::Key_Escape);
    // Lets the close or the key take effect before the sheet is looked at.
    QCoreApplication::processEvents();
    stillShown = box != nullptr && box->isVisible();
    // A sheet that stayed is answered with its default button, or the call below would never
    // return. This is why the rows with 99 end with answer 1.
    if (stillShown) ButtonTitled(box, defaultButton)->click();
  });
  const int answer = RunCustomAlertSheet("Title", "Message", defaultButton, second, std::nullopt, window_.get());
  if (code == 99) {
    // The answer 1 alone would prove nothing here, as a dismissal taken for OK gives it too.
    QVERIFY(stillShown);
    QCOMPARE(answer, 1);
  } else {
    QVERIFY(!stillShown);
    QCOMPARE(answer, code);
  }
}

void AlertsTest::workerStaysBlockedWhileTheWindowWorks() {
  std::atomic<bool> returned{false};
  std::atomic<int> answer{CustomAlert::kWaitingCode};
  std::thread worker([&] {
    // No title is given for any button, yet the sheet must still have one to answer it with.
    answer = RunCustomAlertSheet("Only OK", "", QString(), std::nullopt, std::nullopt, window_.get());
    returned = true;
  });
  QMessageBox* box = WaitForSheet();
  QVERIFY(box != nullptr);
  QCOMPARE(box->buttons().size(), 1);
  // The main thread goes on: timers fire and the window repaints and
  // resizes, while the worker is still waiting for the answer.
  bool timerFired = false;
  QTimer::singleShot(50, this, [&] { timerFired = true; });
  QTRY_VERIFY(timerFired);
  window_->resize(500, 320);
  QTRY_COMPARE(window_->width(), 500);
  // Leaves the worker time to return too early, so that the check after it can notice.
  QTest::qWait(100);
  QVERIFY(!returned);
  box->buttons().first()->click();
  worker.join();
  QVERIFY(returned);
  QCOMPARE(answer.load(), 1);
}

void AlertsTest::messageShownAsTyped() {
  // Holds a percent sign, a tag and two kinds of placeholder, each of which would change if the
  // text were used as a format or as rich text.
  const QString message = QStringLiteral("100% done <b>%@</b> %1");
  QTimer::singleShot(0, this, [&] {
    QMessageBox* box = WaitForSheet();
    if (box == nullptr) return;
    QCOMPARE(box->informativeText(), message);
    // The name Qt itself gives to the label inside a message box.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(label != nullptr);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    box->buttons().first()->click();
  });
  QCOMPARE(RunCustomAlertSheet("Percent", message, "OK", std::nullopt, std::nullopt, window_.get()), 1);
}

// These rows pin down a text scanner, not a JSON parser: a plain value runs from its key to the
// next comma, wherever that comma stands.
void AlertsTest::scannerFindsValues_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("json");
  QTest::addColumn<QVariant>("value");  // invalid: none
  QTest::newRow("number") << "trackId" << R"({"trackId": 123456, "x": 1})" << QVariant("123456");
  QTest::newRow("quoted text holding commas") << "a" << R"({"a": "x,y", "b": 2})" << QVariant("x,y");
  // No comma follows the 2, so no value is found, although the key is there.
  QTest::newRow("last member, no comma anywhere after") << "a" << R"({"b": 1, "a": 2})" << QVariant();
  // The next comma comes after the brace, so the value is "2}" and not "2".
  QTest::newRow("last member runs to the next comma") << "a" << R"({"a": 2}, {"c": 3})" << QVariant("2}");
  // The raw string holds a backslash and a t; the expected value holds a real tab.
  QTest::newRow("escaped tab") << "a" << R"({"a": "1\t2", "b": 0})" << QVariant("1\t2");
  // Two backslashes stand for one, so the n after them stays a letter and does not become a line
  // break.
  QTest::newRow("escaped backslash before n") << "a" << R"({"a": "1\\n", "b": 0})" << QVariant("1\\n");
  QTest::newRow("unicode escape") << "a" << R"({"a": "caf\u00e9", "b": 0})" << QVariant(QStringLiteral("café"));
  // The nested 7 comes earlier in the text than the outer 8, and nesting does not count.
  QTest::newRow("first occurrence anywhere") << "a" << R"({"x": {"a": 7, "y": 1}, "a": 8, "z": 0})" << QVariant("7");
  QTest::newRow("missing key") << "zz" << R"({"a": 1, "b": 2})" << QVariant();
}

void AlertsTest::scannerFindsValues() {
  QFETCH(QString, key);
  QFETCH(QString, json);
  QFETCH(QVariant, value);
  const std::optional<QString> found = StoreRatingLink::valueForKeyInJSON(key, json);
  QCOMPARE(found.has_value(), value.isValid());
  if (found) QCOMPARE(*found, value.toString());
}

// An identifier of 0 means that nothing was learned. The rows vary the order of the members, their
// nesting and the type of the number.
void AlertsTest::lookupLearnsTheIdentifier_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<quint64>("identifier");
  QTest::newRow("bundle first") << QByteArray(R"({"results": [{"bundleId": "org.test.App", "trackId": 42, "x": 0}]})")
                                << quint64(42);
  QTest::newRow("track first") << QByteArray(R"({"results": [{"trackId": 77, "bundleId": "org.test.App", "x": 0}]})")
                               << quint64(77);
  QTest::newRow("another application") << QByteArray(R"({"bundleId": "org.other.App", "trackId": 5, "x": 0})")
                                       << quint64(0);
  QTest::newRow("not a number") << QByteArray(R"({"bundleId": "org.test.App", "trackId": "abc", "x": 0})")
                                << quint64(0);
  QTest::newRow("number in quotes") << QByteArray(R"({"results": [{"bundleId": "org.test.App", "trackId": "42"}]})")
                                    << quint64(42);
  QTest::newRow("application nested deeper")
      << QByteArray(R"({"resultCount": 1, "results": [{"seller": {"name": "n"}, "bundleId": "org.test.App", "trackId": 9}]})")
      << quint64(9);
  // No comma follows the 8, a case in which the scanner rows above find nothing; the lookup still
  // has to give 8.
  QTest::newRow("last member of its object") << QByteArray(R"({"results": [{"bundleId": "org.test.App", "trackId": 8}]})")
                                             << quint64(8);
  QTest::newRow("not JSON") << QByteArray("bundleId: org.test.App, trackId: 42,") << quint64(0);
}

// A local server plays the store: it takes one lookup, sends the row's body and closes. The test
// then checks the request line, the identifier learned and the link built from it.
void AlertsTest::lookupLearnsTheIdentifier() {
  QFETCH(QByteArray, body);
  QFETCH(quint64, identifier);
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost));
  QByteArray request;
  connect(&server, &QTcpServer::newConnection, this, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      request += socket->readAll();
      // The request may arrive in pieces, so the reply waits for the blank line that ends the
      // headers.
      if (!request.contains("\r\n\r\n")) return;
      // The reply states no length; under HTTP/1.0 its end is the closing of the connection.
      socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + body);
      socket->disconnectFromHost();
    });
  });
  // The server listened without naming a port, so the system picked a free one, which is read back
  // here.
  const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
  StoreRatingLink rating(QStringLiteral("org.test.App"), {host, QStringLiteral("appstream"), QStringLiteral("store.test")});
  rating.setAppStoreCountry(QStringLiteral("DE"));
  QTRY_VERIFY(request.contains("\r\n\r\n"));
  QVERIFY(request.startsWith("GET //lookup?country=DE&bundleId=org.test.App HTTP/1.0\r\n"));
  QTRY_COMPARE(rating.appStoreID(), identifier);
  // For an expected 0 the comparison above can pass before the reply is handled. The pause and the
  // second comparison catch a wrong identifier that arrives late.
  QTest::qWait(50);
  QCOMPARE(rating.appStoreID(), identifier);
  if (identifier != 0) QCOMPARE(rating.ratingsURL().toString(), QStringLiteral("appstream://store.test/app/id%1").arg(identifier));
}

QTEST_MAIN(AlertsTest)
#include "tst_alerts.moc"
