// sensortool-cli as a program against the simulated sensor on a
// pseudo-terminal: the search walk, read, every set with its echo and read
// back, refused values, calibration commands, watch, and failures.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QVariant>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_process.h"
#include "protocol/device_table.h"
#include "protocol/display_rules.h"
#include "protocol/registers.h"
#include "protocol/rtu_frame.h"
#include "records/record_database.h"
#include "serial/port_naming.h"
#include "sensortool_version.h"
#include "pg_test_server.h"
#include "sim_process.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns the spaced hex text the simulator logs, such as "05 03 00 00", back into bytes. Empty
// parts from doubled spaces are skipped, and a token that is not hex becomes 0, since
// QString::toUInt returns 0 when it fails.
Bytes FromHex(const QString& text) {
  Bytes bytes;
  for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
  return bytes;
}

// Frames built by the protocol core are compared in this text form, the same form the simulator
// reports its received and sent frames in, so a mismatch prints readable bytes.
QString Hex(const Bytes& bytes) { return HexText(bytes); }

// Han characters, CJK punctuation and full-width forms: none is left in English.
const QRegularExpression kCjk(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));

// Parses the client's standard output as one JSON object. Output that is not an object yields an
// empty object, so a key lookup on it fails the comparison instead of crashing.
QJsonObject JsonOf(const CliRun& run) {
  return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// Each test starts its own simulator on a link in the fixture's temporary folder and drives the
// client at it. The frame logs the simulator keeps are what the helpers below filter.
class CliAgainstSim : public ::testing::Test {
 protected:
  void StartSim(const QStringList& extra, const QString& link = QString()) {
    // The link defaults to "line" inside the temporary folder. A caller passes another path when
    // the port must be found by a COM name. The extra options go to the simulator unchanged.
    link_ = link.isEmpty() ? dir_.filePath(QStringLiteral("line")) : link;
    ASSERT_TRUE(sim_.Start(link_, extra)) << sim_.Error().toStdString();
  }
  // The client on the simulator's line, given as a device path.
  CliRun Cli(const QStringList& args, const QByteArray& input = QByteArray()) {
    // --port comes first, so each test states only the command and its own options.
    return RunCli(QStringList{QStringLiteral("--port"), link_} + args, input);
  }
  // Write requests the simulator received, in order.
  QStringList WritesReceived() const {
    // Characters 3 and 4 of the spaced hex text are the second byte, the Modbus function code. 10
    // is a write of several registers and 03 a read of holding registers, so this helper and the
    // next split the simulator's log into writes and polls, in arrival order.
    QStringList writes;
    for (const QString& frame : sim_.ReceivedFrames())
      if (frame.mid(3, 2) == QLatin1String("10")) writes << frame;
    return writes;
  }
  QStringList PollsReceived() const {
    // Only function 03 frames are kept. Tests count them to check how often the client asked the
    // sensor.
    QStringList polls;
    for (const QString& frame : sim_.ReceivedFrames())
      if (frame.mid(3, 2) == QLatin1String("03")) polls << frame;
    return polls;
  }
  // The last poll reply the simulator sent, decoded.
  protocol::SensorReading LastReplySent() const {
    const QStringList sent = sim_.SentFrames();
    // Walks the sent frames from newest to oldest and decodes the first one with the length of a
    // poll reply. Write echoes have another length and are passed over. When none is found, the
    // test is failed and a default reading is returned.
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      const Bytes bytes = FromHex(*it);
      if (bytes.size() == protocol::kPollReplyLength) return protocol::DecodePollReply(bytes.data());
    }
    ADD_FAILURE() << "the simulator sent no poll reply";
    return {};
  }

  QTemporaryDir dir_;
  SimProcess sim_;
  QString link_;
};

TEST_F(CliAgainstSim, SearchWalksTheAddressesAndFindsFive) {
  // The simulator answers only at address 5. The walk starts at 0, counts upwards, prints the
  // found address alone on stdout and reports its progress on stderr.
  StartSim({"--address", "5", "--steady"});
  const CliRun run = Cli({"search"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, QStringLiteral("5\n"));
  for (int a = 0; a <= 5; ++a)
    EXPECT_TRUE(run.err.contains(QStringLiteral("searching: polling address %1\n").arg(a))) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("found the sensor at address 5\n"
                                              "the search stopped at the first sensor that answered; "
                                              "'search --all' lists every sensor on the line\n")))
      << Describe(run);

  // The walk: polls of 0, 1, ... 5, one per step, and none after the answer.
  const QStringList polls = PollsReceived();
  // Six polls, for addresses 0 to 5. A seventh would mean the walk went on after the sensor
  // answered.
  ASSERT_EQ(polls.size(), 6) << polls.join(QLatin1Char('\n')).toStdString();
  for (int a = 0; a <= 5; ++a) EXPECT_EQ(polls[a], Hex(protocol::PollBlock(static_cast<std::uint8_t>(a))));
  // The address-5 poll is pinned to literal bytes, so a change in PollBlock itself shows here and
  // not only a change in how the client uses it.
  EXPECT_EQ(polls[5], QStringLiteral("05 03 00 00 00 24 44 55"));
}

