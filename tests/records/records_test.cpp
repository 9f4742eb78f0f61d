// Records in SQLite and PostgreSQL: what goes in comes out, through
// restarts and outages; the recorder turns link events into rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include "cli/history_command.h"
#include "pg_test_server.h"
#include "protocol/oxygen_physics.h"
#include "protocol/registers.h"
#include "records/database_url.h"
#include "records/record_database.h"
#include "records/record_store.h"
#include "records/recorder.h"

namespace {

using namespace records;

const QDateTime kT0 = QDateTime(QDate(2026, 3, 14), QTime(8, 0), Qt::UTC);

ReadingRecord Reading(quint32 serial, int second, double doValue) {
  ReadingRecord r;
  r.time = kT0.addSecs(second);
  r.serial = serial;
  r.address = 7;
  r.doValue = doValue;
  r.unit = 1;
  r.temperature = 20.5;
  r.phaseDiff = 28.25;
  r.mgPerL = doValue;
  r.saturation = kNoValue;  // stored as NULL, must come back as no value
  r.plausibility = 3;
  return r;
}

CalibrationRecord Calibration(quint32 serial, int second, const QString& kind) {
  CalibrationRecord c;
  c.kind = kind;
  c.serial = serial;
  c.address = 7;
  c.operatorName = QStringLiteral("张工");
  c.time = kT0.addSecs(second);
  c.before = SensorSnapshot{8.5, 1, 20.0, 101.3, 62.35, 27.8};
  c.after = SensorSnapshot{9.09, 1, 20.1, 101.3, 62.35, 27.5};
  c.stable = true;
  c.stabilityText = QStringLiteral("稳定");
  return c;
}

WriteRecord Write(quint32 serial, int second, int reg, const QString& value) {
  WriteRecord w;
  w.token = QStringLiteral("t-%1-%2").arg(serial).arg(second);
  w.serial = serial;
  w.address = 7;
  w.reg = reg;
  w.value = value;
  w.queued = kT0.addSecs(second);
  return w;
}

// Every row of each table, read over a connection of its own as a second
// program (the CLI, another PC) would.
struct Contents {
  QList<ReadingRecord> readings;
  QList<WriteRecord> writes;
  QList<CalibrationRecord> calibrations;
};
Contents ReadAll(const DatabaseTarget& target, const RecordFilter& filter = {}) {
  RecordDatabase db;
  QString error;
  Contents c;
  EXPECT_TRUE(db.Open(target, &error)) << error.toStdString();
  c.readings = db.Readings(filter, &error);
  c.writes = db.Writes(filter, &error);
  c.calibrations = db.Calibrations(filter, &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  return c;
}

RecordStore::Options Fast(int maxPendingReadings = 100000) {
  RecordStore::Options o;
  o.maxPendingReadings = maxPendingReadings;
  o.batchIntervalMs = 20;
  o.retryIntervalMs = 100;
  return o;
}

// What every database must keep: rows of each kind, field by field, across
// a restart of the program, and found again by serial number and time.
void CheckRoundTripAcrossRestart(const DatabaseTarget& target) {
  {
    RecordStore store(target, Fast());
    for (int s = 0; s < 3; ++s) store.AddReading(Reading(3000000000u, s, 8.0 + s));
    store.AddReading(Reading(42, 1, 7.0));
    store.AddWrite(Write(3000000000u, 5, protocol::Filter, QStringLiteral("20")));
    store.AddWrite(Write(42, 6, protocol::Pressure, QStringLiteral("99.5")));
    store.FinishWrite(QStringLiteral("t-3000000000-5"), kT0.addSecs(6), WriteRecord::Confirmed);
    store.FinishWrite(QStringLiteral("t-42-6"), kT0.addSecs(8), WriteRecord::Failed, QStringLiteral("无应答"));
    store.AddCalibration(Calibration(3000000000u, 10, QStringLiteral("zero")));
    ASSERT_TRUE(store.WaitUntilWritten(30000)) << store.CurrentStats().lastError.toStdString();
    EXPECT_EQ(store.CurrentStats().written, 9);
  }
  {
    // The program again: the schema is already there, the rows stay.
    RecordStore store(target, Fast());
    store.AddReading(Reading(3000000000u, 20, 9.5));
    store.AddCalibration(Calibration(42, 30, QStringLiteral("air")));
    ASSERT_TRUE(store.WaitUntilWritten(30000)) << store.CurrentStats().lastError.toStdString();
  }
  const Contents all = ReadAll(target);
  ASSERT_EQ(all.readings.size(), 5);
  ASSERT_EQ(all.writes.size(), 2);
  ASSERT_EQ(all.calibrations.size(), 2);
  const ReadingRecord& r = all.readings[0];
  EXPECT_EQ(r.time, kT0);
  EXPECT_EQ(r.serial, 3000000000u);
  EXPECT_EQ(r.address, 7);
  EXPECT_DOUBLE_EQ(r.doValue, 8.0);
  EXPECT_DOUBLE_EQ(r.temperature, 20.5);
  EXPECT_DOUBLE_EQ(r.phaseDiff, 28.25);
  EXPECT_DOUBLE_EQ(r.mgPerL, 8.0);
  EXPECT_TRUE(std::isnan(r.saturation));
  EXPECT_EQ(r.plausibility, 3);
  EXPECT_EQ(all.writes[0].outcome, WriteRecord::Confirmed);
  EXPECT_EQ(all.writes[0].finished, kT0.addSecs(6));
  EXPECT_EQ(all.writes[0].value, QStringLiteral("20"));
  EXPECT_EQ(all.writes[1].outcome, WriteRecord::Failed);
  EXPECT_EQ(all.writes[1].reason, QStringLiteral("无应答"));
  const CalibrationRecord& c = all.calibrations[0];
  EXPECT_EQ(c.kind, QStringLiteral("zero"));
  EXPECT_EQ(c.operatorName, QStringLiteral("张工"));
  EXPECT_DOUBLE_EQ(c.before.doValue, 8.5);
  EXPECT_DOUBLE_EQ(c.after.doValue, 9.09);
  EXPECT_DOUBLE_EQ(c.after.airCal, 27.5);
  EXPECT_DOUBLE_EQ(c.before.pressure, 101.3);
  EXPECT_TRUE(c.stable);
  EXPECT_EQ(c.stabilityText, QStringLiteral("稳定"));

  // Filters: serial, since and until, alone and together.
  const struct {
    const char* name;
    RecordFilter filter;
    int readings, writes, calibrations;
  } filters[] = {
      {"serial", {3000000000u, {}, {}, 0}, 4, 1, 1},
      {"other serial", {42u, {}, {}, 0}, 1, 1, 1},
      {"since", {{}, kT0.addSecs(2), {}, 0}, 2, 2, 2},
      {"until", {{}, {}, kT0.addSecs(1), 0}, 3, 0, 0},
      {"window and serial", {3000000000u, kT0.addSecs(1), kT0.addSecs(10), 0}, 2, 1, 1},
      {"limit", {{}, {}, {}, 2}, 2, 2, 2},
      {"unknown serial", {7u, {}, {}, 0}, 0, 0, 0},
  };
  for (const auto& f : filters) {
    const Contents some = ReadAll(target, f.filter);
    EXPECT_EQ(some.readings.size(), f.readings) << f.name;
    EXPECT_EQ(some.writes.size(), f.writes) << f.name;
    EXPECT_EQ(some.calibrations.size(), f.calibrations) << f.name;
  }
}

TEST(DatabaseUrl, WhatTheOperatorTypes) {
  const struct {
    const char* text;
    bool ok;
    DatabaseTarget::Kind kind;
    const char* host;
    int port;
    const char* user;
    const char* database;
    const char* file;
  } cases[] = {
      {"postgresql://lab@db.plant:6543/records", true, DatabaseTarget::PostgreSQL, "db.plant", 6543, "lab", "records", ""},
      {"postgres://lab:secret@10.0.0.5/records", true, DatabaseTarget::PostgreSQL, "10.0.0.5", 5432, "lab", "records", ""},
      {"postgresql://lab@%2Frun%2Fpg:5433/do", true, DatabaseTarget::PostgreSQL, "/run/pg", 5433, "lab", "do", ""},
      {"postgresql://lab@/do?host=/run/pg&port=5434", true, DatabaseTarget::PostgreSQL, "/run/pg", 5434, "lab", "do", ""},
      {"postgresql://lab@host", false, DatabaseTarget::PostgreSQL, "", 0, "", "", ""},
      {"postgresql://lab@host:99999/db", false, DatabaseTarget::PostgreSQL, "", 0, "", "", ""},
      {"mysql://lab@host/db", false, DatabaseTarget::SQLite, "", 0, "", "", ""},
      {"sqlite:///var/lib/do/records.sqlite", true, DatabaseTarget::SQLite, "", 0, "", "", "/var/lib/do/records.sqlite"},
      {"/home/lab/records.sqlite", true, DatabaseTarget::SQLite, "", 0, "", "", "/home/lab/records.sqlite"},
  };
  for (const auto& c : cases) {
    DatabaseTarget t;
    QString error;
    const bool ok = ParseDatabaseUrl(QString::fromUtf8(c.text), &t, &error);
    ASSERT_EQ(ok, c.ok) << c.text << " " << error.toStdString();
    if (!ok) {
      EXPECT_FALSE(error.isEmpty()) << c.text;
      continue;
    }
    EXPECT_EQ(t.kind, c.kind) << c.text;
    if (t.kind == DatabaseTarget::PostgreSQL) {
      EXPECT_EQ(t.host, QString::fromUtf8(c.host)) << c.text;
      EXPECT_EQ(t.port, c.port) << c.text;
      EXPECT_EQ(t.user, QString::fromUtf8(c.user)) << c.text;
      EXPECT_EQ(t.database, QString::fromUtf8(c.database)) << c.text;
      EXPECT_FALSE(t.Describe().contains(QStringLiteral("secret"))) << c.text;
    } else {
      EXPECT_EQ(t.file, QString::fromUtf8(c.file)) << c.text;
    }
  }
  // Passwords typed without percent encoding: read whole, or refused
  // without a word of them, and never kept in the saved form.
  const struct {
    const char* text;
    const char* password;  // nullptr: refused
  } hostile[] = {
      {"postgresql://lab:ab/cd@127.0.0.1:1/records", "ab/cd"},
      {"postgresql://lab:ab:99@127.0.0.1:1/records", "ab:99"},
      {"postgresql://lab:a@b@127.0.0.1:1/records", "a@b"},
      {"postgresql://lab:q?x#y@127.0.0.1:1/records", "q?x#y"},
      {"postgresql://lab:100%zz@127.0.0.1:1/records", "100%zz"},
      {"postgresql://lab:%2Fs%3A@127.0.0.1:1/records", "/s:"},
      {"postgresql://lab@127.0.0.1:1/records?password=pw%3Fx&sslmode=disable", "pw?x"},
      {"postgresql://lab:Secret99/records", nullptr},  // the '@' forgotten: no port "Secret99"
      {"postgresql://lab:Secret99@host", nullptr},
      {"postgresql:/lab:Secret99@host/records", nullptr},
  };
  for (const auto& h : hostile) {
    DatabaseTarget t;
    QString error;
    const QString text = QString::fromUtf8(h.text);
    const bool ok = ParseDatabaseUrl(text, &t, &error);
    ASSERT_EQ(ok, h.password != nullptr) << h.text << " " << error.toStdString();
    const QString secret = h.password ? QString::fromUtf8(h.password) : QStringLiteral("Secret99");
    EXPECT_FALSE(error.contains(secret)) << h.text << " " << error.toStdString();
    if (!ok) continue;
    EXPECT_FALSE(WithoutPassword(text).contains(secret)) << h.text;
    EXPECT_EQ(t.password, secret) << h.text;
    EXPECT_EQ(t.user, QStringLiteral("lab")) << h.text;
    EXPECT_EQ(t.host, QStringLiteral("127.0.0.1")) << h.text;
    EXPECT_EQ(t.port, 1) << h.text;
    EXPECT_EQ(t.database, QStringLiteral("records")) << h.text;
    EXPECT_FALSE(t.Describe().contains(secret)) << h.text;
    // What is saved still names the same server, less the password.
    DatabaseTarget saved;
    ASSERT_TRUE(ParseDatabaseUrl(WithoutPassword(text), &saved, &error)) << h.text;
    EXPECT_EQ(saved.Describe(), t.Describe()) << h.text;
    EXPECT_TRUE(saved.password.isEmpty()) << h.text;
    // The history command's messages leave it out too, whether it came in
    // the URL or from a password file.
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    cli::HistoryArgs args;
    args.db = text;
    EXPECT_EQ(cli::RunHistory(args, out, err), 1) << h.text;
    err.flush();
    EXPECT_FALSE(errText.isEmpty()) << h.text;
    EXPECT_FALSE(errText.contains(secret)) << h.text << " " << errText.toStdString();
  }

  DatabaseTarget byDefault;
  QString error;
  ASSERT_TRUE(ParseDatabaseUrl(QString(), &byDefault, &error));
  EXPECT_EQ(byDefault.kind, DatabaseTarget::SQLite);
  EXPECT_TRUE(byDefault.file.endsWith(QStringLiteral("/records.sqlite"))) << byDefault.file.toStdString();
}

TEST(SqliteRecords, RoundTripFiltersAndRestart) {
  QTemporaryDir dir;
  DatabaseTarget t;
  t.file = dir.filePath(QStringLiteral("sub/records.sqlite"));  // the folder is made on first use
  {
    // A store nobody writes to and nobody starts opens nothing: the window
    // starts it once it is on screen, a row starts it at once.
    RecordStore idle(t, Fast());
    QThread::msleep(60);
    EXPECT_FALSE(QFileInfo::exists(t.file));
  }
  EXPECT_FALSE(QFileInfo::exists(t.file));
  {
    RecordStore started(t, Fast());
    started.Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.CurrentStats().available; }, 30000))
        << started.CurrentStats().lastError.toStdString();
    EXPECT_TRUE(QFileInfo::exists(t.file));
  }
  CheckRoundTripAcrossRestart(t);  // over the schema the started store made
}

