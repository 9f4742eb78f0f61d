/*
 * Builds the records settings window, which chooses between the local SQLite file and a PostgreSQL
 * URL while keeping the password out of the URL field. SetDatabaseUrl moves a password found in
 * the URL into the masked field, or asks the keyring for one. TestConnection opens a
 * RecordDatabase on a worker thread through m_watcher. accept validates and saves the URL, then
 * waits for the keyring to store a typed password before closing. m_storing holds off a second OK
 * while that keyring call is outstanding.
 */
#include "records/record_settings_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "records/database_url.h"
#include "records/record_database.h"
#include "records/secret_store.h"

namespace records {

RecordSettingsDialog::RecordSettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("记录设置"));
  // The local choice names the default file with the platform's separators.
  m_local = new QRadioButton(
      tr("本机数据库（SQLite）：%1").arg(QDir::toNativeSeparators(DefaultDatabaseFile())), this);
  m_server = new QRadioButton(tr("PostgreSQL 服务器（多台电脑共用一份记录）"), this);
  m_url = new QLineEdit(this);
  m_url->setPlaceholderText(tr("postgresql://用户@主机:5432/数据库"));
  m_password = new QLineEdit(this);
  m_password->setObjectName(QStringLiteral("passwordEdit"));
  m_password->setEchoMode(QLineEdit::Password);
  m_password->setPlaceholderText(tr("密码（保存在系统密钥环中）"));
  auto* hint = new QLabel(
      tr("连接串示例：postgresql://lab@db.plant:5432/records；本机套接字：postgresql://lab@%2Fvar%2Frun%2Fpostgresql/records。"
                     "密码可写在连接串中，或放在 PostgreSQL 的 .pgpass 文件里。"),
      this);
  hint->setWordWrap(true);
  m_test = new QPushButton(tr("测试连接"), this);
  m_result = new QLabel(this);
  m_result->setWordWrap(true);
  m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_local);
  layout->addWidget(m_server);
  layout->addWidget(m_url);
  layout->addWidget(m_password);
  layout->addWidget(hint);
  layout->addWidget(m_test, 0, Qt::AlignLeft);
  layout->addWidget(m_result);
  layout->addWidget(buttons);

  // Toggling the server choice enables or disables the URL and password fields together.
  connect(m_server, &QRadioButton::toggled, m_url, &QWidget::setEnabled);
  connect(m_server, &QRadioButton::toggled, m_password, &QWidget::setEnabled);
  // A password pasted with the URL leaves the visible field at once.
  connect(m_url, &QLineEdit::editingFinished, this, [this] {
    // WithoutPassword differs from the trimmed text only when the URL held a password.
    // SetDatabaseUrl then moves that password to the masked field and rewrites the URL without it.
    if (WithoutPassword(m_url->text()) != m_url->text().trimmed()) SetDatabaseUrl(m_url->text());
  });
  connect(m_test, &QPushButton::clicked, this, &RecordSettingsDialog::TestConnection);
  connect(buttons, &QDialogButtonBox::accepted, this, &RecordSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(&m_watcher, &QFutureWatcher<QString>::finished, this, [this] {
    m_test->setEnabled(true);
    // An empty error string from the worker means the database opened.
    const QString error = m_watcher.result();
    m_result->setText(error.isEmpty() ? tr("连接成功，记录格式版本 %1。").arg(kSchemaVersion)
                                      : tr("连接失败：%1").arg(error));
    emit TestFinished(error.isEmpty());
  });
  SetDatabaseUrl(SavedDatabaseUrl());
}

// Blocks until any running test returns, so the watcher is not destroyed while its future is still
// running.
RecordSettingsDialog::~RecordSettingsDialog() { m_watcher.waitForFinished(); }

QString RecordSettingsDialog::DatabaseUrl() const { return m_server->isChecked() ? m_url->text().trimmed() : QString(); }

