// The calibration records window over a real SQLite file: filters,
// selection, and the CSV and PDF certificate it exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/language.h"
#include "records/calibration_records_window.h"
#include "records/record_settings_dialog.h"
#include "records/record_store.h"
#include "records/secret_store.h"

namespace {

using namespace records;

const QDateTime kT0 = QDateTime(QDate(2026, 3, 14), QTime(8, 0), Qt::UTC);

CalibrationRecord Calibration(quint32 serial, int day, const QString& kind, double airAfter) {
  CalibrationRecord c;
  c.kind = kind;
  c.serial = serial;
  c.address = 1;
  c.operatorName = QStringLiteral("lab");
  c.time = kT0.addDays(day);
  c.before = SensorSnapshot{95.5, 0, 20.0, 101.3, 62.35, 27.8};
  c.after = SensorSnapshot{100.0, 0, 20.1, 101.3, 62.35, airAfter};
  c.stable = day != 2;
  // Stored as codes; the zero calibration's row is one written before them,
  // with the Chinese text itself, and reads as the same code.
  c.stabilityText = !c.stable ? QStringLiteral("do_moving:0.8")
                    : kind == QLatin1String("zero") ? QStringLiteral("稳定")
                                                    : QStringLiteral("stable");
  return c;
}

QString Output(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

void Select(QTableWidget* table, const QList<int>& rows) {
  table->clearSelection();
  for (int r : rows)
    table->selectionModel()->select(table->model()->index(r, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(CalibrationRecordsWindow, FiltersSelectionAndExports) {
  QTemporaryDir dir;
  DatabaseTarget t;
  t.file = dir.filePath(QStringLiteral("records.sqlite"));
  {
    RecordStore store(t);
    store.AddCalibration(Calibration(20240001u, 0, QStringLiteral("zero"), 27.8));
    store.AddCalibration(Calibration(20240001u, 2, QStringLiteral("air"), 27.512));
    store.AddCalibration(Calibration(20240002u, 1, QStringLiteral("factory"), 27.0));
    ASSERT_TRUE(store.WaitUntilWritten(30000));
  }
  CalibrationRecordsWindow window(t);
  auto* table = window.findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  QSignalSpy loaded(&window, &CalibrationRecordsWindow::Loaded);

  const struct {
    quint32 serial;
    int rows;
  } filters[] = {{0, 3}, {20240001u, 2}, {20240002u, 1}, {99u, 0}};
  for (const auto& f : filters) {
    window.ShowSerial(f.serial);
    ASSERT_TRUE(loaded.wait(30000)) << f.serial;
    EXPECT_EQ(window.Rows().size(), f.rows) << f.serial;
    EXPECT_EQ(table->rowCount(), f.rows) << f.serial;
  }

  window.ShowSerial(20240001u);
  ASSERT_TRUE(loaded.wait(30000));
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("空气标定"));
  EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("未稳定（氧值波动 0.8）"));
  EXPECT_EQ(table->item(1, 6)->text(), QStringLiteral("100 %"));

  QString error;
  Select(table, {});
  EXPECT_FALSE(window.ExportCsv(dir.filePath(QStringLiteral("none.csv")), &error));
  EXPECT_FALSE(error.isEmpty());
  Select(table, {0, 1});
  const QString csvPath = dir.filePath(QStringLiteral("two.csv"));
  ASSERT_TRUE(window.ExportCsv(csvPath, &error)) << error.toStdString();
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].contains(QStringLiteral("27.512")));
  EXPECT_FALSE(window.ExportCertificate(dir.filePath(QStringLiteral("two.pdf")), &error));  // one at a time

  Select(table, {1});
  const QString pdf = dir.filePath(QStringLiteral("certificate.pdf"));
  ASSERT_TRUE(window.ExportCertificate(pdf, &error)) << error.toStdString();
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
    ADD_FAILURE() << "pdfinfo (Debian package poppler-utils) missing: the certificate's content is not checked";
    return;
  }
  EXPECT_TRUE(Output(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  // The CJK font maps some characters to their radicals (气 to ⽓): compare
  // in compatibility form.
  const QString text =
      Output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).normalized(QString::NormalizationForm_KC);
  for (const char* expected : {"标定证书", "20240001", "空气标定", "lab", "未稳定", "27.512", "95.5", "101.3"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

  EXPECT_FALSE(window.ExportCertificate(dir.filePath(QStringLiteral("no/such/folder/c.pdf")), &error));
  EXPECT_FALSE(error.isEmpty());

  // In English the kind and stability columns and the whole certificate
  // follow; the exported CSV holds the codes in either language.
  i18n::Translators translators;
  translators.Apply(*qApp, i18n::Language::English);
  CalibrationRecordsWindow englishWindow(t);
  table = englishWindow.findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  QSignalSpy englishLoaded(&englishWindow, &CalibrationRecordsWindow::Loaded);
  englishWindow.ShowSerial(0);
  ASSERT_TRUE(englishLoaded.wait(30000));
  ASSERT_EQ(table->rowCount(), 3);
  const QRegularExpression cjk(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
  QStringList cells;
  for (int row = 0; row < table->rowCount(); ++row)
    for (int column = 0; column < table->columnCount(); ++column) cells << table->item(row, column)->text();
  EXPECT_FALSE(cells.join(u'|').contains(cjk)) << cells.join(u'|').toStdString();
  EXPECT_TRUE(cells.contains(QStringLiteral("Air calibration"))) << cells.join(u'|').toStdString();
  EXPECT_TRUE(cells.contains(QStringLiteral("Not stable (oxygen value moving 0.8)"))) << cells.join(u'|').toStdString();
  EXPECT_TRUE(cells.contains(QStringLiteral("Stable"))) << "the row stored before the codes";
  int airRow = -1;
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->item(row, 1)->text() == QLatin1String("Air calibration")) airRow = row;
  ASSERT_GE(airRow, 0);
  Select(table, {airRow});
  csv.close();
  ASSERT_TRUE(englishWindow.ExportCsv(csvPath, &error)) << error.toStdString();
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QString exported = QString::fromUtf8(csv.readAll());
  csv.close();
  EXPECT_TRUE(exported.contains(QStringLiteral(",air,")) && exported.contains(QStringLiteral(",do_moving:0.8,")))
      << exported.toStdString();
  ASSERT_TRUE(englishWindow.ExportCertificate(pdf, &error)) << error.toStdString();
  const QString english =
      Output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).normalized(QString::NormalizationForm_KC);
  EXPECT_FALSE(english.contains(cjk)) << english.toStdString();
  for (const char* expected : {"Dissolved-oxygen sensor calibration", "Air calibration", "Not stable", "27.512", "Signature"})
    EXPECT_TRUE(english.contains(QLatin1String(expected))) << expected << "\n" << english.toStdString();
  translators.Apply(*qApp, i18n::Language::Chinese);
}

TEST(CalibrationRecordsWindow, UnreachableServerIsToldNotHidden) {
  DatabaseTarget t;
  QString error;
  ASSERT_TRUE(ParseDatabaseUrl(QStringLiteral("postgresql://lab@%2Fnonexistent%2Fsocket/records"), &t, &error));
  CalibrationRecordsWindow window(t);
  QSignalSpy loaded(&window, &CalibrationRecordsWindow::Loaded);
  window.Refresh();
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_TRUE(window.Rows().isEmpty());
  EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("无法读取记录"))) << window.StatusText().toStdString();
}