TEST(SqliteRecords, NewerSchemaIsRefusedNotTouched) {
  QTemporaryDir dir;
  DatabaseTarget t;
  t.file = dir.filePath(QStringLiteral("records.sqlite"));
  {
    RecordDatabase db;
    QString error;
    ASSERT_TRUE(db.Open(t, &error)) << error.toStdString();
    EXPECT_EQ(db.SchemaVersion(), kSchemaVersion);
  }
  {
    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    raw.setDatabaseName(t.file);
    ASSERT_TRUE(raw.open());
    QSqlQuery(QStringLiteral("INSERT INTO schema_version (version) VALUES (99)"), raw);
    raw.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  RecordDatabase db;
  QString error;
  EXPECT_FALSE(db.Open(t, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("99"))) << error.toStdString();
}

// An SQLite file whose folder cannot be made (a file stands in its way) is
// the unreachable database: reported once, rows kept, written when the way
// is clear; past the bound the oldest readings go and are counted.
TEST(SqliteRecords, OutageKeepsRowsUpToTheBoundAndReportsOnce) {
  QTemporaryDir dir;
  const QString blocker = dir.filePath(QStringLiteral("blocked"));
  QFile f(blocker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  DatabaseTarget t;
  t.file = blocker + QStringLiteral("/records.sqlite");

  RecordStore store(t, Fast(/*maxPendingReadings=*/5));
  QSignalSpy unavailable(&store, &RecordStore::Unavailable);
  QSignalSpy restored(&store, &RecordStore::Restored);
  QSignalSpy dropped(&store, &RecordStore::RowsDropped);
  for (int s = 0; s < 8; ++s) store.AddReading(Reading(5, s, s));
  store.AddCalibration(Calibration(5, 9, QStringLiteral("air")));
  store.AddWrite(Write(5, 9, protocol::Filter, QStringLiteral("20")));
  EXPECT_FALSE(store.WaitUntilWritten(400));
  EXPECT_FALSE(store.WaitUntilWritten(200));
  const RecordStore::Stats during = store.CurrentStats();
  EXPECT_FALSE(during.available);
  EXPECT_FALSE(during.lastError.isEmpty());
  EXPECT_EQ(during.pending, 7);
  EXPECT_EQ(during.dropped, 3);
  EXPECT_EQ(unavailable.count(), 1);
  ASSERT_GE(dropped.count(), 1);
  EXPECT_EQ(dropped.last().at(0).toLongLong(), 3);

  // The writer finds the way clear by itself, on its retry timer.
  ASSERT_TRUE(QFile::remove(blocker));
  QElapsedTimer clock;
  clock.start();
  while (store.CurrentStats().pending > 0 && clock.elapsed() < 30000) QThread::msleep(20);
  EXPECT_EQ(store.CurrentStats().pending, 0) << store.CurrentStats().lastError.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return restored.count() == 1; }, 5000));
  EXPECT_EQ(unavailable.count(), 1);
  const Contents all = ReadAll(t);
  ASSERT_EQ(all.readings.size(), 5);
  EXPECT_DOUBLE_EQ(all.readings.front().doValue, 3.0);  // the newest five kept
  EXPECT_DOUBLE_EQ(all.readings.back().doValue, 7.0);
  EXPECT_EQ(all.calibrations.size(), 1);
  EXPECT_EQ(all.writes.size(), 1);
}