// search --all: every address asked once, each sensor listed with its
// serial number and kept in the device table the window shares; Ctrl-C
// ends the scan with what was found so far.
TEST_F(CliAgainstSim, SearchAllListsEverySensorAndKeepsThemInTheDeviceTable) {
  // Three sensors share one line. With --serial 5000 the simulator gives them the serial numbers
  // 5000, 5004 and 5009 that the expected list below holds for addresses 3, 7 and 12.
  StartSim({"--address", "3,7,12", "--serial", "5000", "--steady"});
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The user's own device table stays out of reach of the child, however the test ends.
  struct DataHome {
    // The old value is captured at construction. isNull tells an unset variable from one set to
    // empty, so the destructor restores exactly the earlier state, even when an ASSERT leaves the
    // test early.
    QByteArray old = qgetenv("XDG_DATA_HOME");
    ~DataHome() { old.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", old); }
  } dataHome;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  // The client keeps its device table under the data home it inherits from the test.
  const QString tableFile = home.filePath(QStringLiteral("sensortool/devices.tsv"));
  // Address and serial number of each entry of the device table file.
  auto tableHolds = [&] {
    // Gives an empty list when the file is missing or FromText rejects its text, so the comparison
    // with the expected list fails instead of crashing.
    QFile file(tableFile);
    QStringList rows;
    if (!file.open(QIODevice::ReadOnly)) return rows;
    const auto table = protocol::DeviceTable::FromText(file.readAll().toStdString());
    if (table)
      for (const protocol::DeviceEntry& e : table->Entries()) rows << QStringLiteral("%1 %2").arg(e.address).arg(e.serialNumber);
    return rows;
  };
  const QStringList expected{"3 5000", "7 5004", "12 5009"};

  // The whole line, as JSON.
  QElapsedTimer clock;
  clock.start();
  // Without --last-address the scan covers addresses 1 to 254.
  CliRun run = Cli({"search", "--all", "--json"});
  const qint64 scanMs = clock.elapsed();
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  std::printf("search --all over addresses 1..254 took %.1f s\n", scanMs / 1000.0);
  // The wait of 150 ms per silent address, not the search walk's 600 ms step.
  EXPECT_LT(scanMs, 90000);
  QJsonParseError error{};
  const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8(), &error).array();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << Describe(run);
  QStringList listed;
  for (const QJsonValue& v : list) {
    const QJsonObject o = v.toObject();
    listed << QStringLiteral("%1 %2").arg(o["address"].toInt()).arg(o["serial_number"].toInteger());
    EXPECT_EQ(o["unit_text"].toString(), QStringLiteral("mg/L"));
    EXPECT_DOUBLE_EQ(o["software_version"].toDouble(), 1.1);
    EXPECT_TRUE(o["do_value"].isDouble());
    // found_at must be local time with three decimals of seconds and a numeric UTC offset, not a
    // bare UTC "Z".
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")).match(o["found_at"].toString()).hasMatch())
        << Describe(run);
  }
  EXPECT_EQ(listed, expected) << Describe(run);
  EXPECT_EQ(tableHolds(), expected);
  // Off a terminal the progress is sparse: addresses 1, 26, ... 251 and the last.
  EXPECT_EQ(run.err.count(QStringLiteral("scanning: address")), 12) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("scanning: address 254 (254/254)\n"))) << Describe(run);
  // Each address asked once.
  const QStringList polls = PollsReceived();
  // One poll per address from 1 to 254, so no address was retried.
  EXPECT_EQ(polls.size(), 254);
  EXPECT_EQ(polls.first(), Hex(protocol::PollBlock(1)));
  EXPECT_EQ(polls.last(), Hex(protocol::PollBlock(254)));

  // The text table over a shorter line; the table file keeps its entries.
  run = Cli({"search", "--all", "--last-address", "7"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // A header row and one row for each sensor found, 3 and 7.
  ASSERT_EQ(lines.size(), 3) << Describe(run);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("address"))) << Describe(run);
  for (int i = 1; i < 3; ++i)
    EXPECT_EQ(lines[i].simplified().section(QLatin1Char(' '), 0, 1), expected[i - 1]) << Describe(run);
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" mg/L"))) << Describe(run);
  // The 254 polls of the first scan plus the 7 polls for addresses 1 to 7 of this one.
  EXPECT_EQ(PollsReceived().size(), 254 + 7);
  EXPECT_EQ(tableHolds(), expected);

  // A table that cannot be saved is a warning, not a failed scan.
  const QString blocked = home.filePath(QStringLiteral("not-a-folder"));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  qputenv("XDG_DATA_HOME", blocked.toUtf8());
  run = Cli({"search", "--all", "--last-address", "3"});
  // Set back at once, so later runs save into home again.
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("warning: the device table was not saved"))) << Describe(run);
  // A header and the sensor at 3: the scan's result is printed even though the save failed.
  EXPECT_EQ(run.out.count(QLatin1Char('\n')), 2) << Describe(run);

  // Ctrl-C mid-scan: the sensors found so far are printed and kept.
  QFile::remove(tableFile);
  QProcess scan;
  // Started as a QProcess instead of through RunCli, so the test can send it a signal while it is
  // still running.
  scan.start(QStringLiteral(SENSORTOOL_CLI_PATH), {"--port", link_, "search", "--all", "--json"});
  ASSERT_TRUE(scan.waitForStarted(10000));
  QString err;
  // Waits up to 30 s for the second sensor to be reported. Reading stderr inside the predicate
  // keeps the pipe drained while waiting.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        err += QString::fromUtf8(scan.readAllStandardError());
        return err.contains(QStringLiteral("found the sensor at address 7"));
      },
      30000))
      << err.toStdString();
  ::kill(static_cast<pid_t>(scan.processId()), SIGINT);
  ASSERT_TRUE(scan.waitForFinished(10000));
  err += QString::fromUtf8(scan.readAllStandardError());
  EXPECT_EQ(scan.exitStatus(), QProcess::NormalExit);
  // 130 is 128 plus 2, the number of SIGINT. A shell reports that status for a run ended by
  // Ctrl-C.
  EXPECT_EQ(scan.exitCode(), 130) << err.toStdString();
  QStringList found;
  for (const QJsonValue& v : QJsonDocument::fromJson(scan.readAllStandardOutput()).array())
    found << QStringLiteral("%1 %2").arg(v.toObject()["address"].toInt()).arg(v.toObject()["serial_number"].toInteger());
  // What was found before the signal: 3 and 7, perhaps 12 on a slow machine.
  ASSERT_GE(found.size(), 2) << err.toStdString();
  // The sensors found must be a prefix of the full list, in address order.
  EXPECT_EQ(found, expected.mid(0, found.size()));
  EXPECT_EQ(err.count(QStringLiteral("found the sensor at address")), found.size()) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("cancelled"))) << err.toStdString();
  EXPECT_EQ(tableHolds(), found);
  // The three earlier scans sent 254 + 7 + 3 polls. An interrupted full scan must add fewer than
  // 254 more.
  EXPECT_LT(PollsReceived().size(), 2 * 254 + 7 + 3);
}