void RecordSettingsDialog::SetDatabaseUrl(const QString& url) {
  // An empty or blank URL selects the local file.
  const bool server = !url.trimmed().isEmpty();
  (server ? m_server : m_local)->setChecked(true);
  // The fields are enabled here as well as through the toggled signal, because setChecked emits
  // nothing when the button already has that state.
  m_url->setEnabled(server);
  m_password->setEnabled(server);
  DatabaseTarget target;
  QString error;
  if (ParseDatabaseUrl(url, &target, &error) && target.kind == DatabaseTarget::PostgreSQL) {
    // A password written in the URL wins over anything already in the field.
    if (!target.password.isEmpty()) {
      m_password->setText(target.password);
    } else if (m_password->text().isEmpty()) {
      // What the keyring holds for the server, once it answers.
      m_password->setPlaceholderText(tr("密码（保存在系统密钥环中）"));
      // The keyring answers later; its answer fills the field only if the operator has not typed a
      // password in the meantime.
      LoadPassword(target, this, [this](const QString& found) {
        if (m_password->text().isEmpty()) m_password->setText(found);
      });
    }
  }
  // The visible URL loses its password whether or not it parsed.
  m_url->setText(WithoutPassword(url));
}

QString RecordSettingsDialog::Password() const { return m_server->isChecked() ? m_password->text() : QString(); }

QString RecordSettingsDialog::ResultText() const { return m_result->text(); }

void RecordSettingsDialog::TestConnection() {
  DatabaseTarget target;
  QString error;
  if (!ParseDatabaseUrl(DatabaseUrl(), &target, &error)) {
    m_result->setText(error);
    emit TestFinished(false);
    return;
  }
  // A typed password replaces any in the URL, for this test only.
  if (!Password().isEmpty()) target.password = Password();
  m_test->setEnabled(false);
  m_result->setText(tr("正在连接 %1…").arg(target.Describe()));
  // The worker builds its own RecordDatabase, since a Qt SQL connection may be used only from the
  // thread that opened it. The lambda captures target by value, so the dialog's fields are not
  // read from the worker.
  m_watcher.setFuture(QtConcurrent::run([target] {
    RecordDatabase db;
    QString error;
    db.Open(target, &error);
    return error;
  }));
}

void RecordSettingsDialog::accept() {
  DatabaseTarget target;
  QString error;
  // With the server chosen, an empty URL is refused before parsing.
  const bool missing = m_server->isChecked() && m_url->text().trimmed().isEmpty();
  if (missing) error = tr("请填写 PostgreSQL 连接串");
  if (missing || !ParseDatabaseUrl(DatabaseUrl(), &target, &error)) {
    m_result->setText(error);
    m_url->setFocus();
    return;
  }
  // A keyring store from an earlier OK is still running, so pressing OK again does nothing until
  // it answers.
  if (m_storing) return;
  // The URL is saved before the password step, so it is kept even if the keyring later fails.
  SaveDatabaseUrl(DatabaseUrl());
  if (target.kind != DatabaseTarget::PostgreSQL) {
    QDialog::accept();
    return;
  }
  // This run uses the password whatever the keyring says; the keyring
  // decides whether the next one finds it.
  const QString password = Password();
  if (password.isEmpty()) {
    // An emptied field drops what the keyring held; nothing to wait for.
    StorePassword(target, QString(), this, [](bool) {});
    QDialog::accept();
    return;
  }
  RememberPassword(target, password);
  m_storing = true;
  m_result->setText(tr("正在把密码存入系统密钥环…"));
  StorePassword(target, password, this, [this](bool stored) {
    m_storing = false;
    if (stored) {
      QDialog::accept();
      return;
    }
    // Nothing was kept; a second OK closes the window with that understood.
    m_password->clear();
    m_result->setText(tr("没有可用的系统密钥环，密码未保存（仅本次运行使用）。"
                         "可把密码写入 PostgreSQL 的 ~/.pgpass 文件，或设置环境变量 PGPASSWORD。"));
    emit PasswordNotKept();
  });
}


}  // namespace records