TEST(PostgresRecords, RoundTripRestartAndServerStoppedMidRun) {
  if (PgTestServer::BinDir().isEmpty()) GTEST_SKIP() << "PostgreSQL server binaries (Debian package postgresql) not installed";
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
    GTEST_SKIP() << "Qt PostgreSQL driver (Debian package libqt6sql6-psql) not installed";
  PgTestServer server;
  QString error;
  ASSERT_TRUE(server.Create(&error)) << error.toStdString();
  const DatabaseTarget t = server.Target();
  CheckRoundTripAcrossRestart(t);

  // The server goes away while the program runs and comes back.
  RecordStore store(t, Fast());
  QSignalSpy unavailable(&store, &RecordStore::Unavailable);
  QSignalSpy restored(&store, &RecordStore::Restored);
  store.AddReading(Reading(77, 100, 1.0));
  ASSERT_TRUE(store.WaitUntilWritten(30000)) << store.CurrentStats().lastError.toStdString();
  ASSERT_TRUE(server.Stop(&error)) << error.toStdString();
  for (int s = 101; s < 111; ++s) store.AddReading(Reading(77, s, s));
  store.AddCalibration(Calibration(77, 111, QStringLiteral("factory")));
  EXPECT_FALSE(store.WaitUntilWritten(300));
  EXPECT_EQ(unavailable.count(), 1);
  EXPECT_EQ(store.CurrentStats().pending, 11);
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  ASSERT_TRUE(store.WaitUntilWritten(30000)) << store.CurrentStats().lastError.toStdString();
  EXPECT_EQ(restored.count(), 1);
  RecordFilter only77;
  only77.serial = 77;
  const Contents after = ReadAll(t, only77);
  EXPECT_EQ(after.readings.size(), 11);
  EXPECT_EQ(after.calibrations.size(), 1);
  EXPECT_EQ(store.CurrentStats().dropped, 0);
}

