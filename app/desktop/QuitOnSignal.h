// Ends the program the ordinary way when the session or the terminal asks
// it to (SIGTERM at logout, SIGHUP, SIGINT): the application quits its
// event loop, so everything that is stored at quit is stored.
#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace pictavel {

class QuitOnSignal : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one object at a time. The previous handlers come
  // back when it is destroyed.
  explicit QuitOnSignal(QObject* parent = nullptr);
  ~QuitOnSignal() override;
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

  // Whether the handlers are in place (a socket pair could be made).
  bool isActive() const { return notifier_ != nullptr; }

 signals:
  // A signal arrived; the application has been asked to quit.
  void quitRequested(int signalNumber);

 private:
  void ReadSignals();

  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, kSignals.size()> previous_{};
  int sockets_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pictavel
