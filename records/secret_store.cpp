/*
 * Keeps the records server's password in the desktop keyring through QtKeychain jobs, keyed by
 * PasswordKey(target) under one service name. StorePassword and LoadPassword start a job and
 * report through a callback run on the context object. LoadPasswordWaiting turns that callback
 * into a blocking call with a local event loop and a timeout. FillPassword chooses the password's
 * source for a program without a window, reaching the keyring last.
 */
#include "records/secret_store.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace records {
namespace {

// One service for the window and the CLI, whatever they call themselves.
const QString kService = QStringLiteral("sensortool records");

}  // namespace

void StorePassword(const DatabaseTarget& target, const QString& password, QObject* context,
                   std::function<void(bool stored)> done) {
  QKeychain::Job* job = nullptr;
  if (password.isEmpty()) {
    job = new QKeychain::DeletePasswordJob(kService);
  } else {
    auto* write = new QKeychain::WritePasswordJob(kService);
    write->setTextData(password);
    job = write;
  }
  // Never the plain-file fallback: that is what the keyring is there to avoid.
  job->setInsecureFallback(false);
  job->setKey(PasswordKey(target));
  const bool removing = password.isEmpty();
  QObject::connect(job, &QKeychain::Job::finished, context, [done, removing](QKeychain::Job* j) {
    // Removing an entry that is not there still counts as stored: either way the keyring holds no
    // password.
    done(j->error() == QKeychain::NoError || (removing && j->error() == QKeychain::EntryNotFound));
  });
  job->start();
}

void LoadPassword(const DatabaseTarget& target, QObject* context, std::function<void(const QString&)> done) {
  auto* job = new QKeychain::ReadPasswordJob(kService);
  job->setInsecureFallback(false);
  job->setKey(PasswordKey(target));
  QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* j) {
    // Any error, a missing entry included, gives an empty text.
    done(j->error() == QKeychain::NoError ? static_cast<QKeychain::ReadPasswordJob*>(j)->textData() : QString());
  });
  job->start();
}

QString LoadPasswordWaiting(const DatabaseTarget& target, int timeoutMs) {
  QEventLoop loop;
  QString password;
  bool answered = false;
  LoadPassword(target, &loop, [&](const QString& found) {
    password = found;
    answered = true;
    loop.quit();
  });
  // If the answer came inside LoadPassword, its quit() found no running loop, so exec() would wait
  // out the whole timeout; answered skips it.
  if (!answered) {
    // On timeout password stays empty; the timer belongs to loop and goes with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return password;
}

bool FillPassword(DatabaseTarget* target, bool savedChoice, const QString& passwordFile, QString* error) {
  if (target->kind != DatabaseTarget::PostgreSQL) return true;
  if (!passwordFile.isEmpty()) {
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("无法读取密码文件 %1：%2").arg(passwordFile, file.errorString());
      return false;
    }
    // Only the first line, with line endings removed: "secret\r\n" gives "secret".
    target->password = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return true;
  }
  // Every branch succeeds, and the password may stay empty.
  if (!target->password.isEmpty() || qEnvironmentVariableIsSet("PGPASSWORD") || !savedChoice) return true;
  // A keyring that does not answer in this time is as good as none.
  target->password = LoadPasswordWaiting(*target, 5000);
  return true;
}

}  // namespace records