// The history command over a file the store wrote: each table in each
// format, filtered, and a clear failure for a database that is not there.
TEST(HistoryCommand, TablesFormatsFiltersAndMissingDatabase) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("records.sqlite"));
  DatabaseTarget t;
  t.file = file;
  {
    RecordStore store(t, Fast());
    store.AddReading(Reading(3000000000u, 0, 8.5));
    store.AddReading(Reading(42, 1, 7.25));
    store.AddWrite(Write(42, 2, protocol::Filter, QStringLiteral("20")));
    store.FinishWrite(QStringLiteral("t-42-2"), kT0.addSecs(3), WriteRecord::Confirmed);
    store.AddCalibration(Calibration(42, 4, QStringLiteral("zero")));
    ASSERT_TRUE(store.WaitUntilWritten(30000));
  }
  auto run = [&](cli::HistoryArgs args, int expectedCode, QString* err = nullptr) {
    QString outText, errText;
    QTextStream out(&outText), errStream(&errText);
    EXPECT_EQ(cli::RunHistory(args, out, errStream), expectedCode) << errText.toStdString();
    errStream.flush();
    if (err) *err = errText;
    return outText;
  };
  cli::HistoryArgs args;
  args.db = file;

  args.format = cli::HistoryArgs::Format::Json;
  const QJsonArray readings = QJsonDocument::fromJson(run(args, 0).toUtf8()).array();
  ASSERT_EQ(readings.size(), 2);
  const QJsonObject first = readings[0].toObject();
  EXPECT_EQ(first["serial"].toInteger(), -1294967296);  // as the windows show 3000000000
  EXPECT_EQ(first["do"].toDouble(), 8.5);
  EXPECT_EQ(first["unit"].toString(), QStringLiteral("mg/L"));
  EXPECT_TRUE(first["saturation_percent"].isNull());  // not known, so not shown
  // The one time form: local, milliseconds, offset; the same instant.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")).match(first["time"].toString()).hasMatch())
      << first["time"].toString().toStdString();
  EXPECT_EQ(QDateTime::fromString(first["time"].toString(), Qt::ISODateWithMs), kT0);
  EXPECT_FALSE(first["plausible"].toBool());

  // Filters: by serial in either spelling, and by time.
  const struct {
    const char* serial;
    const char* since;
    int rows;
  } filters[] = {{"3000000000", nullptr, 1}, {"-1294967296", nullptr, 1}, {"42", nullptr, 1},
                 {nullptr, "2026-03-14T08:00:01Z", 1}, {nullptr, "2026-03-15", 0}, {"7", nullptr, 0}};
  for (const auto& f : filters) {
    cli::HistoryArgs a = args;
    quint32 serial = 0;
    if (f.serial) {
      ASSERT_TRUE(cli::ParseHistorySerial(QString::fromUtf8(f.serial), &serial)) << f.serial;
      a.serial = serial;
    }
    QString error;
    if (f.since) {
      ASSERT_TRUE(cli::ParseHistoryTime(QString::fromUtf8(f.since), &a.since, &error)) << f.since;
    }
    EXPECT_EQ(QJsonDocument::fromJson(run(a, 0).toUtf8()).array().size(), f.rows)
        << (f.serial ? f.serial : "") << (f.since ? f.since : "");
  }

  cli::HistoryArgs writes = args;
  ASSERT_TRUE(cli::ParseHistoryTable(QStringLiteral("writes"), &writes.table));
  const QJsonObject w = QJsonDocument::fromJson(run(writes, 0).toUtf8()).array().at(0).toObject();
  EXPECT_EQ(w["outcome"].toString(), QStringLiteral("confirmed"));
  EXPECT_EQ(w["register_label"].toString(), QStringLiteral("滤波"));
  EXPECT_EQ(w["value"].toString(), QStringLiteral("20"));

  cli::HistoryArgs calibrations = args;
  ASSERT_TRUE(cli::ParseHistoryTable(QStringLiteral("calibrations"), &calibrations.table));
  const QJsonObject c = QJsonDocument::fromJson(run(calibrations, 0).toUtf8()).array().at(0).toObject();
  EXPECT_EQ(c["kind"].toString(), QStringLiteral("zero"));
  EXPECT_EQ(c["before"].toObject()["do"].toDouble(), 8.5);
  EXPECT_EQ(c["after"].toObject()["do"].toDouble(), 9.09);
  EXPECT_TRUE(c["stable"].toBool());
  calibrations.format = cli::HistoryArgs::Format::Csv;
  const QStringList csv = run(calibrations, 0).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(csv.size(), 2);
  EXPECT_TRUE(csv[0].startsWith(QStringLiteral("time,kind,serial"))) << csv[0].toStdString();
  EXPECT_EQ(csv[1].split(QLatin1Char(',')).size(), csv[0].split(QLatin1Char(',')).size());
  calibrations.format = cli::HistoryArgs::Format::Text;
  EXPECT_TRUE(run(calibrations, 0).contains(QStringLiteral("零点标定")));

  EXPECT_FALSE(cli::ParseHistoryTable(QStringLiteral("reading"), &writes.table));
  quint32 serial = 0;
  EXPECT_FALSE(cli::ParseHistorySerial(QStringLiteral("12x"), &serial));
  EXPECT_FALSE(cli::ParseHistorySerial(QStringLiteral("4294967296"), &serial));
  // Times: the whole text must be one, not a readable start of one.
  const struct {
    const char* text;
    bool ok;
  } times[] = {{"2026-12-11", true},          {"2026-12-11T08:00", true},        {"2026-12-11T08:00:00Z", true},
               {"2026-12-11T08:00:00.250+08:00", true}, {"yesterday", false}, {"2026-12-11Tgarbage", false},
               {"2026-12-11T25:00", false},   {"2026-12-11xyz", false},          {"2026-02-30", false},
               {"2026-12-11T08:00:00Zjunk", false}};
  for (const auto& t : times) {
    QDateTime when;
    QString error;
    EXPECT_EQ(cli::ParseHistoryTime(QString::fromUtf8(t.text), &when, &error), t.ok) << t.text;
    EXPECT_EQ(when.isValid(), t.ok) << t.text;
    EXPECT_EQ(error.isEmpty(), t.ok) << t.text;
  }

  // A path that is not there is an error, and no empty database is made.
  cli::HistoryArgs missing = args;
  missing.db = dir.filePath(QStringLiteral("typo.sqlite"));
  QString err;
  EXPECT_TRUE(run(missing, 1, &err).isEmpty());
  EXPECT_TRUE(err.contains(QStringLiteral("typo.sqlite"))) << err.toStdString();
  EXPECT_FALSE(QFile::exists(missing.db));

  // Records on read-only media are read all the same. As root a folder's
  // mode stops nothing, so the folder is made immutable there instead.
  const QString lockedDir = dir.filePath(QStringLiteral("locked"));
  ASSERT_TRUE(QDir().mkpath(lockedDir));
  cli::HistoryArgs locked = args;
  locked.db = lockedDir + QStringLiteral("/records.sqlite");
  ASSERT_TRUE(QFile::copy(file, locked.db));
  const bool root = geteuid() == 0;
  const QString lock = root ? QStringLiteral("chattr +i %1") : QStringLiteral("chmod 0555 %1");
  const QString unlock = root ? QStringLiteral("chattr -i %1") : QStringLiteral("chmod 0755 %1");
  if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), lock.arg(lockedDir)}) != 0)
    GTEST_SKIP() << "cannot make a folder read-only here: " << lock.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(run(locked, 0).toUtf8()).array().size(), 2);
  QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), unlock.arg(lockedDir)});
}