TEST_F(CliAgainstSim, ReadShowsTheSimulatorsValuesThroughTheDisplayRules) {
  // The values carry more digits than the display rules keep, and the serial number lies above the
  // signed 32-bit range, so the JSON shows each rule applied.
  StartSim({"--address", "5", "--steady", "--do-value", "8.276", "--temperature", "-3.456", "--unit", "0",
            "--filter", "17", "--pressure", "99.8", "--serial", "3000000000", "--status", "1", "--zero-cal",
            "12.34567", "--air-cal", "12.34567", "--sw-version", "2.5"});
  const CliRun run = Cli({"read", "--json", "--address", "5"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const QJsonObject o = JsonOf(run);
  // read --json has 37 keys. watch --json, further down, has 39.
  ASSERT_EQ(o.size(), 37) << Describe(run);
  EXPECT_EQ(o["address"].toInt(), 5);
  // 8.276 is cut, not rounded, to two decimals and gives 8.27. -3.456 gives -3.45, cut towards
  // zero.
  EXPECT_EQ(o["do_value"].toDouble(), 8.27);
  EXPECT_EQ(o["temperature"].toDouble(), -3.45);
  // Unit code 0 is shown as % and status code 1 as abnormal.
  EXPECT_EQ(o["unit"].toString(), QStringLiteral("%"));
  EXPECT_EQ(o["status"].toString(), QStringLiteral("abnormal"));
  EXPECT_EQ(o["filter"].toInt(), 17);
  // 8.276 % of the solubility at -3.456 C and 99.8 kPa; the same oxygen in mg/L.
  EXPECT_EQ(o["do_percent_saturation"].toDouble(), 8.276);
  // The percent value passes through as the sensor sent it. do_mg_l is converted from it with the
  // temperature and pressure, so only an approximate value is expected.
  EXPECT_NEAR(o["do_mg_l"].toDouble(), 1.318, 0.005);
  EXPECT_EQ(o["pressure"].toDouble(), 99.8);
  // 3000000000 does not fit a signed 32-bit integer, and 3000000000 − 4294967296 = −1294967296,
  // the value shown.
  EXPECT_EQ(o["serial_number"].toDouble(), -1294967296.0);
  // The same 12.34567 shows as 12.34 for zero calibration and as 12.345 for air calibration,
  // because each field keeps its own number of decimals.
  EXPECT_EQ(o["zero_cal_value"].toDouble(), 12.34);
  EXPECT_EQ(o["air_cal_value"].toDouble(), 12.345);
  EXPECT_EQ(o["software_version"].toDouble(), 2.5);
  EXPECT_EQ(o["device_address"].toInt(), 5);

  // Every other field is what the reply the simulator sent shows.
  const protocol::ShownReading s = protocol::ShowReading(LastReplySent());
  const std::vector<std::pair<const char*, std::string>> shown = {
      {"phase_diff", s.phaseDiff},         {"red_phase", s.redPhase},   {"green_phase", s.greenPhase},
      {"red_amplitude", s.redAmplitude},   {"red_gain", s.redGain},     {"green_amplitude", s.greenAmplitude},
      {"green_gain", s.greenGain},         {"factory_zero_cal", s.factoryZeroCal},
      {"factory_air_cal", s.factoryAirCal}};
  for (const auto& [key, text] : shown)
    EXPECT_EQ(o[key].toDouble(), QString::fromStdString(text).toDouble()) << key << " shown " << text;

  // One poll to the given address, no search.
  EXPECT_EQ(PollsReceived(), QStringList{Hex(protocol::PollBlock(5))});

  // Machine output is the same in every language; the text for people follows it.
  const QString environment = QStringLiteral(R"(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG %1 "$0" "$@")");
  const QStringList port{"--port", link_, "--address", "5"};
  const CliRun chineseJson = RunCliInShell(environment.arg("LANG=zh_CN.UTF-8"), QStringList{"read", "--json"} + port);
  ASSERT_EQ(chineseJson.exitCode, 0) << Describe(chineseJson);
  // The Chinese locale's JSON is the same text as the English run's.
  EXPECT_EQ(chineseJson.out, run.out);
  const struct {
    const char* environment;
    QString doLine, temperatureLine, statusLine;
  } texts[] = {
      {"LANG=zh_CN.UTF-8", QStringLiteral("溶解氧值 (do_value)                8.27 %\n"),
       QStringLiteral("温度 (temperature)                 -3.45 ℃\n"), QStringLiteral("状态 (status)                      异常\n")},
      {"LANGUAGE=en", QStringLiteral("DO (do_value)                                8.27 %\n"),
       QStringLiteral("Temperature (temperature)                    -3.45 ℃\n"),
       QStringLiteral("Status (status)                              Abnormal\n")},
  };
  for (const auto& t : texts) {
    const CliRun text = RunCliInShell(environment.arg(QLatin1String(t.environment)), QStringList{"read"} + port);
    ASSERT_EQ(text.exitCode, 0) << t.environment << Describe(text);
    for (const QString& line : {t.doLine, t.temperatureLine, t.statusLine})
      EXPECT_TRUE(text.out.contains(line)) << t.environment << " " << line.toStdString() << Describe(text);
    // The text for people has the same number of lines, 21, in both languages.
    EXPECT_EQ(text.out.count(QLatin1Char('\n')), 21);
  }
}

TEST_F(CliAgainstSim, EachSetIsEchoedAndReadBack) {
  // The simulator starts in unit 1, mg/L, so setting % below is a real change.
  StartSim({"--address", "5", "--steady", "--unit", "1"});
  struct Case {
    QStringList args;
    Bytes frame;
    std::uint16_t reg, count;
    const char* key;
    QVariant expected;
    QString readBack;
  };
  // reg and count name the register and word count the sensor's echo must carry. Filter and unit
  // take one word each; the floats and the 32-bit serial number take two.
  const std::vector<Case> cases = {
      {{"filter", "42"}, protocol::WriteFilter(5, 42), 19, 1, "filter", 42, "Filter (filter) = 42"},
      {{"pressure", "99.5"}, protocol::WritePressure(5, 99.5f), 20, 2, "pressure", 99.5, "Air pressure (pressure) = 99.5"},
      {{"unit", "%"}, protocol::WriteUnit(5, 0), 18, 1, "unit", "%", "Unit (unit) = %"},
      {{"unit", "toggle"}, protocol::WriteUnit(5, 1), 18, 1, "unit", "mg/L", "Unit (unit) = mg/L"},
      {{"zero", "61.5"}, protocol::WriteZeroCalValue(5, 61.5f), 22, 2, "zero_cal_value", 61.5,
       "Zero calibration (zero_cal_value) = 61.5"},
      {{"air", "27.125"}, protocol::WriteAirCalValue(5, 27.125f), 24, 2, "air_cal_value", 27.125,
       "Air calibration (air_cal_value) = 27.125"},
      {{"factory-zero", "62"}, protocol::WriteFactoryZeroCal(5, 62.0f), 26, 2, "factory_zero_cal", 62,
       "Factory zero calibration (factory_zero_cal) = 62"},
      {{"factory-air", "12.34567"}, protocol::WriteFactoryAirCal(5, 12.34567f), 28, 2, "factory_air_cal", 12.345,
       "Factory air calibration (factory_air_cal) = 12.345"},
      {{"serial", "3000000000"}, protocol::WriteSerialNumber(5, 3000000000u), 30, 2, "serial_number",
       -1294967296.0, "Sensor serial number (serial_number) = -1294967296"},
  };
  // The number of writes seen so far. Each case must add at least one, so an earlier frame cannot
  // pass for the new one.
  int writes = 0;
  // The cases run in order and share one sensor. "toggle" follows "unit %", so it writes 1 and
  // reads back mg/L.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const CliRun run = Cli(QStringList{"set"} + c.args + QStringList{"--address", "5"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // The line after the success message is the value read back from the sensor, not the one
    // typed: factory-air 12.34567 reads back as 12.345.
    EXPECT_EQ(run.out, QStringLiteral("Operation successful\n") + c.readBack + QLatin1Char('\n'));
    // Sent as built by the protocol core, echoed by the sensor.
    const QStringList received = WritesReceived();
    ASSERT_GT(received.size(), writes);
    EXPECT_EQ(received.last(), Hex(c.frame));
    writes = static_cast<int>(received.size());
    // The simulator's echo must name the same register and word count as the write.
    EXPECT_TRUE(sim_.SentFrames().contains(Hex(protocol::BuildWriteEcho(5, c.reg, c.count))));

    // A separate read shows that the sensor kept the value.
    const CliRun read = Cli({"read", "--json", "--address", "5"});
    ASSERT_EQ(read.exitCode, 0) << Describe(read);
    const QJsonValue got = JsonOf(read)[QLatin1String(c.key)];
    // unit is compared as text. Every other key is compared as a number, so 62 and 62.0 are equal.
    if (c.expected.typeId() == QMetaType::QString)
      EXPECT_EQ(got.toString(), c.expected.toString()) << Describe(read);
    else
      EXPECT_EQ(got.toDouble(), c.expected.toDouble()) << Describe(read);
  }

  // A new bus address is read back at that address, and the sensor then
  // answers there only.
  const CliRun moved = Cli({"set", "address", "7", "--address", "5"});
  ASSERT_EQ(moved.exitCode, 0) << Describe(moved);
  EXPECT_EQ(moved.out, QStringLiteral("Operation successful\nDevice address (device_address) = 7\n"));
  EXPECT_EQ(WritesReceived().last(), Hex(protocol::WriteDeviceAddress(5, 7)));
  // After the move, the read-back poll goes to address 7.
  EXPECT_EQ(PollsReceived().last(), Hex(protocol::PollBlock(7)));
  const CliRun at7 = Cli({"read", "--json", "--address", "7"});
  ASSERT_EQ(at7.exitCode, 0) << Describe(at7);
  EXPECT_EQ(JsonOf(at7)["address"].toInt(), 7);
  EXPECT_EQ(JsonOf(at7)["device_address"].toInt(), 7);
  // The 1.5 s timeout keeps this failing run short.
  const CliRun at5 = Cli({"read", "--address", "5", "--timeout", "1.5"});
  EXPECT_EQ(at5.exitCode, 1) << Describe(at5);
  EXPECT_TRUE(at5.err.contains(QStringLiteral("sensortool-cli: no reply from the sensor at address 5"))) << Describe(at5);
}

TEST_F(CliAgainstSim, AWriteIsRepeatedEvery900MsUntilEchoed) {
  // The poll is answered, then the sensor ignores two requests: the first
  // two transmissions of the write go unanswered, the third is echoed.
  StartSim({"--address", "5", "--steady", "--silent-after", "1", "--silent-polls", "2"});
  // With these options the first request, the client's poll, is answered. The next two, the first
  // two sends of the write, are ignored, and the third is echoed.
  const CliRun run = Cli({"set", "filter", "33", "--address", "5"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, QStringLiteral("Operation successful\nFilter (filter) = 33\n"));
  const QString frame = Hex(protocol::WriteFilter(5, 33));
  // Three identical frames: the write is sent again unchanged, not rebuilt.
  EXPECT_EQ(WritesReceived(), (QStringList{frame, frame, frame}));
}

TEST_F(CliAgainstSim, AWriteNeverEchoedFailsAfterTheTimeout) {
  // 1000 ignored requests last longer than this run. The poll is answered, but no write is ever
  // echoed.
  StartSim({"--address", "5", "--steady", "--silent-after", "1", "--silent-polls", "1000"});
  const CliRun run = Cli({"set", "pressure", "88", "--address", "5", "--timeout", "3"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_FALSE(run.out.contains(QStringLiteral("Operation successful"))) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("sensortool-cli: the sensor did not echo the write within 3 s")))
      << Describe(run);
  // Sent every 900 ms, as the window sends it: 0.9, 1.8 and 2.7 s.
  const QStringList writes = WritesReceived();
  EXPECT_GE(writes.size(), 3);
  // The bounds leave room for timer slack at either end of the 3 s timeout.
  EXPECT_LE(writes.size(), 5);
  for (const QString& w : writes) EXPECT_EQ(w, Hex(protocol::WritePressure(5, 88.0f)));
}

TEST_F(CliAgainstSim, RefusedValuesExitWithTheEntryWindowsMessageAndSendNothing) {
  StartSim({"--address", "5", "--steady"});
  // The bounds are inclusive: filter accepts 1 to 99 and refuses 0 and 100, and 49.99 and 200.01
  // lie just outside pressure's range. The quoted messages are printed with their quote marks.
  const std::vector<std::pair<QStringList, QString>> cases = {
      {{"filter", "100"}, "Enter a value from 1 to 99."},
      {{"filter", "0"}, "Enter a value from 1 to 99."},
      {{"address", "255"}, "Enter a value from 1 to 254."},
      {{"pressure", "49.99"}, "Enter a value from 50 to 200."},
      {{"pressure", "200.01"}, "Enter a value from 50 to 200."},
      {{"zero", "20000.5"}, "Enter a value from 0 to 20000."},
      {{"factory-air", "-0.5"}, "Enter a value from 0 to 20000."},
      {{"filter", "-5"}, "\"Please enter a positive integer.\""},
      {{"serial", "abc"}, "\"Please enter a positive integer.\""},
      {{"air", ".0"}, "Please type a number."},
  };
  for (const auto& [args, message] : cases) {
    const CliRun run = Cli(QStringList{"set"} + args + QStringList{"--address", "5"});
    // Status 2 marks a refused value, unlike 1 for a failure on the line.
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_TRUE(run.err.contains(message)) << Describe(run);
    EXPECT_TRUE(run.out.isEmpty()) << Describe(run);
  }
  // Not even a poll reached the simulator, so values are checked before the port is used.
  EXPECT_TRUE(sim_.ReceivedFrames().isEmpty()) << sim_.ReceivedFrames().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CliAgainstSim, CalibrateSendsCommandsToRegister34AfterConfirmation) {
  StartSim({"--address", "5", "--steady"});
  const std::vector<std::pair<QString, Bytes>> commands = {
      {"zero", protocol::StartZeroCal(5)}, {"air", protocol::StartAirCal(5)}, {"restore", protocol::RestoreFactoryCal(5)}};
  QStringList expected;
  for (const auto& [name, frame] : commands) {
    const CliRun run = Cli({"calibrate", name, "--yes", "--address", "5"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, QStringLiteral("Operation successful\n"));
    expected << Hex(frame);
  }
  // One write per command, in order, with no retries.
  EXPECT_EQ(WritesReceived(), expected);
  // Register 34 (0x22), data words 1, 2 and 3.
  EXPECT_TRUE(expected[0].startsWith(QStringLiteral("05 10 00 22 00 01 02 00 01 ")));
  EXPECT_TRUE(expected[1].startsWith(QStringLiteral("05 10 00 22 00 01 02 00 02 ")));
  EXPECT_TRUE(expected[2].startsWith(QStringLiteral("05 10 00 22 00 01 02 00 03 ")));
  EXPECT_TRUE(sim_.SentFrames().contains(Hex(protocol::BuildWriteEcho(5, 34, 1))));

  // Declined: the prompt shows the calibration's own texts, nothing is sent,
  // and the status tells a script the operator's no from a failed line.
  CliRun run = Cli({"calibrate", "zero", "--address", "5"}, "n\n");
  // Status 3 marks the operator's refusal. The other tests use 1 for a failed line and 2 for a
  // refused value.
  EXPECT_EQ(run.exitCode, 3) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Make sure the sensor is in oxygen-free water"))) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Waiting for the calibration reading to settle"))) << Describe(run);
  EXPECT_TRUE(run.err.endsWith(QStringLiteral("\nsensortool-cli: cancelled: nothing was sent\n"))) << Describe(run);
  // With empty input the prompt gets no "y", and that also counts as declining.
  run = Cli({"calibrate", "air", "--address", "5"});  // no answer at all
  EXPECT_EQ(run.exitCode, 3) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Make sure the sensor is in air"))) << Describe(run);
  // Still only the three confirmed commands were sent.
  EXPECT_EQ(WritesReceived(), expected);

  // "y" confirms without --yes.
  run = Cli({"calibrate", "restore", "--address", "5"}, "y\n");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Restore the factory settings?"))) << Describe(run);
  expected << Hex(protocol::RestoreFactoryCal(5));
  EXPECT_EQ(WritesReceived(), expected);
}