// The settings window: what it accepts, keeps, and how a connection test ends.
TEST(RecordSettingsDialog, AcceptsKeepsAndTestsTheChoice) {
  QTemporaryDir dir;
  const QString sqlite = dir.filePath(QStringLiteral("records.sqlite"));
  const struct {
    QString url;
    bool accepted;
    bool connects;
  } cases[] = {
      {QString(), true, true},  // the default file, in the test's own data folder
      {QStringLiteral("postgresql://lab@%2Fnonexistent%2Fsocket/records"), true, false},
      {QStringLiteral("postgresql://lab@host"), false, false},  // no database name
      {QStringLiteral("sqlite://") + sqlite, true, true},
  };
  for (const auto& c : cases) {
    RecordSettingsDialog dialog;
    dialog.SetDatabaseUrl(c.url);
    EXPECT_EQ(dialog.DatabaseUrl(), c.url.trimmed());
    QSignalSpy finished(&dialog, &RecordSettingsDialog::TestFinished);
    dialog.TestConnection();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(30000)) << c.url.toStdString();
    EXPECT_EQ(finished.first().at(0).toBool(), c.connects) << c.url.toStdString() << " " << dialog.ResultText().toStdString();
    EXPECT_FALSE(dialog.ResultText().isEmpty());
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.url.toStdString();
    if (c.accepted) EXPECT_EQ(SavedDatabaseUrl(), c.url);
    else EXPECT_NE(SavedDatabaseUrl(), c.url);
  }
  EXPECT_TRUE(QFile::exists(sqlite));
}