// ---- The recorder, fed with real poll replies ----

std::vector<std::uint8_t> PollReply(int address, float doValue, std::uint16_t unit, float zeroCal, float airCal,
                                    float phase = 28.0f) {
  protocol::RegisterBlock block;
  block.SetFloat(protocol::DoValue, doValue);
  block.SetFloat(protocol::Temperature, 20.0f);
  block.SetFloat(protocol::PhaseDiff, phase);
  block.regs[protocol::DeviceType] = 2;
  block.regs[protocol::Unit] = unit;
  block.SetFloat(protocol::Pressure, 101.325f);
  block.SetFloat(protocol::ZeroCalValue, zeroCal);
  block.SetFloat(protocol::AirCalValue, airCal);
  block.SetU32(protocol::SerialNumber, 20240001u);
  block.regs[protocol::DeviceAddress] = static_cast<std::uint16_t>(address);
  return block.PollReply(static_cast<std::uint8_t>(address));
}

TEST(Recorder, RepliesWritesAndCalibrationsBecomeRows) {
  QTemporaryDir dir;
  DatabaseTarget t;
  t.file = dir.filePath(QStringLiteral("records.sqlite"));
  const double sol20 = protocol::OxygenSolubility(20.0, 101.325);
  // At 28 deg with these points the phase says about 100 % saturation.
  const float zero = 62.35f, air = 28.0f;
  {
    RecordStore store(t, Fast());
    Recorder recorder(&store, {}, /*settleMs=*/3000);
    protocol::StabilityVerdict unstable;
    unstable.reason = protocol::StabilityVerdict::Reason::DoMoving;
    unstable.doSpread = 0.12;

    recorder.OnReading(PollReply(7, 9.09f, 1, zero, air), 7, kT0);
    const std::vector<std::uint8_t> again = PollReply(7, 9.09f, 1, zero, air);
    recorder.OnReading(QByteArray(reinterpret_cast<const char*>(again.data()), static_cast<int>(again.size())), 7,
                       kT0);  // the same poll twice: one row
    recorder.OnReading(PollReply(7, 4.0f, 1, zero, air), 7, kT0.addSecs(1));  // half of what the phase says
    recorder.OnReading(PollReply(7, 100.0f, 0, zero, air), 7, kT0.addSecs(2));
    recorder.OnReading(std::vector<std::uint8_t>{0x07, 0x03}, 7, kT0.addSecs(3));  // not a poll reply: nothing

    const QString filter = recorder.OnWriteQueued(7, protocol::Filter, QStringLiteral("20"), kT0.addSecs(4));
    recorder.OnWriteQueued(7, protocol::Pressure, QStringLiteral("99.5"), kT0.addSecs(4));
    recorder.OnWriteConfirmed(7, protocol::Filter, QStringLiteral("20"), kT0.addSecs(5));
    recorder.OnWriteFailed(7, protocol::Pressure, QStringLiteral("99.5"), QStringLiteral("异常应答 3"), kT0.addSecs(5));
    EXPECT_FALSE(filter.isEmpty());

    recorder.OnCalibration(7, protocol::CommandAirCal, QStringLiteral("lab"), unstable, kT0.addSecs(6));
    // Too soon after the command to show the new calibration: not "after".
    recorder.OnReading(PollReply(7, 9.0f, 1, zero, air), 7, kT0.addSecs(7));
    recorder.OnReading(PollReply(7, 9.09f, 1, zero, 28.5f), 7, kT0.addSecs(9));
    // A write between a command and its settled reading: that reading shows
    // both, so it is not the calibration's "after".
    recorder.OnCalibration(7, protocol::CommandAirCal, QStringLiteral("lab"), unstable, kT0.addSecs(10));
    recorder.OnWriteQueued(7, protocol::Unit, QStringLiteral("0"), kT0.addSecs(11));
    recorder.OnReading(PollReply(7, 100.0f, 0, zero, 28.5f), 7, kT0.addSecs(14));
    // A command whose "after" never comes is still written, at shutdown.
    recorder.OnCalibration(7, protocol::CommandZeroCal, QStringLiteral("lab"), protocol::StabilityVerdict{true, protocol::StabilityVerdict::Reason::Stable}, kT0.addSecs(20));
    // The clock set back: an earlier time is still a new poll.
    recorder.OnReading(PollReply(7, 9.1f, 1, zero, 28.5f), 7, kT0.addSecs(8));
  }
  const Contents all = ReadAll(t);
  ASSERT_EQ(all.readings.size(), 7);
  const struct {
    double doValue, mgPerL, saturation;
    int unit;
    protocol::Plausibility verdict;
  } expected[] = {
      {9.09, 9.09, 100.0 * 9.09 / sol20, 1, protocol::Plausibility::Plausible},
      {4.0, 4.0, 400.0 / sol20, 1, protocol::Plausibility::UnitsDisagree},
      {100.0, sol20, 100.0, 0, protocol::Plausibility::Plausible},
  };
  for (int i = 0; i < 3; ++i) {
    const ReadingRecord& r = all.readings[i];
    EXPECT_EQ(r.serial, 20240001u) << i;
    EXPECT_EQ(r.address, 7) << i;
    EXPECT_EQ(r.time, kT0.addSecs(i)) << i;
    EXPECT_NEAR(r.doValue, expected[i].doValue, 1e-5) << i;
    EXPECT_EQ(r.unit, expected[i].unit) << i;
    EXPECT_NEAR(r.mgPerL, expected[i].mgPerL, 1e-4) << i;
    EXPECT_NEAR(r.saturation, expected[i].saturation, 1e-3) << i;
    EXPECT_EQ(r.plausibility, static_cast<int>(expected[i].verdict)) << i;
    EXPECT_NEAR(r.temperature, 20.0, 1e-6) << i;
    EXPECT_NEAR(r.phaseDiff, 28.0, 1e-6) << i;
  }

  ASSERT_EQ(all.writes.size(), 3);
  EXPECT_EQ(all.writes[0].reg, protocol::Filter);
  EXPECT_EQ(all.writes[0].serial, 20240001u);
  EXPECT_EQ(all.writes[0].queued, kT0.addSecs(4));
  EXPECT_EQ(all.writes[0].finished, kT0.addSecs(5));
  EXPECT_EQ(all.writes[0].outcome, WriteRecord::Confirmed);
  EXPECT_EQ(all.writes[1].outcome, WriteRecord::Failed);
  EXPECT_EQ(all.writes[1].reason, QStringLiteral("异常应答 3"));

  ASSERT_EQ(all.calibrations.size(), 3);
  const CalibrationRecord& airCal = all.calibrations[0];
  EXPECT_EQ(airCal.kind, QStringLiteral("air"));
  EXPECT_EQ(airCal.serial, 20240001u);
  EXPECT_EQ(airCal.operatorName, QStringLiteral("lab"));
  EXPECT_FALSE(airCal.stable);
  EXPECT_TRUE(airCal.stabilityText.contains(QStringLiteral("0.12"))) << airCal.stabilityText.toStdString();
  EXPECT_NEAR(airCal.before.doValue, 100.0, 1e-5);  // the last reading before the command
  EXPECT_EQ(airCal.before.unit, 0);
  EXPECT_NEAR(airCal.before.airCal, 28.0, 1e-5);
  EXPECT_NEAR(airCal.after.airCal, 28.5, 1e-5);     // the first settled reading
  EXPECT_NEAR(airCal.after.pressure, 101.325, 1e-4);
  const CalibrationRecord& interrupted = all.calibrations[1];
  EXPECT_NEAR(interrupted.before.airCal, 28.5, 1e-5);
  EXPECT_TRUE(std::isnan(interrupted.after.doValue)) << interrupted.after.doValue;  // not the unit change's reading
  EXPECT_TRUE(std::isnan(interrupted.after.airCal));
  const CalibrationRecord& zeroCal = all.calibrations[2];
  EXPECT_EQ(zeroCal.kind, QStringLiteral("zero"));
  EXPECT_TRUE(zeroCal.stable);
  EXPECT_NEAR(zeroCal.before.airCal, 28.5, 1e-5);
  EXPECT_TRUE(std::isnan(zeroCal.after.doValue));  // never seen: unknown, not made up
}

}  // namespace
