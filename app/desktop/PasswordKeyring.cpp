#include "desktop/PasswordKeyring.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace pictavel {
namespace {

constexpr char kPasswordKey[] = "WatchFolderPassword";
// A keyring that does not answer in this time counts as absent.
constexpr int kKeyringTimeoutMs = 5000;

// What a job answered; shared with the job's handler, which may run after
// a time-out has given up waiting for it.
struct JobAnswer {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString text;
};

// Runs `job` to its end and answers what it said; a job that does not
// finish in time counts as failed. The job deletes itself once finished.
std::shared_ptr<JobAnswer> RunJob(QKeychain::Job* job) {
  auto answer = std::make_shared<JobAnswer>();
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* done) {
    answer->finished = true;
    answer->error = done->error();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) answer->text = read->textData();
  });
  QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->start();
  if (!answer->finished) loop.exec();
  return answer;
}

bool Answered(const JobAnswer& answer) {
  return answer.finished && (answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound);
}

}  // namespace

PasswordKeyring::PasswordKeyring(QString service, bool useKeyring)
    : service_(std::move(service)), available_(useKeyring) {}

QString PasswordKeyring::password() {
  if (held_) return *held_;
  held_ = QString();
  if (!available_) return *held_;
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(QLatin1String(kPasswordKey));
  const std::shared_ptr<JobAnswer> answer = RunJob(job);
  if (!Answered(*answer)) {
    available_ = false;
    return *held_;
  }
  held_ = answer->text;
  return *held_;
}

void PasswordKeyring::setPassword(const QString& password) {
  held_ = password;
  if (!available_) return;
  QKeychain::Job* job = nullptr;
  if (password.isEmpty()) {
    job = new QKeychain::DeletePasswordJob(service_);
  } else {
    auto* write = new QKeychain::WritePasswordJob(service_);
    write->setTextData(password);
    job = write;
  }
  job->setKey(QLatin1String(kPasswordKey));
  if (!Answered(*RunJob(job))) available_ = false;
}

}  // namespace pictavel