// A server's password: masked, kept out of the saved URL and out of every
// file, and where no keyring answers the window says what serves instead.
TEST(RecordSettingsDialog, PasswordStaysOutOfFilesAndSight) {
  const QString secret = QStringLiteral("Top/Sec:r@t?9#%");
  const QString typed = QStringLiteral("postgresql://lab:") + secret + QStringLiteral("@127.0.0.1:1/records");
  RecordSettingsDialog dialog;
  dialog.SetDatabaseUrl(typed);
  auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
  ASSERT_TRUE(password);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.Password(), secret);
  EXPECT_FALSE(dialog.DatabaseUrl().contains(QStringLiteral("Top"))) << dialog.DatabaseUrl().toStdString();
  for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
    if (edit != password) {
      EXPECT_FALSE(edit->text().contains(QStringLiteral("Top")));
    }

  QSignalSpy tested(&dialog, &RecordSettingsDialog::TestFinished);
  dialog.TestConnection();
  ASSERT_TRUE(tested.count() == 1 || tested.wait(30000));
  EXPECT_FALSE(dialog.ResultText().contains(QStringLiteral("Top"))) << dialog.ResultText().toStdString();

  // No session bus here, so no keyring: nothing is kept, and the window
  // says so before a second OK closes it.
  QSignalSpy notKept(&dialog, &RecordSettingsDialog::PasswordNotKept);
  dialog.accept();
  ASSERT_TRUE(notKept.count() == 1 || notKept.wait(30000));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.ResultText().contains(QStringLiteral("PGPASSWORD"))) << dialog.ResultText().toStdString();
  EXPECT_TRUE(dialog.ResultText().contains(QStringLiteral(".pgpass")));
  dialog.accept();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted; }, 30000));
  EXPECT_EQ(SavedDatabaseUrl(), QStringLiteral("postgresql://lab@127.0.0.1:1/records"));

  const QString home = QDir::homePath();
  QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  int seen = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_FALSE(file.readAll().contains(QByteArrayLiteral("Top/Sec"))) << file.fileName().toStdString();
    ++seen;
  }
  EXPECT_GT(seen, 0);
  // The settings file and its folder are the owner's alone.
  const QString conf = home + QStringLiteral("/config/sensortool/records.conf");
  ASSERT_TRUE(QFile::exists(conf));
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  for (const QString& path : {conf, QFileInfo(conf).absolutePath()}) {
    EXPECT_FALSE(QFile::permissions(path) & others) << path.toStdString();
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner) << path.toStdString();
  }
}

// The keyring round trip: where a keyring answers (the test is also run in a
// session with one, SENSORTOOL_TEST_KEYRING set) the window's first OK files
// the password there, the command line finds it, and an empty one removes
// it; where none answers nothing is kept anywhere.
TEST(RecordSettingsDialog, PasswordIsKeptOnlyWhereAKeyringAnswers) {
  const bool keyring = qEnvironmentVariableIsSet("SENSORTOOL_TEST_KEYRING");
  const QString secret = QStringLiteral("Ke/yr:ing@9#%");
  RecordSettingsDialog dialog;
  dialog.SetDatabaseUrl(QStringLiteral("postgresql://keeper:") + secret + QStringLiteral("@127.0.0.1:1/records"));
  QSignalSpy notKept(&dialog, &RecordSettingsDialog::PasswordNotKept);
  dialog.accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted || notKept.count() > 0; }, 30000));
  EXPECT_EQ(dialog.result() == QDialog::Accepted, keyring);
  EXPECT_EQ(notKept.count(), keyring ? 0 : 1);

  DatabaseTarget target;
  QString error;
  ASSERT_TRUE(ParseDatabaseUrl(QStringLiteral("postgresql://keeper@127.0.0.1:1/records"), &target, &error));
  EXPECT_EQ(LoadPasswordWaiting(target, 10000), keyring ? secret : QString());
  DatabaseTarget filled = target;
  ASSERT_TRUE(FillPassword(&filled, true, QString(), &error));
  EXPECT_EQ(filled.password, keyring ? secret : QString());
  if (keyring) {
    // Filed under the tool's own service and the server's key, as an
    // independent client of the keyring sees it.
    const QString listed = Output(QStringLiteral("secret-tool"),
                                  {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("sensortool records"),
                                   QStringLiteral("user"), PasswordKey(target)});
    EXPECT_EQ(listed, secret);
  }

  QEventLoop loop;
  bool removed = false;
  StorePassword(target, QString(), &loop, [&](bool ok) {
    removed = ok;
    loop.quit();
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(removed, keyring);
  EXPECT_EQ(LoadPasswordWaiting(target, 10000), QString());
}

}  // namespace

int main(int argc, char** argv) {
  // Settings and the default database stay inside the test's own folders.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  // Every file a test leaves is under this HOME, where a test can look for
  // what must not be in any of them; and, but for the run in a keyring's own
  // session, no session bus, so no keyring.
  qputenv("HOME", home.path().toLocal8Bit());
  if (!qEnvironmentVariableIsSet("SENSORTOOL_TEST_KEYRING"))
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  // Listing the tests at build time happens without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