// What the client does on the line is recorded like the window records it:
// the calibration with its values before and after and the verdict, the
// write with its confirmed outcome, the readings; into an SQLite file and
// onto a PostgreSQL server alike. A database that cannot be opened is a
// warning and the measurement stands; --no-record keeps nothing.
TEST_F(CliAgainstSim, CalibrationAndWriteAreRecordedInEitherDatabase) {
  StartSim({"--address", "5", "--steady"});
  struct Target {
    const char* name;
    QString url;
  };
  // SQLite always runs. PostgreSQL is added only when both the server binaries and Qt's QPSQL
  // driver exist, so machines without them still test the SQLite half.
  std::vector<Target> targets{{"SQLite", dir_.filePath(QStringLiteral("records.sqlite"))}};
  PgTestServer server;
  if (PgTestServer::BinDir().isEmpty()) {
    std::printf("[  NOTE    ] PostgreSQL server binaries (Debian package postgresql) not installed: SQLite only\n");
  } else if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    std::printf("[  NOTE    ] Qt PostgreSQL driver (libqt6sql6-psql) not installed: SQLite only\n");
  } else {
    QString error;
    // Create starts a throwaway server, and its Url is passed as --db the same way a file path is.
    ASSERT_TRUE(server.Create(&error)) << error.toStdString();
    targets.push_back({"PostgreSQL", server.Url()});
  }

  for (const Target& target : targets) {
    SCOPED_TRACE(target.name);
    const QStringList db{QStringLiteral("--db"), target.url};
    CliRun run = Cli(QStringList{"calibrate", "zero", "--yes", "--address", "5"} + db);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, QStringLiteral("Operation successful\n"));
    // After the command the client takes a reading, recorded as the "after" side of the
    // calibration.
    EXPECT_TRUE(run.err.contains(QStringLiteral("reading after the calibration"))) << Describe(run);
    run = Cli(QStringList{"set", "filter", "20", "--address", "5"} + db);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // The reply to the read-back poll after the set. The simulator is steady, so its temperature
    // and pressure must match both sides of the calibration record.
    const protocol::SensorReading sent = LastReplySent();

    run = RunCli(QStringList{"history", "calibrations", "--json"} + db);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const QJsonArray calibrations = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(calibrations.size(), 1) << Describe(run);
    const QJsonObject c = calibrations[0].toObject();
    EXPECT_EQ(c[QStringLiteral("kind")].toString(), QStringLiteral("zero"));
    EXPECT_EQ(c[QStringLiteral("address")].toInt(), 5);
    // The serial is compared in the signed form SerialShown gives, the form shown to people.
    EXPECT_EQ(c[QStringLiteral("serial")].toInteger(), protocol::SerialShown(sent.serialNumber));
    // One reading before the command cannot cover the stability window.
    EXPECT_FALSE(c[QStringLiteral("stable")].toBool(true));
    EXPECT_EQ(c[QStringLiteral("stability")].toString(), QStringLiteral("too_short")) << Describe(run);
    // For people the kind and the verdict in the reader's language, for
    // machines (CSV) their codes.
    run = RunCli(QStringList{"history", "calibrations", "--wide"} + db);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Zero calibration"))) << Describe(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Not stable (readings cover less than one window)"))) << Describe(run);
    EXPECT_FALSE(run.out.contains(kCjk)) << Describe(run);
    run = RunCli(QStringList{"history", "calibrations", "--csv"} + db);
    // CSV carries the codes: kind zero and verdict too_short.
    EXPECT_TRUE(run.out.contains(QStringLiteral(",zero,")) && run.out.contains(QStringLiteral(",too_short,")))
        << Describe(run);
    // Readings in each format must show the status in English: "normal" in the machine formats and
    // "Normal" in the --serial table.
    for (const char* format : {"--csv", "--json", "--serial"}) {
      // --serial: the table, every row of one sensor.
      QStringList args{"history", "readings", QLatin1String(format)};
      if (args.last() == QLatin1String("--serial")) args << QString::number(protocol::SerialShown(sent.serialNumber));
      run = RunCli(args + db);
      ASSERT_EQ(run.exitCode, 0) << Describe(run);
      EXPECT_FALSE(run.out.contains(kCjk)) << format << Describe(run);
      EXPECT_TRUE(run.out.contains(QLatin1String(format == std::string("--serial") ? "Normal" : "normal")))
          << format << Describe(run);
    }
    for (const char* side : {"before", "after"}) {
      const QJsonObject values = c[QLatin1String(side)].toObject();
      EXPECT_NEAR(values[QStringLiteral("temperature")].toDouble(-1000), sent.temperature, 0.01) << side;
      EXPECT_NEAR(values[QStringLiteral("pressure")].toDouble(-1000), sent.pressure, 0.01) << side;
    }

    run = RunCli(QStringList{"history", "writes", "--json"} + db);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const QJsonArray writes = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(writes.size(), 2) << Describe(run);
    const struct {
      int reg;
      const char* value;
    } expected[] = {{protocol::Command, "1"}, {protocol::Filter, "20"}};
    for (int i = 0; i < 2; ++i) {
      const QJsonObject w = writes[i].toObject();
      EXPECT_EQ(w[QStringLiteral("register")].toInt(), expected[i].reg) << Describe(run);
      EXPECT_EQ(w[QStringLiteral("value")].toString(), QLatin1String(expected[i].value)) << Describe(run);
      EXPECT_EQ(w[QStringLiteral("outcome")].toString(), QStringLiteral("confirmed")) << Describe(run);
      EXPECT_TRUE(w[QStringLiteral("finished")].isString()) << Describe(run);
    }
    // The readings of both runs: connect, settle, connect, read back.
    run = RunCli(QStringList{"history", "readings", "--json"} + db);
    // At least four readings, two for each of the two runs.
    EXPECT_GE(QJsonDocument::fromJson(run.out.toUtf8()).array().size(), 4) << Describe(run);
  }

  // A database that cannot be made: warned about, and the reading stands.
  CliRun run = Cli({"read", "--json", "--address", "5", "--db", "/proc/no-such/records.sqlite"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_FALSE(JsonOf(run).isEmpty()) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Warning"))) << Describe(run);
  const QString untouched = dir_.filePath(QStringLiteral("untouched.sqlite"));
  run = Cli({"read", "--address", "5", "--no-record", "--db", untouched});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  // --no-record must not even create the database file.
  EXPECT_FALSE(QFile::exists(untouched));
}

TEST_F(CliAgainstSim, WatchPrintsOneRowPerPollEveryTwoSeconds) {
  StartSim({"--address", "5", "--steady", "--do-value", "6.789", "--temperature", "18.5"});
  // --count 3 polls three times and stops. --csv adds a header line.
  const CliRun run = Cli({"watch", "--csv", "--count", "3", "--address", "5"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4) << Describe(run);
  EXPECT_EQ(lines[0], QStringLiteral("time,address,stale,do_value,do_value_raw,unit,unit_code,temperature,"
                                     "temperature_raw,status,status_code,phase_diff,phase_diff_raw,red_phase,"
                                     "red_phase_raw,green_phase,green_phase_raw,red_amplitude,red_gain,"
                                     "green_amplitude,green_gain,do_mg_l,do_percent_saturation"));
  const protocol::ShownReading s = protocol::ShowReading(LastReplySent());
  QDateTime previous;
  for (int i = 1; i < 4; ++i) {
    const QStringList cells = lines[i].split(QLatin1Char(','));
    // 23 cells, one for each header column.
    ASSERT_EQ(cells.size(), 23) << lines[i].toStdString();
    const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
    ASSERT_TRUE(time.isValid()) << cells[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")).match(cells[0]).hasMatch()) << cells[0].toStdString();
    if (previous.isValid()) {
      // Rows come every two seconds. 1500 ms leaves room for timer jitter and still catches a loop
      // that skips its wait.
      EXPECT_GE(previous.msecsTo(time), 1500) << lines[i].toStdString();
    }
    previous = time;
    // Shown as the window shows it, and beside it what the sensor sent.
    EXPECT_EQ(cells.mid(1, 10),
              (QStringList{"5", "0", "6.78", "6.789", "mg/L", "1", "18.5", "18.5", "normal", "0"}));
    // The raw columns beside these are not checked. The shown ones must match the display rules
    // applied to the last reply.
    EXPECT_EQ((QStringList{cells[11], cells[13], cells[15], cells[17], cells[18], cells[19], cells[20]}),
              (QStringList{QString::fromStdString(s.phaseDiff), QString::fromStdString(s.redPhase),
                           QString::fromStdString(s.greenPhase), QString::fromStdString(s.redAmplitude),
                           QString::fromStdString(s.redGain), QString::fromStdString(s.greenAmplitude),
                           QString::fromStdString(s.greenGain)}));
  }
  // Exactly one poll per row.
  EXPECT_EQ(PollsReceived().size(), 3);

  const CliRun line = Cli({"watch", "--count", "1", "--address", "5"});
  ASSERT_EQ(line.exitCode, 0) << Describe(line);
  // Without --csv or --json each poll prints one line, ending with the phase difference in
  // degrees.
  EXPECT_TRUE(line.out.endsWith(QStringLiteral("  address 5  DO 6.78 mg/L  Temperature 18.5 ℃  Status Normal  "
                                               "Phase difference ") +
                                QString::fromStdString(s.phaseDiff) + QStringLiteral(" deg\n")))
      << Describe(line);

  // watch --json: one object a line, the keys of read --json with the time.
  const CliRun json = Cli({"watch", "--json", "--count", "2", "--address", "5"});
  ASSERT_EQ(json.exitCode, 0) << Describe(json);
  const QStringList objects = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(objects.size(), 2) << Describe(json);
  for (const QString& text : objects) {
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    // The keys of read --json plus time and stale: 37 + 2 = 39.
    EXPECT_EQ(o.size(), 39) << text.toStdString();
    EXPECT_EQ(o["address"].toInt(), 5) << text.toStdString();
    // In mg/L, do_mg_l is the value sent. The saturation is worked out from it at 18.5 °C, about
    // 72.47 %.
    EXPECT_EQ(o["do_mg_l"].toDouble(), 6.789) << text.toStdString();
    EXPECT_NEAR(o["do_percent_saturation"].toDouble(), 72.47, 0.05) << text.toStdString();
    EXPECT_EQ(o["status"].toString(), QStringLiteral("normal")) << text.toStdString();
    EXPECT_FALSE(o["stale"].toBool(true)) << text.toStdString();
    EXPECT_TRUE(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).isValid()) << text.toStdString();
  }
}

TEST_F(CliAgainstSim, WatchReportsPollsWithoutAReplyAndGoesOn) {
  // One answer, then two polls ignored, then answers again.
  StartSim({"--address", "5", "--steady", "--silent-after", "1", "--silent-polls", "2"});
  // --count counts readings, not polls, so 2 readings take 4 polls when two of them go unanswered.
  const CliRun run = Cli({"watch", "--count", "2", "--address", "5"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  // Two readings and, between them, a row for each silent period instead of
  // the old values.
  EXPECT_EQ(run.out.count(QLatin1Char('\n')), 4) << Describe(run);
  // The No reply rows go to stdout and the reason goes to stderr, once for each silent poll.
  EXPECT_EQ(run.out.count(QStringLiteral("  address 5  No reply\n")), 2) << Describe(run);
  EXPECT_EQ(run.err.count(QStringLiteral("no valid reply to the poll of address 5")), 2) << Describe(run);
  EXPECT_EQ(PollsReceived().size(), 4);

}

TEST_F(CliAgainstSim, AGivenAddressIsHeldAgainstRepliesFromAnotherSlave) {
  // Every reply comes back from address 6: the write must not follow it there.
  StartSim({"--address", "5", "--steady", "--foreign-address-every", "1"});
  // No reply carries address 5, so the client never confirms the sensor and fails within the
  // timeout.
  const CliRun run = Cli({"set", "filter", "33", "--address", "5", "--timeout", "3"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  // No write at all is sent to a sensor that was not confirmed at 5.
  EXPECT_TRUE(WritesReceived().isEmpty()) << WritesReceived().join(QLatin1Char(' ')).toStdString();
  // Every poll stays at address 5, retries included.
  for (const QString& poll : PollsReceived()) EXPECT_TRUE(poll.startsWith(QLatin1String("05"))) << poll.toStdString();
}

// A result that never reached its reader is a failure: a full disk and a
// closed standard output exit 1 with the reason; a reader that has gone ends
// `watch` even when SIGPIPE is ignored.
TEST_F(CliAgainstSim, OutputThatCannotBeWrittenFailsTheRun) {
  StartSim({"--address", "5", "--steady"});
  struct Case {
    const char* script;
    QStringList args;
    const char* message;  // on stderr; empty: ends quietly
  };
  // /dev/full fails every write with ENOSPC, and >&- starts the client with stdout closed. The
  // last script ignores SIGPIPE, so writes fail with an error once head exits after one line, and
  // PIPESTATUS passes the client's status out of the pipeline.
  const Case cases[] = {
      {R"("$0" "$@" > /dev/full)", {"read", "--json"}, "No space left on device"},
      {R"("$0" "$@" > /dev/full)", {"watch", "--csv"}, "No space left on device"},
      {R"("$0" "$@" >&-)", {"read"}, "standard output is closed"},
      {R"(trap '' PIPE; "$0" "$@" | head -n 1 > /dev/null; exit "${PIPESTATUS[0]}")", {"watch", "--csv"}, ""},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCliInShell(c.script, c.args + QStringList{"--port", link_, "--address", "5"});
    ASSERT_TRUE(run.finished) << c.script;
    EXPECT_EQ(run.exitCode, 1) << c.script << "\n" << Describe(run);
    // An empty message means stderr must stay empty: a reader that has gone is not reported.
    if (*c.message) {
      EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << c.script << "\n" << Describe(run);
    } else {
      EXPECT_TRUE(run.err.isEmpty()) << c.script << "\n" << Describe(run);
    }
  }
}

TEST_F(CliAgainstSim, ARunEndedByASignalLeavesNothingBehindAndKeepsItsRecords) {
  StartSim({"--address", "5", "--steady"});
  // The shell's status says whether the private temp folder is empty after
  // `watch` was ended by SIGTERM mid-run.
  const CliRun run = RunCliInShell(
      R"sh(export TMPDIR="$(mktemp -d)"; "$0" "$@" > /dev/null & pid=$!; sleep 3; kill -TERM $pid; wait $pid;
         left="$(ls -A "$TMPDIR")"; rm -rf "$TMPDIR"; echo "left: $left"; [ -z "$left" ])sh",
      {"watch", "--port", link_, "--address", "5"});
  // The script exits 0 only when ls -A finds nothing left in the private TMPDIR, so status 0 means
  // no temporary file survived SIGTERM.
  ASSERT_TRUE(run.finished) << Describe(run);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);

  // Ended by the signal, it still writes what it recorded first (as many
  // readings as lines printed, the last one too) and ends by that signal.
  const QString db = dir_.filePath(QStringLiteral("watch.sqlite")), lines = dir_.filePath(QStringLiteral("watch.out"));
  // Up to 200 checks 50 ms apart, 10 s at most, wait for two printed lines, and the signal is sent
  // right after.
  const CliRun watched = RunCliInShell(
      R"sh(out="$1"; shift; "$0" "$@" > "$out" & pid=$!
         for i in $(seq 200); do [ "$(wc -l < "$out")" -ge 2 ] && break; sleep 0.05; done  # killed just after a reading
         kill -TERM $pid; wait $pid; echo "status $?")sh",
      {lines, "watch", "--port", link_, "--address", "5", "--db", db});
  // 143 is 128 plus 15, the number of SIGTERM: the client dies by the signal itself instead of
  // exiting normally.
  EXPECT_EQ(watched.out, QStringLiteral("status 143\n")) << Describe(watched);
  QFile printed(lines);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  const int printedLines = QString::fromUtf8(printed.readAll()).count(QLatin1Char('\n'));
  EXPECT_EQ(printedLines, 2);
  const CliRun history = RunCli({"history", "readings", "--json", "--db", db});
  // One stored reading for each printed line, the last one included.
  EXPECT_EQ(QJsonDocument::fromJson(history.out.toUtf8()).array().size(), printedLines) << Describe(history);
}

TEST_F(CliAgainstSim, CorruptRepliesAreRefusedLikeTheToolDoes) {
  // Every reply has a bit flipped, so every reply fails its check.
  StartSim({"--address", "5", "--steady", "--flip-bit-every", "1"});
  const CliRun run = Cli({"read", "--address", "5", "--timeout", "2"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(run.out.isEmpty()) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("no reply from the sensor at address 5"))) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Check error"))) << Describe(run);
  // A 2 s timeout with 600 ms steps leaves time for at least two polls.
  EXPECT_GE(PollsReceived().size(), 2);  // polled again at 600 ms steps
}

TEST_F(CliAgainstSim, PortByComNameAndPortFailures) {
  // The folder where COM names resolve. The simulator's link is placed there under number 4.
  const QString directory = PortDirectory();
  ASSERT_FALSE(directory.isEmpty());
  StartSim({"--address", "5", "--steady"}, PortLinkPath(directory, 4));
  // The name is accepted in lowercase.
  CliRun run = RunCli({"--port", "com4", "read", "--json", "--address", "5"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(JsonOf(run)["device_address"].toInt(), 5);

  // COM12 has no link in that folder, and the error names it.
  run = RunCli({"--port", "COM12", "read", "--address", "5"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("COM12"))) << Describe(run);
  run = RunCli({"--port", dir_.filePath(QStringLiteral("missing")), "read", "--address", "5"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("does not exist"))) << Describe(run);
  run = RunCli({"--port", "com4", "read", "--address", "6", "--timeout", "1"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  // Given as com4, the port is reported as COM4.
  EXPECT_TRUE(run.err.contains(QStringLiteral("sensortool-cli: no reply from the sensor at address 6 on COM4 within 1 s")))
      << Describe(run);
}

TEST(CliProgram, HelpAndBadArguments) {
  for (const char* command : {"search", "read", "set", "calibrate", "watch", "history"}) {
    const CliRun run = RunCli({command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: sensortool-cli ") + command)) << Describe(run);
    // Every status the program ends with, each on its own line.
    for (const char* status : {"0", "1", "2", "3", "130"})
      EXPECT_TRUE(run.out.contains(QStringLiteral("\n  %1  ").arg(QLatin1String(status)))) << status << Describe(run);
  }
  CliRun run = RunCli({});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("no command given"))) << Describe(run);
  // --count belongs to watch only, so read refuses it.
  run = RunCli({"read", "--count", "3"});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  // Exactly two lines: the reason and a pointer to the command's help.
  EXPECT_EQ(run.err, QStringLiteral("sensortool-cli: option '--count' does not apply to 'read'\n"
                                    "sensortool-cli: Try 'sensortool-cli read --help'.\n"));
  run = RunCli({"set", "unit", "kg"});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("invalid unit 'kg'"))) << Describe(run);
  run = RunCli({"frobnicate"});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  // An unknown command prints nothing on stdout.
  EXPECT_TRUE(run.out.isEmpty());
  run = RunCli({"--version"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  // SENSORTOOL_VERSION is a string literal, joined to the text at compile time.
  EXPECT_EQ(run.out, QStringLiteral("sensortool-cli " SENSORTOOL_VERSION "\n"));
}

// Messages follow the environment's language: English where it names English,
// Chinese where it names another language. The C or POSIX locale, or none,
// names no language, and there the client speaks English, as command-line
// tools do.
TEST(CliProgram, MessagesInTheEnvironmentsLanguage) {
  const QString missing = QStringLiteral("/nonexistent/ttyUSB9");
  struct Case {
    const char* environment;
    QStringList args;
    int exitCode;
    QString err;
  };
  const QStringList refused{"set", "filter", "0"};
  const QStringList absent{"read", "--port", missing};
  // LC_ALL=POSIX overrides LANG, so English. LANGUAGE=:en names only English. LANGUAGE=zh_CN
  // counts even with LANG=C. In zh_CN:en the first entry wins.
  const Case cases[] = {
      {"LANGUAGE=en", refused, 2, "sensortool-cli: set filter 0: Enter a value from 1 to 99.\n"},
      {"LANG=zh_CN.UTF-8", refused, 2, "sensortool-cli: set filter 0: 只能输入1到99之间的数值。\n"},
      {"LANG=C.UTF-8", refused, 2, "sensortool-cli: set filter 0: Enter a value from 1 to 99.\n"},
      {"LC_ALL=POSIX LANG=zh_CN.UTF-8", refused, 2, "sensortool-cli: set filter 0: Enter a value from 1 to 99.\n"},
      {"LANGUAGE=:en LANG=zh_CN.UTF-8", refused, 2, "sensortool-cli: set filter 0: Enter a value from 1 to 99.\n"},
      {"LANGUAGE=zh_CN LANG=C", refused, 2, "sensortool-cli: set filter 0: 只能输入1到99之间的数值。\n"},
      {"", absent, 1, "sensortool-cli: " + missing + " does not exist\n"},
      {"LC_ALL=en_GB.UTF-8 LANG=zh_CN.UTF-8", refused, 2,
       "sensortool-cli: set filter 0: Enter a value from 1 to 99.\n"},
      {"LANGUAGE=en", absent, 1, "sensortool-cli: " + missing + " does not exist\n"},
      {"LANG=zh_CN.UTF-8", absent, 1, "sensortool-cli: " + missing + " 不存在\n"},
      {"LANGUAGE=zh_CN:en LANG=en_US.UTF-8", absent, 1, "sensortool-cli: " + missing + " 不存在\n"},
  };
  for (const Case& c : cases) {
    // Only the variables of the case: the test's own LANGUAGE must not leak in.
    const CliRun run = RunCliInShell(
        QStringLiteral(R"(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG %1 "$0" "$@")").arg(c.environment), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.environment << "\n" << Describe(run);
    EXPECT_EQ(run.err, c.err) << c.environment << "\n" << Describe(run);
  }
}

// history reads the records without a line. Where no records exist it says
// so and fails, and it never creates the default database by looking; an
// empty database gives empty, well-formed output.
TEST(CliProgram, HistoryOnAMissingOrEmptyDatabase) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The user's own data and settings stay out of reach of the child.
  const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  const QString defaultFile = home.filePath(QStringLiteral("data/sensortool/records.sqlite"));
  // Without --db the default database under the data home is used, and it does not exist.
  CliRun run = RunCli({"history", "calibrations"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(run.out.isEmpty()) << Describe(run);
  EXPECT_TRUE(run.err.startsWith(QStringLiteral("sensortool-cli: "))) << Describe(run);
  EXPECT_TRUE(run.err.contains(defaultFile)) << Describe(run);
  // Looking must not create the default database.
  EXPECT_FALSE(QFile::exists(defaultFile));

  const QString empty = home.filePath(QStringLiteral("empty.sqlite"));
  {
    // A zero-byte file, which SQLite opens as an empty database.
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const struct {
    QStringList args;
    QString out;
  } cases[] = {
      {{"history", "calibrations", "--json", "--db", empty}, QStringLiteral("[\n]\n")},
      {{"history", "writes", "--csv", "--db", empty},
       QStringLiteral("queued,serial,address,register,value,outcome,finished,reason\r\n")},
      {{"history", "readings", "--serial", "7", "--since", "2026-01-01", "--db", empty}, QString()},
  };
  for (const auto& c : cases) {
    run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.err.isEmpty()) << Describe(run);
    if (!c.out.isEmpty()) EXPECT_EQ(run.out, c.out) << Describe(run);
    else EXPECT_TRUE(run.out.startsWith(QStringLiteral("time"))) << Describe(run);  // the header, no rows
    // The JSON brackets take two lines. The CSV header ends in \r\n, so it has one \n, and the
    // table has its header line only.
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), c.args.contains(QStringLiteral("--json")) ? 2 : 1) << Describe(run);
  }
  // Unsets or restores each variable to its state before the test.
  for (const auto& [name, old] : {std::pair{"XDG_DATA_HOME", oldData}, std::pair{"XDG_CONFIG_HOME", oldConfig}})
    old.isNull() ? qunsetenv(name) : qputenv(name, old);
}


// history as a reader sees it: a table within 120 columns whatever the rows
// hold (--wide gives every column in full), and in JSON the sensor's floats
// as it sent them, not their double's 17 digits.
TEST(CliProgram, HistoryTableFitsTheTerminalAndJsonKeepsTheSensorsFloats) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  records::DatabaseTarget target;
  target.file = home.filePath(QStringLiteral("records.sqlite"));
  // 53 characters of text plus 80 x's make 133, wider than 120 on their own, so the narrow table
  // must cut them.
  const QString longText = QStringLiteral("the sensor answered with an exception reply, code 3: ") + QString(80, QLatin1Char('x'));
  {
    records::RecordDatabase db;
    QString error;
    ASSERT_TRUE(db.Open(target, &error)) << error.toStdString();
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-12-11T08:00:00.123Z"), Qt::ISODateWithMs);
    records::ReadingRecord r;
    r.time = at;
    // 4294967295 is the largest unsigned 32-bit value, and 254 is the highest address, so the
    // widest numbers land in the table.
    r.serial = 4294967295u;
    r.address = 254;
    // 8.62f widened to double is 8.6199998855…, yet the JSON must print 8.62, the float as the
    // sensor sent it.
    r.doValue = 8.62f;
    r.temperature = 21.37f;
    r.phaseDiff = 101.3f;
    r.mgPerL = 8.62f;
    r.saturation = 97.123456789;  // worked out in double precision
    ASSERT_TRUE(db.Insert(r, &error)) << error.toStdString();
    records::WriteRecord w;
    w.token = QStringLiteral("t1");
    w.serial = 4294967295u;
    w.address = 254;
    w.reg = 20;
    w.value = QStringLiteral("101.3");
    w.queued = at;
    ASSERT_TRUE(db.Insert(w, &error)) << error.toStdString();
    // Finished 9 s after it was queued, as Failed, with the long text as its reason.
    ASSERT_TRUE(db.FinishWrite(w.token, at.addSecs(9), records::WriteRecord::Failed, longText, &error))
        << error.toStdString();
    records::CalibrationRecord c;
    c.kind = QStringLiteral("factory");
    c.serial = 4294967295u;
    c.address = 254;
    c.operatorName = longText;
    c.time = at;
    c.stabilityText = longText;
    // The before and after values are the same, so each value appears twice in the calibrations
    // JSON.
    c.before = {8.62f, 1, 21.37f, 101.3f, 0.75f, 123.456f};
    c.after = c.before;
    ASSERT_TRUE(db.Insert(c, &error)) << error.toStdString();
  }
  auto widest = [](const QString& out) {
    int widest = 0;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
      int columns = 0;
      // Code units at or above U+1100 count as two columns, a rough terminal width in which ℃ and
      // Chinese text take two.
      for (const QChar ch : line) columns += ch.unicode() >= 0x1100 ? 2 : 1;
      widest = std::max(widest, columns);
    }
    return widest;
  };
  for (const char* table : {"readings", "writes", "calibrations"}) {
    const CliRun narrow = RunCli({"history", table, "--db", target.file});
    ASSERT_EQ(narrow.exitCode, 0) << Describe(narrow);
    // A header and the single row the table holds.
    EXPECT_EQ(narrow.out.count(QLatin1Char('\n')), 2) << Describe(narrow);
    EXPECT_LE(widest(narrow.out), 120) << table << "\n" << Describe(narrow);
    const CliRun wide = RunCli({"history", table, "--wide", "--db", target.file});
    ASSERT_EQ(wide.exitCode, 0) << Describe(wide);
    EXPECT_GT(widest(wide.out), 120) << table << "\n" << Describe(wide);
    // readings has no long text field to look for.
    if (std::string(table) != "readings") {
      EXPECT_TRUE(wide.out.contains(longText)) << Describe(wide);
    }
  }
  const CliRun json = RunCli({"history", "readings", "--json", "--db", target.file});
  ASSERT_EQ(json.exitCode, 0) << Describe(json);
  for (const char* expected :
       {"\"do\": 8.62,", "\"temperature\": 21.37,", "\"phase_diff\": 101.3,", "\"saturation_percent\": 97.123456789,"})
    EXPECT_TRUE(json.out.contains(QLatin1String(expected))) << expected << "\n" << Describe(json);
  const CliRun calibrations = RunCli({"history", "calibrations", "--json", "--db", target.file});
  ASSERT_EQ(calibrations.exitCode, 0) << Describe(calibrations);
  // Each value is found twice, once in before and once in after. zero_cal_value ends its object,
  // so a newline follows it instead of a comma.
  for (const char* expected : {"\"pressure\": 101.3,", "\"zero_cal_value\": 0.75\n", "\"air_cal_value\": 123.456,"})
    EXPECT_EQ(calibrations.out.count(QLatin1String(expected)), 2) << expected << "\n" << Describe(calibrations);
}

}  // namespace
