// sensortool-cli without a line: the command line, the entry rules a `set`
// shares with the entry windows, the writes it builds and what it prints.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/bus_scan_command.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "protocol/app_state.h"
#include "protocol/entry_rules.h"
#include "protocol/registers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using cli::Command;
using cli::ParseOutcome;
using cli::SetField;

// Checks the sensortool-cli front end with no sensor attached. ParseArguments turns argv-style
// strings into a ParseOutcome whose kind is Run, Help, Version or Error. For a set, the Run
// options go on to CheckSetValue, BuildSetWrite and ReadBackMatches; for read, watch, search --all
// and history they go to the text, JSON and CSV formatters. CheckSetValue is held to the same
// ranges as the protocol entry rules used by the entry windows, while it prints English messages.
// Formatter output is parsed back with Qt's JSON classes or split on commas to check keys, cell
// counts and nulls. Parse only forwards its vector to cli::ParseArguments, so each case can be
// written as a brace list.
ParseOutcome Parse(std::vector<std::string> args) { return cli::ParseArguments(args); }

// The message of a refused command line, or a marker when it was accepted.
std::string ErrorOf(std::vector<std::string> args) {
  const ParseOutcome out = Parse(std::move(args));
  // Help and Version outcomes also give the marker, because only an Error carries a message here;
  // an accepted line therefore shows up as a mismatch against the expected message text.
  return out.kind == ParseOutcome::Error ? out.message : "<accepted>";
}

TEST(CliArguments, CommandsOptionsAndOperandsInAnyOrder) {
  // Options may come before or after the command and its operands. A COMn port sets comNumber to n
  // and leaves devicePath empty, and an address or timeout that is not given stays an empty
  // optional.
  ParseOutcome out = Parse({"read", "--json", "--port", "COM3", "--address", "5"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_EQ(out.options.command, Command::Read);
  EXPECT_TRUE(out.options.json);
  EXPECT_EQ(out.options.port.comNumber, 3);
  EXPECT_TRUE(out.options.port.devicePath.empty());
  ASSERT_TRUE(out.options.address.has_value());
  EXPECT_EQ(*out.options.address, 5);
  EXPECT_FALSE(out.options.timeoutSeconds.has_value());

  // Options before the command, the --name=value form, a device path.
  out = Parse({"--port=/dev/ttyUSB0", "--timeout=2.5", "set", "pressure", "101.3"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_EQ(out.options.command, Command::Set);
  EXPECT_EQ(out.options.port.devicePath, "/dev/ttyUSB0");
  EXPECT_EQ(out.options.field, SetField::Pressure);
  EXPECT_EQ(out.options.value, "101.3");
  ASSERT_TRUE(out.options.timeoutSeconds.has_value());
  EXPECT_DOUBLE_EQ(*out.options.timeoutSeconds, 2.5);
  EXPECT_FALSE(out.options.address.has_value());

  // A negative value is the value, refused later by the entry rules.
  out = Parse({"set", "zero", "-0.5", "--address", "9"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_EQ(out.options.field, SetField::Zero);
  EXPECT_EQ(out.options.value, "-0.5");
  // A value that only underflows a float is still accepted by the parser as text; refusing it is
  // left to CheckSetValue.
  out = Parse({"--address=9", "set", "air", "-1e-50"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_EQ(out.options.value, "-1e-50");
  EXPECT_EQ(ErrorOf({"read", "--address", "-5"}), "invalid address '-5': the bus address is 1..254");
  EXPECT_EQ(Parse({"--version"}).kind, ParseOutcome::Version);

  // -y is the short form of --yes. With no --port the port is COM1, recording is on and recordDb
  // is empty.
  out = Parse({"calibrate", "restore", "-y"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_EQ(out.options.calibration, cli::Calibration::Restore);
  EXPECT_TRUE(out.options.yes);
  EXPECT_EQ(out.options.port.comNumber, 1);  // the default port
  EXPECT_TRUE(out.options.record);           // recorded by default, where the window records
  EXPECT_TRUE(out.options.recordDb.isEmpty());
  // For set, --db fills recordDb and leaves history.db empty, so the database to record into and
  // the one history reads stay separate. --no-record clears record.
  out = Parse({"set", "filter", "20", "--db", "postgresql://lab@db.plant/records", "--no-record"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_EQ(out.options.recordDb, QStringLiteral("postgresql://lab@db.plant/records"));
  EXPECT_TRUE(out.options.history.db.isEmpty());
  EXPECT_FALSE(out.options.record);

  out = Parse({"search", "--all", "--json", "--last-address", "20"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_TRUE(out.options.all);
  EXPECT_TRUE(out.options.json);
  EXPECT_EQ(out.options.lastAddress, 20);
  // Without --last-address, search --all walks up to 254.
  EXPECT_EQ(Parse({"search", "--all"}).options.lastAddress, 254);  // the whole line

  out = Parse({"watch", "--csv", "--count", "3"});
  ASSERT_EQ(out.kind, ParseOutcome::Run) << out.message;
  EXPECT_TRUE(out.options.csv);
  ASSERT_TRUE(out.options.count.has_value());
  // --count is an optional unsigned value that is only set when given.
  EXPECT_EQ(*out.options.count, 3u);

  const std::vector<std::pair<std::string, SetField>> fields = {
      {"filter", SetField::Filter},       {"pressure", SetField::Pressure},
      {"unit", SetField::Unit},           {"address", SetField::Address},
      {"zero", SetField::Zero},           {"air", SetField::Air},
      {"factory-zero", SetField::FactoryZero}, {"factory-air", SetField::FactoryAir},
      {"serial", SetField::Serial}};
  // Every one of the nine names parses to its SetField and FieldName maps it back, so the two
  // tables stay inverses of each other.
  for (const auto& [name, field] : fields) {
    out = Parse({"set", name, "1"});
    ASSERT_EQ(out.kind, ParseOutcome::Run) << name << ": " << out.message;
    EXPECT_EQ(out.options.field, field) << name;
    EXPECT_STREQ(cli::FieldName(field), name.c_str());
  }

  // history: table, format, sensor, time span and database reach RunHistory.
  using History = cli::HistoryArgs;
  // since and until hold the expected instant as ISO text, and an empty string means the option
  // was absent; db is the expected database text, empty when none was given.
  struct HistoryCase {
    std::vector<std::string> args;
    History::Table table;
    History::Format format;
    std::optional<quint32> serial;
    const char* since;  // ISO with offset, or "" for none
    const char* until;
    const char* db;
  };
  // "--serial -2" is stored as 4294967294, that is 2^32 − 2, the unsigned wrap of −2, which is the
  // same number the =4294967294 form gives. For the +08:00 --until, midnight at that offset is
  // 16:00 UTC the day before, so the expected value is written in Z.
  const HistoryCase histories[] = {
      {{"history", "readings"}, History::Table::Readings, History::Format::Text, std::nullopt, "", "", ""},
      {{"--json", "history", "writes", "--serial", "-2"}, History::Table::Writes, History::Format::Json,
       4294967294u, "", "", ""},
      {{"history", "calibrations", "--csv", "--serial=4294967294", "--since", "2026-03-14T08:00:00Z",
        "--until", "2026-03-15T00:00:00+08:00", "--db", "/tmp/r.sqlite"},
       History::Table::Calibrations, History::Format::Csv, 4294967294u, "2026-03-14T08:00:00Z",
       "2026-03-14T16:00:00Z", "/tmp/r.sqlite"},
      {{"history", "writes", "--db=postgresql://lab@db.plant/records"}, History::Table::Writes,
       History::Format::Text, std::nullopt, "", "", "postgresql://lab@db.plant/records"},
  };
  for (const HistoryCase& c : histories) {
    // The label for failure messages joins the first two arguments, for example "history writes"
    // or "--json history".
    const std::string shown = c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : "");
    out = Parse(c.args);
    ASSERT_EQ(out.kind, ParseOutcome::Run) << shown << ": " << out.message;
    EXPECT_EQ(out.options.command, Command::History) << shown;
    const History& h = out.options.history;
    EXPECT_EQ(h.table, c.table) << shown;
    EXPECT_EQ(h.format, c.format) << shown;
    EXPECT_EQ(h.serial, c.serial) << shown;
    // An empty want requires an invalid QDateTime. Otherwise both must be valid and equal;
    // QDateTime equality compares instants, so values written with different offsets still match.
    auto same = [](const QDateTime& got, const char* want) {
      return *want ? got.isValid() && got == QDateTime::fromString(QString::fromUtf8(want), Qt::ISODate) : !got.isValid();
    };
    EXPECT_TRUE(same(h.since, c.since)) << shown << " since " << h.since.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(same(h.until, c.until)) << shown << " until " << h.until.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(h.db.toStdString(), c.db) << shown;
  }
}

TEST(CliArguments, HelpForEveryCommand) {
  const std::vector<std::pair<std::string, Command>> commands = {
      {"search", Command::Search}, {"read", Command::Read}, {"set", Command::Set},
      {"calibrate", Command::Calibrate}, {"watch", Command::Watch}, {"history", Command::History}};
  for (const auto& [name, command] : commands) {
    // Three spellings must give the same Help outcome: the command followed by --help, -h before
    // the command, and help followed by the command.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{name, "--help"}, std::vector<std::string>{"-h", name},
          std::vector<std::string>{"help", name}}) {
      const ParseOutcome out = Parse(args);
      ASSERT_EQ(out.kind, ParseOutcome::Help) << name;
      EXPECT_EQ(out.helpFor, command) << name;
    }
    const std::string text = cli::HelpText(command);
    // Each command's help starts its usage with the program and command name.
    EXPECT_NE(text.find("Usage: sensortool-cli " + name), std::string::npos) << text;
  }
  // A bare --help gives Help for Command::None, the overview that lists each command's synopsis.
  const ParseOutcome overview = Parse({"--help"});
  ASSERT_EQ(overview.kind, ParseOutcome::Help);
  EXPECT_EQ(overview.helpFor, Command::None);
  for (const char* name : {"search", "read", "set FIELD VALUE", "calibrate zero|air|restore", "watch",
                           "history readings|writes|calibrations"})
    EXPECT_NE(cli::HelpText(Command::None).find(name), std::string::npos) << name;
  // Every field of set is documented with its range.
  const std::string set = cli::HelpText(Command::Set);
  // The expected lines include their padding, so the column alignment of the set help is part of
  // the check; changing a field's width or range text breaks this test.
  for (const char* line : {"filter N          filter setting, 1..99", "pressure X        atmospheric pressure, 50..200",
                           "address N         new bus address, 1..254", "factory-air X     factory air calibration, 0..20000",
                           "serial N          serial number, 0..4294967295"})
    EXPECT_NE(set.find(line), std::string::npos) << line;
}

TEST(CliArguments, BadArgumentsAreRefusedWithAClearMessage) {
  // With no arguments at all the refusal lists the six commands.
  EXPECT_EQ(ErrorOf({}), "no command given (search, read, set, calibrate, watch or history)");
  EXPECT_EQ(ErrorOf({"reed"}), "unknown command 'reed' (commands: search, read, set, calibrate, watch, history)");
  EXPECT_EQ(ErrorOf({"read", "--jason"}), "unknown option 'jason'");
  // Flag options take no value, so an attached "=yes" is refused instead of being ignored.
  EXPECT_EQ(ErrorOf({"read", "--json=yes"}), "unexpected value after '--json'");
  // --csv is refused for read, while --json is accepted for watch; only giving both is refused.
  EXPECT_EQ(ErrorOf({"read", "--csv"}), "option '--csv' does not apply to 'read'");
  EXPECT_EQ(ErrorOf({"watch", "--wide"}), "option '--wide' does not apply to 'watch'");
  EXPECT_EQ(ErrorOf({"--json", "watch"}), "<accepted>");
  EXPECT_EQ(ErrorOf({"--json", "watch", "--csv"}), "give either --json or --csv, not both");
  // set produces no listing, so neither --json nor --yes applies to it.
  EXPECT_EQ(ErrorOf({"--json", "set", "filter", "5"}), "option '--json' does not apply to 'set'");
  EXPECT_EQ(ErrorOf({"set", "filter", "5", "--yes"}), "option '--yes' does not apply to 'set'");
  EXPECT_EQ(ErrorOf({"read", "extra"}), "'read' takes no operand, got 'extra'");
  EXPECT_EQ(ErrorOf({"search", "--address", "5"}), "'search' walks the addresses itself; --address does not apply");
  // rfind(prefix, 0) == 0 is a starts-with test, so only the head of these messages is pinned and
  // whatever detail follows may change.
  EXPECT_EQ(ErrorOf({"set"}).rfind("'set' needs a field and a value", 0), 0u);
  EXPECT_EQ(ErrorOf({"set", "colour", "3"}).rfind("unknown field 'colour'", 0), 0u);
  EXPECT_EQ(ErrorOf({"set", "filter"}), "'set filter' needs a value");
  EXPECT_EQ(ErrorOf({"set", "filter", "1", "2"}), "'set' takes one value, got '2' as well");
  EXPECT_EQ(ErrorOf({"calibrate"}), "'calibrate' needs one of: zero, air, restore");
  EXPECT_EQ(ErrorOf({"calibrate", "span"}), "unknown calibration 'span' (zero, air or restore)");
  EXPECT_EQ(ErrorOf({"help", "reed"}), "no help for 'reed': not a command");
  // A zero, an address above 254, trailing junk, an empty string and a negative number are all
  // refused as addresses.
  for (const char* address : {"0", "255", "5x", "", "-1"})
    EXPECT_EQ(ErrorOf({"read", "--address", address}).rfind("invalid address", 0), 0u) << address;
  EXPECT_EQ(ErrorOf({"read", "--address"}), "missing value after '--address'");
  // A timeout must be a positive number; zero, a negative number, text, the exponent form and an
  // empty string are each refused.
  for (const char* timeout : {"0", "-1", "abc", "1e3", ""})
    EXPECT_EQ(ErrorOf({"read", "--timeout", timeout}).rfind("invalid timeout", 0), 0u) << timeout;
  // The count must be a positive whole number, so 1.5 is refused as well as 0.
  for (const char* count : {"0", "x", "1.5"})
    EXPECT_EQ(ErrorOf({"watch", "--count", count}).rfind("invalid count", 0), 0u) << count;
  EXPECT_EQ(ErrorOf({"read", "--port"}), "missing value after '--port'");
  // COM ports end at COM15, so COM16 is refused.
  EXPECT_EQ(ErrorOf({"read", "--port", "COM16"}).rfind("invalid port 'COM16'", 0), 0u);
  // The network forms say what is wrong with them; search --all has options of its own.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"read", "--port", "tcp://gw.plant"}, "invalid port 'tcp://gw.plant': the port number is missing"},
      {{"watch", "--port", "rtu+tcp://:4001"}, "invalid port 'rtu+tcp://:4001': the host is missing"},
      {{"read", "--port", "tcp://gw.plant:70000"}, "invalid port 'tcp://gw.plant:70000': the port number is not valid"},
      {{"search", "--json"}, "option '--json' applies only to 'search --all'"},
      {{"search", "--last-address", "9"}, "option '--last-address' applies only to 'search --all'"},
      {{"search", "--all", "--last-address", "255"}, "invalid last address '255'"},
      {{"search", "--all", "--last-address", "0"}, "invalid last address '0'"},
      {{"search", "--all", "--timeout", "5"}, "option '--timeout' does not apply to 'search --all'"},
      {{"read", "--all"}, "option '--all' does not apply to 'read'"},
  };
  // Each refusal is matched by its prefix, and the full message is printed when it differs.
  for (const auto& [args, prefix] : refused) EXPECT_EQ(ErrorOf(args).rfind(prefix, 0), 0u) << ErrorOf(args);

  // history: what it reads must be named, and nothing that belongs to a line.
  const std::pair<std::vector<std::string>, std::string> history[] = {
      {{"history"}, "'history' needs one of: readings, writes, calibrations"},
      {{"history", "reading"}, "unknown table 'reading' (readings, writes or calibrations)"},
      {{"history", "writes", "calibrations"}, "'history' takes one operand, got 'calibrations' as well"},
      {{"history", "writes", "--json", "--csv"}, "give either --json or --csv, not both"},
      {{"history", "writes", "--yes"}, "option '--yes' does not apply to 'history'"},
      {{"history", "writes", "--count", "3"}, "option '--count' does not apply to 'history'"},
      {{"read", "--serial", "5"}, "option '--serial' does not apply to 'read'"},
      {{"search", "--db", "/tmp/x"}, "option '--db' does not apply to 'search'"},  // it records nothing
      {{"history", "writes", "--no-record"}, "option '--no-record' does not apply to 'history'"},
      {{"history", "readings", "--serial", "12x"}, "invalid serial number '12x'"},
      {{"history", "readings", "--serial", "4294967296"}, "invalid serial number '4294967296'"},
      {{"history", "readings", "--since", "yesterday"}, "invalid --since 'yesterday'"},
      {{"history", "readings", "--until", "2026-13-01"}, "invalid --until '2026-13-01'"},
      {{"history", "readings", "--since", "2026-03-15", "--until", "2026-03-14"}, "--until is before --since"},
      {{"history", "readings", "--db="}, "--db needs a database"},
      {{"history", "readings", "--port", "COM3"}, "option '--port' does not apply to 'history'"},
      {{"history", "readings", "--address", "5"}, "option '--address' does not apply to 'history'"},
  };
  for (const auto& [args, prefix] : history) EXPECT_EQ(ErrorOf(args).rfind(prefix, 0), 0u) << ErrorOf(args);
}

TEST(CliArguments, OnlyYesConfirmsACalibration) {
  // The answer is matched whole after trimming whitespace and line ends, with letter case ignored:
  // y and yes and the one-character answer in the list confirm. Longer words that merely begin
  // with y, a y followed by more text, and the two-character form are all refused.
  const std::pair<const char*, bool> answers[] = {
      {"y\n", true},   {"Y", true},        {" yes \r\n", true}, {"YES\n", true}, {"是\n", true},
      {"yellow\n", false}, {"yes please", false}, {"n\n", false},    {"\n", false},   {"", false},
      {"ja", false},    {"是的", false},
  };
  for (const auto& [answer, yes] : answers) EXPECT_EQ(cli::IsConfirmation(answer), yes) << '"' << answer << '"';
}

TEST(CliArguments, PortNamesAndDevicePaths) {
  // COM names are accepted in any letter case, and Shown prints them back in upper case with the
  // number.
  for (const auto& [text, number] : std::vector<std::pair<std::string, int>>{
           {"COM1", 1}, {"com7", 7}, {"Com15", 15}}) {
    const auto port = cli::ParsePort(text);
    ASSERT_TRUE(port.has_value()) << text;
    EXPECT_EQ(port->comNumber, number) << text;
    EXPECT_TRUE(port->devicePath.empty());
    EXPECT_EQ(port->Shown(), "COM" + std::to_string(number));
  }
  // COM0, anything past COM15, a missing or signed number, an inner space, a bare device name, a
  // bare number and an empty string are all refused.
  for (const char* bad : {"COM0", "COM16", "COM", "COM+3", "COM 3", "ttyUSB0", "3", ""})
    EXPECT_FALSE(cli::ParsePort(bad).has_value()) << bad;
  const auto path = cli::ParsePort("/dev/serial/by-id/usb-FTDI-if00");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->devicePath, "/dev/serial/by-id/usb-FTDI-if00");
  EXPECT_EQ(path->Shown(), "/dev/serial/by-id/usb-FTDI-if00");
  // Text beginning with a slash or "./" is taken as a device path as written.
  EXPECT_EQ(cli::ParsePort("./tty")->devicePath, "./tty");
  // A device path leaves the network part of the port empty.
  EXPECT_FALSE(Parse({"read", "--port", "/dev/ttyUSB0"}).options.port.network.has_value());

  // The line through the network, in any letter case of the scheme.
  const struct {
    const char* text;
    transports::PortKind kind;
    const char* host;
    int port;
    const char* shown;
  } network[] = {
      {"TCP://gw.plant:502", transports::PortKind::ModbusTcp, "gw.plant", 502, "tcp://gw.plant:502"},
      {"rtu+tcp://10.0.0.7:4001", transports::PortKind::RtuOverTcp, "10.0.0.7", 4001, "rtu+tcp://10.0.0.7:4001"},
      {"rtu+tcp://[::1]:4001", transports::PortKind::RtuOverTcp, "::1", 4001, "rtu+tcp://[::1]:4001"},
  };
  for (const auto& n : network) {
    const ParseOutcome out = Parse({"watch", "--port", n.text});
    ASSERT_EQ(out.kind, ParseOutcome::Run) << n.text << ": " << out.message;
    ASSERT_TRUE(out.options.port.network.has_value()) << n.text;
    EXPECT_EQ(out.options.port.network->kind, n.kind) << n.text;
    EXPECT_EQ(out.options.port.network->host, n.host) << n.text;
    EXPECT_EQ(out.options.port.network->port, n.port) << n.text;
    EXPECT_EQ(out.options.port.Shown(), n.shown) << n.text;
  }
}

// The entry windows' rules, now shared: boundaries, messages and the kinds
// that have no range.
TEST(EntryRules, RangesMessagesAndWrites) {
  using namespace protocol;
  // The messages are the entry windows' own strings. Each range is tried one step outside each end
  // and exactly at the ends, so both bounds are inclusive.
  EXPECT_STREQ(IntegerEntryRangeError(EntryFilter, 0), "只能输入1到99之间的数值。");
  EXPECT_STREQ(IntegerEntryRangeError(EntryFilter, 100), "只能输入1到99之间的数值。");
  EXPECT_EQ(IntegerEntryRangeError(EntryFilter, 1), nullptr);
  EXPECT_EQ(IntegerEntryRangeError(EntryFilter, 99), nullptr);
  EXPECT_STREQ(IntegerEntryRangeError(EntryDeviceAddress, 0), "只能输入1到254之间的数值。");
  EXPECT_STREQ(IntegerEntryRangeError(EntryDeviceAddress, 255), "只能输入1到254之间的数值。");
  EXPECT_EQ(IntegerEntryRangeError(EntryDeviceAddress, 254), nullptr);
  // The serial number takes the full unsigned 32-bit range, up to 4294967295.
  EXPECT_EQ(IntegerEntryRangeError(EntrySerialNumber, 4294967295u), nullptr);
  // Float bounds are inclusive as well: 49.99 and 200.01 are refused, while 50 and 200 pass.
  EXPECT_STREQ(NumberEntryRangeError(EntryPressure, 49.99f), "只能输入50到200之间的数值。");
  EXPECT_STREQ(NumberEntryRangeError(EntryPressure, 200.01f), "只能输入50到200之间的数值。");
  EXPECT_EQ(NumberEntryRangeError(EntryPressure, 50.0f), nullptr);
  EXPECT_EQ(NumberEntryRangeError(EntryPressure, 200.0f), nullptr);
  // The four calibration kinds share the range 0..20000.
  for (int kind : {EntryZeroCalValue, EntryAirCalValue, EntryFactoryZeroCal, EntryFactoryAirCal}) {
    EXPECT_STREQ(NumberEntryRangeError(kind, -0.5f), "只能输入0到20000之间的数值。") << kind;
    EXPECT_STREQ(NumberEntryRangeError(kind, 20000.5f), "只能输入0到20000之间的数值。") << kind;
    EXPECT_EQ(NumberEntryRangeError(kind, 0.0f), nullptr) << kind;
    EXPECT_EQ(NumberEntryRangeError(kind, 20000.0f), nullptr) << kind;
  }
  // nullptr means no range applies to this kind, not that the value is in range; -1e9 passes here.
  EXPECT_EQ(NumberEntryRangeError(7, -1e9f), nullptr);

  // The expected frame is a full literal, so any change in how the filter write is encoded fails
  // here; w->reg names the register that the read-back is checked against.
  auto w = IntegerEntryWrite(EntryFilter, 1, 10);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->frame, (Bytes{0x01, 0x10, 0x00, 0x13, 0x00, 0x01, 0x02, 0x00, 0x0A, 0x24, 0xF4}));
  EXPECT_EQ(w->reg, Filter);
  w = IntegerEntryWrite(EntrySerialNumber, 1, 12345678);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->frame, (Bytes{0x01, 0x10, 0x00, 0x1E, 0x00, 0x02, 0x04, 0x61, 0x4E, 0x00, 0xBC, 0x0D, 0x75}));
  EXPECT_EQ(w->reg, SerialNumber);
  // An address write is built by WriteDeviceAddress and sent to the current address 3.
  w = IntegerEntryWrite(EntryDeviceAddress, 3, 200);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->frame, WriteDeviceAddress(3, 200));
  EXPECT_EQ(w->reg, DeviceAddress);
  // A kind with no integer write gives an empty optional instead of a frame.
  EXPECT_FALSE(IntegerEntryWrite(1, 1, 5).has_value());
  w = NumberEntryWrite(EntryPressure, 1, 101.3f);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->frame, (Bytes{0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x04, 0x99, 0x9A, 0x42, 0xCA, 0x4D, 0x14}));
  EXPECT_EQ(w->reg, Pressure);
  const std::vector<std::pair<int, Register>> calibrations = {{EntryZeroCalValue, ZeroCalValue},
                                                             {EntryAirCalValue, AirCalValue},
                                                             {EntryFactoryZeroCal, FactoryZeroCal},
                                                             {EntryFactoryAirCal, FactoryAirCal}};
  for (const auto& [kind, reg] : calibrations) {
    // Each calibration kind writes its float through BuildWriteFloat to its own register, here at
    // address 4.
    w = NumberEntryWrite(kind, 4, 10.0f);
    ASSERT_TRUE(w.has_value()) << kind;
    EXPECT_EQ(w->reg, reg);
    EXPECT_EQ(w->frame, BuildWriteFloat(4, reg, 10.0f));
    // The four bytes at offsets 7 to 10 are compared with a fixed pattern, which checks the
    // float's encoding apart from BuildWriteFloat; the comparison on the line before would still
    // pass if both drifted together.
    EXPECT_EQ(Bytes(w->frame.begin() + 7, w->frame.begin() + 11), (Bytes{0x00, 0x00, 0x41, 0x20}));
  }
  EXPECT_FALSE(NumberEntryWrite(0, 1, 5.0f).has_value());
}

TEST(CliSetValue, SameParseAndRangeMessagesAsTheEntryWindows) {
  struct Case {
    SetField field;
    const char* text;
    const char* message;  // nullptr: accepted
  };
  // Leading and trailing whitespace is trimmed. An integer that fails to parse, is negative or
  // overflows 32 bits gets the quoted message, while one that parses but is out of range gets the
  // range message. Floats accept the exponent form (1e2 is 100) but refuse a decimal comma and a
  // leading point. A value that underflows a float to ±0, or falls below the smallest float at
  // 1e-46, is refused as not a number instead of being written as zero.
  const Case cases[] = {
      {SetField::Filter, "0", "Enter a value from 1 to 99."},
      {SetField::Filter, "100", "Enter a value from 1 to 99."},
      {SetField::Filter, "1", nullptr},
      {SetField::Filter, "99", nullptr},
      {SetField::Filter, " 12\t", nullptr},
      {SetField::Filter, "-5", "\"Please enter a positive integer.\""},
      {SetField::Filter, "ten", "\"Please enter a positive integer.\""},
      {SetField::Filter, "", "\"Please enter a positive integer.\""},
      {SetField::Address, "255", "Enter a value from 1 to 254."},
      {SetField::Address, "254", nullptr},
      {SetField::Serial, "4294967295", nullptr},
      {SetField::Serial, "4294967296", "\"Please enter a positive integer.\""},
      {SetField::Pressure, "49.99", "Enter a value from 50 to 200."},
      {SetField::Pressure, "200.01", "Enter a value from 50 to 200."},
      {SetField::Pressure, "1e2", nullptr},
      {SetField::Pressure, "50", nullptr},
      {SetField::Pressure, "101,3", "Please type a number."},
      {SetField::Zero, "-0.5", "Enter a value from 0 to 20000."},
      {SetField::Air, "20000.5", "Enter a value from 0 to 20000."},
      {SetField::FactoryZero, "0", nullptr},
      {SetField::FactoryAir, "20000", nullptr},
      {SetField::FactoryAir, ".0", "Please type a number."},
      {SetField::Zero, "abc", "Please type a number."},
      {SetField::Zero, "-1e-50", "Please type a number."},  // would be written as -0.0
      {SetField::Air, "1e-50", "Please type a number."},    // would be written as 0
      {SetField::Pressure, "1e-46", "Please type a number."},
  };
  for (const Case& c : cases) {
    // The sentinel makes a refusal that leaves the message unset fail the equality check.
    std::string message = "<untouched>";
    const auto value = cli::CheckSetValue(c.field, c.text, &message);
    if (c.message) {
      EXPECT_FALSE(value.has_value()) << cli::FieldName(c.field) << " '" << c.text << "'";
      EXPECT_EQ(message, c.message) << cli::FieldName(c.field) << " '" << c.text << "'";
    } else {
      EXPECT_TRUE(value.has_value()) << cli::FieldName(c.field) << " '" << c.text << "': " << message;
    }
  }
  std::string message;
  // A trimmed " 12 " gives 12, "1e2" gives exactly 100.0f, and the serial maximum survives as an
  // unsigned 32-bit value.
  EXPECT_EQ(cli::CheckSetValue(SetField::Filter, " 12 ", &message)->integer, 12u);
  EXPECT_EQ(cli::CheckSetValue(SetField::Pressure, "1e2", &message)->number, 100.0f);
  EXPECT_EQ(cli::CheckSetValue(SetField::Serial, "4294967295", &message)->integer, 4294967295u);

  // The unit has no entry window: named values and the toggle.
  EXPECT_EQ(cli::CheckSetValue(SetField::Unit, "mg/L", &message)->integer, 1u);
  EXPECT_EQ(cli::CheckSetValue(SetField::Unit, "1", &message)->integer, 1u);
  EXPECT_EQ(cli::CheckSetValue(SetField::Unit, "%", &message)->integer, 0u);
  EXPECT_EQ(cli::CheckSetValue(SetField::Unit, "0", &message)->integer, 0u);
  EXPECT_TRUE(cli::CheckSetValue(SetField::Unit, "Toggle", &message)->toggleUnit);
  // Any other unit is refused with a message that lists the accepted forms.
  EXPECT_FALSE(cli::CheckSetValue(SetField::Unit, "2", &message).has_value());
  EXPECT_EQ(message, "invalid unit '2': give mg/L (or 1), % (or 0), or toggle");
}

TEST(CliSetValue, WritesAndReadBack) {
  std::string message;
  protocol::SensorReading latest;
  // The reading's own address, 9, differs from the address passed to BuildSetWrite, showing that
  // writes go to the address given and not to the one in the reading.
  latest.unit = 0;
  latest.deviceAddress = 9;

  // Entry-window writes go to the connected address.
  auto filter = cli::CheckSetValue(SetField::Filter, "10", &message);
  // BuildSetWrite gives the same frame for the filter as IntegerEntryWrite does for the entry
  // window.
  protocol::EntryWrite w = cli::BuildSetWrite(*filter, 1, latest);
  EXPECT_EQ(w.frame, (Bytes{0x01, 0x10, 0x00, 0x13, 0x00, 0x01, 0x02, 0x00, 0x0A, 0x24, 0xF4}));
  EXPECT_EQ(w.reg, protocol::Filter);
  protocol::SensorReading after = latest;
  after.filter = 10;
  // ReadBackMatches compares the written value with the matching field of a later reading, so 10
  // matches and 11 does not.
  EXPECT_TRUE(cli::ReadBackMatches(*filter, w, after));
  after.filter = 11;
  EXPECT_FALSE(cli::ReadBackMatches(*filter, w, after));

  auto air = cli::CheckSetValue(SetField::Air, "12.34567", &message);
  w = cli::BuildSetWrite(*air, 5, latest);
  // The float is written exactly as entered, with no cutting to the displayed digits.
  EXPECT_EQ(w.frame, protocol::WriteAirCalValue(5, 12.34567f));
  EXPECT_EQ(w.reg, protocol::AirCalValue);
  after.airCalValue = 12.34567f;
  EXPECT_TRUE(cli::ReadBackMatches(*air, w, after));
  // The comparison is exact, so a value cut for display counts as a mismatch.
  after.airCalValue = 12.345f;  // what the window shows is not what was written
  EXPECT_FALSE(cli::ReadBackMatches(*air, w, after));

  // 3000000000 is above the signed 32-bit maximum, and it is written and read back unsigned.
  auto serial = cli::CheckSetValue(SetField::Serial, "3000000000", &message);
  w = cli::BuildSetWrite(*serial, 5, latest);
  EXPECT_EQ(w.frame, protocol::WriteSerialNumber(5, 3000000000u));
  after.serialNumber = 3000000000u;
  EXPECT_TRUE(cli::ReadBackMatches(*serial, w, after));

  // The unit goes to the connected address too, whatever the sensor's own
  // address register reads (0 would be a broadcast nobody echoes); the toggle
  // follows the latest reply.
  auto toggle = cli::CheckSetValue(SetField::Unit, "toggle", &message);
  // With a latest unit of 0 the toggle writes 1.
  w = cli::BuildSetWrite(*toggle, 5, latest);
  EXPECT_EQ(w.frame, protocol::WriteUnit(5, 1));
  EXPECT_EQ(w.reg, protocol::Unit);
  // A latest unit of 0x0100 makes the toggle write 0, so the toggle does not just test the
  // register against 1. An address register of 0 in the reading does not change where the write
  // goes.
  latest.unit = 0x0100;
  latest.deviceAddress = 0;
  w = cli::BuildSetWrite(*toggle, 5, latest);
  EXPECT_EQ(w.frame, protocol::WriteUnit(5, 0));
  // For a toggle, the read-back compares with the value in the built write (0), not with the
  // request, which is why w is passed.
  after.unit = 0;
  EXPECT_TRUE(cli::ReadBackMatches(*toggle, w, after));
  after.unit = 1;
  EXPECT_FALSE(cli::ReadBackMatches(*toggle, w, after));

  auto address = cli::CheckSetValue(SetField::Address, "7", &message);
  // The address write goes to the current address 5, and the read-back expects the new address 7
  // in the reading.
  w = cli::BuildSetWrite(*address, 5, latest);
  EXPECT_EQ(w.frame, protocol::WriteDeviceAddress(5, 7));
  after.deviceAddress = 7;
  EXPECT_TRUE(cli::ReadBackMatches(*address, w, after));
  after.deviceAddress = 5;
  EXPECT_FALSE(cli::ReadBackMatches(*address, w, after));
}

// The 77-byte reply from address 1 whose shown values are known: oxygen 8.5
// mg/L, temperature 25.25, status normal, filter 10, pressure 101.3, address
// 1, software version 1.
Bytes KnownReply() {
  return {0x01, 0x03, 0x48, 0x00, 0x00, 0x41, 0x08, 0x00, 0x00, 0x41, 0xCA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F,
          0x80, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x99, 0x9A, 0x42, 0xCA, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xD5};
}

TEST(CliOutput, EveryFieldThroughTheDisplayRules) {
  const Bytes reply = KnownReply();
  // The CRC is checked before decoding, so a mistyped reply byte fails here instead of showing up
  // as a wrong field.
  ASSERT_TRUE(protocol::HasValidCrc(reply.data(), reply.size()));
  protocol::SensorReading r = protocol::DecodePollReply(reply.data());

  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(cli::ReadingJson(1, r)));
  ASSERT_TRUE(doc.isObject()) << cli::ReadingJson(1, r);
  const QJsonObject o = doc.object();
  // The key count pins the JSON schema; adding or removing a field changes it.
  EXPECT_EQ(o.size(), 37);
  EXPECT_EQ(o["address"].toInt(), 1);
  EXPECT_EQ(o["do_value"].toDouble(), 8.5);
  EXPECT_EQ(o["unit"].toString(), QStringLiteral("mg/L"));
  EXPECT_EQ(o["temperature"].toDouble(), 25.25);
  EXPECT_EQ(o["status"].toString(), QStringLiteral("normal"));
  EXPECT_EQ(o["filter"].toInt(), 10);
  EXPECT_EQ(o["pressure"].toDouble(), 101.3);
  EXPECT_EQ(o["device_address"].toInt(), 1);
  EXPECT_EQ(o["software_version"].toDouble(), 1.0);
  // The known reply carries a zero serial number and zero amplitudes.
  EXPECT_EQ(o["serial_number"].toInt(), 0);
  EXPECT_EQ(o["red_amplitude"].toInt(), 0);

  // The tests run in English: the labels are translated, and the values stay
  // in one column after the longest label.
  const std::string text = cli::ReadingText(1, r);
  const auto line = [](const std::string& head, const std::string& value) {
    // Values start at column 45, padded with spaces after the label.
    return head + std::string(45 - head.size(), ' ') + value + "\n";
  };
  for (const std::string& expected :
       {line("DO (do_value)", "8.5 mg/L"), line("Temperature (temperature)", "25.25 ℃"),
        line("Status (status)", "Normal"), line("Air pressure (pressure)", "101.3"),
        line("Sensor software version (software_version)", "1"),
        line("Factory zero calibration (factory_zero_cal)", "0")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
  // The text form prints exactly 21 lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);

  // Display rules at their edges: cut, not rounded; tiny oxygen shows 0; a
  // status of 1 is abnormal; the unit register 0 is percent; serial signed.
  r.doValue = 0.009f;
  r.temperature = -3.456f;
  r.status = 1;
  r.unit = 0;
  r.airCalValue = 12.34567f;
  r.zeroCalValue = 12.34567f;
  r.serialNumber = 3000000000u;
  r.deviceAddress = 200;
  const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(cli::ReadingJson(200, r))).object();
  EXPECT_EQ(e["do_value"].toDouble(), 0.0);
  EXPECT_EQ(e["temperature"].toDouble(), -3.45);
  EXPECT_EQ(e["status"].toString(), QStringLiteral("abnormal"));
  EXPECT_EQ(e["unit"].toString(), QStringLiteral("%"));
  EXPECT_EQ(e["air_cal_value"].toDouble(), 12.345);
  EXPECT_EQ(e["zero_cal_value"].toDouble(), 12.34);
  EXPECT_EQ(e["serial_number"].toDouble(), -1294967296.0);
  EXPECT_EQ(e["device_address"].toInt(), 200);

  // The _raw and _code keys carry the values as sent beside the shown ones, so the serial is
  // unsigned there.
  EXPECT_EQ(e["status_code"].toInt(), 1);
  EXPECT_EQ(e["serial_number_raw"].toDouble(), 3000000000.0);

  // 23 columns; do_mg_l and do_percent_saturation are cells 21 and 22, counting from 0.
  EXPECT_EQ(cli::CsvHeader(),
            "time,address,stale,do_value,do_value_raw,unit,unit_code,temperature,temperature_raw,status,"
            "status_code,phase_diff,phase_diff_raw,red_phase,red_phase_raw,green_phase,green_phase_raw,"
            "red_amplitude,red_gain,green_amplitude,green_gain,do_mg_l,do_percent_saturation\n");
  // The time cell carries milliseconds and the reading's +08:00 offset.
  const QDateTime when(QDate(2024, 5, 1), QTime(8, 0), QTimeZone(8 * 3600));
  // The last two cells: 0.009 % of the solubility at -3.456 C and 101.3 kPa
  // (about 16.2 mg/L), and the saturation as sent.
  const QString row = QString::fromStdString(cli::CsvRow(when, 200, r));
  // The shown oxygen 0 is followed by the raw 0.009, unit % with code 0, temperature -3.45 then
  // raw -3.456, and status abnormal with code 1.
  EXPECT_TRUE(row.startsWith(
      QStringLiteral("2024-05-01T08:00:00.000+08:00,200,0,0,0.009,%,0,-3.45,-3.456,abnormal,1,0,0,0,0,0,0,0,0,0,0,")))
      << row.toStdString();
  EXPECT_TRUE(row.endsWith(QStringLiteral(",0.009\n"))) << row.toStdString();
  // 0.009 % of about 16.2 mg/L is about 0.009 / 100 × 16.17 ≈ 0.001455, which lands in cell 21.
  EXPECT_NEAR(row.section(QLatin1Char(','), 21, 21).toDouble(), 0.001455, 0.000002) << row.toStdString();
  // A period without a reply: no old number, and as many cells as the header.
  EXPECT_EQ(cli::CsvStaleRow(when, 200), "2024-05-01T08:00:00.000+08:00,200,1,,,,,,,,,,,,,,,,,,,,\n");
  EXPECT_EQ(cli::WatchStaleLine("T", 200), "T  address 200  No reply\n");
  // The watch line uses the shown values, so the oxygen reads 0 % and the temperature -3.45.
  EXPECT_EQ(cli::WatchLine("T", 200, r),
            "T  address 200  DO 0 %  Temperature -3.45 ℃  Status Abnormal  Phase difference 0 deg\n");
  // SetFieldShown applies the same display rules: three decimals for air, the signed serial, and
  // unit text instead of a code.
  EXPECT_EQ(cli::SetFieldShown(SetField::Air, r), "Air calibration (air_cal_value) = 12.345");
  EXPECT_EQ(cli::SetFieldShown(SetField::Serial, r), "Sensor serial number (serial_number) = -1294967296");
  EXPECT_EQ(cli::SetFieldShown(SetField::Unit, r), "Unit (unit) = %");

  // watch --json: the keys of read --json, the time, and a stale flag; a
  // period without a reply keeps the keys with every value null.
  const QJsonObject live = QJsonDocument::fromJson(QByteArray::fromStdString(cli::WatchJson(when, 200, r))).object();
  const QJsonObject stale = QJsonDocument::fromJson(QByteArray::fromStdString(cli::WatchStaleJson(when, 200))).object();
  // QJsonObject::keys returns its keys sorted, so the expected list must be sorted after stale and
  // time are added.
  QStringList keys = e.keys();
  keys << "stale" << "time";
  keys.sort();
  EXPECT_EQ(live.keys(), keys);
  EXPECT_EQ(stale.keys(), keys);
  // In a stale object only address, time and stale hold values.
  for (const QString& key : stale.keys()) {
    if (key != QLatin1String("address") && key != QLatin1String("time") && key != QLatin1String("stale")) {
      EXPECT_TRUE(stale[key].isNull()) << key.toStdString();
    }
  }
  EXPECT_EQ(live["status"], e["status"]);
  EXPECT_EQ(live["time"].toString(), QStringLiteral("2024-05-01T08:00:00.000+08:00"));
  EXPECT_EQ(stale["address"].toInt(), 200);
  // Each default is the opposite of the expected value, so a missing key fails instead of passing.
  EXPECT_FALSE(live["stale"].toBool(true));
  EXPECT_TRUE(stale["stale"].toBool(false));
  const std::string jsonLine = cli::WatchJson(when, 200, r);
  // Exactly one newline means one JSON object per line.
  EXPECT_EQ(std::count(jsonLine.begin(), jsonLine.end(), '\n'), 1);
}

// What the sensor did not measure never turns into a plausible number: the
// shown value and the sent value beside it are null in JSON, an empty cell in
// CSV.
TEST(CliOutput, MachineOutputCarriesTheValueTheSensorSent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float doValue;
    const char* shown;    // what the window shows
    const char* csvRaw;   // the raw CSV cell
    bool jsonNull;
  };
  // Cutting the binary value of 8.62f to two decimals would give 8.61. NaN and both infinities
  // have no shown or raw value. 3e38 is printed in exponent form, and 0.005 shows as 0 while its
  // raw stays 0.005.
  const Case cases[] = {
      {8.62f, "8.62", "8.62", false},  // cut from the sent digits, not from 8.6199999
      {8.629f, "8.62", "8.629", false},
      {nan, "", "", true},
      {inf, "", "", true},
      {-inf, "", "", true},
      {3e38f, "3e+38", "3e+38", false},  // too large to cut: six digits, not a wrapped number
      {0.005f, "0", "0.005", false},
  };
  const QDateTime when(QDate(2024, 5, 1), QTime(8, 0), QTimeZone(0));
  for (const Case& c : cases) {
    protocol::SensorReading r;
    r.doValue = c.doValue;
    // The temperature is NaN in every case so that temperature_raw is always null in JSON and
    // always empty in CSV cell 8.
    r.temperature = nan;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(cli::ReadingJson(3, r))).object();
    // Converting a null JSON value through toVariant().toString() gives an empty string, so an
    // empty shown text covers null; the next line checks null directly.
    EXPECT_EQ(o["do_value"].toVariant().toString().toStdString(), c.shown) << c.shown;
    EXPECT_EQ(o["do_value"].isNull(), !*c.shown) << c.csvRaw;
    EXPECT_EQ(o["do_value_raw"].isNull(), c.jsonNull) << c.csvRaw;
    if (!c.jsonNull) {
      // The raw value must round-trip exactly through the JSON double back to the float that was
      // sent.
      EXPECT_EQ(static_cast<float>(o["do_value_raw"].toDouble()), c.doValue) << c.csvRaw;
    }
    EXPECT_TRUE(o["temperature_raw"].isNull());
    // trimmed drops the trailing newline, so the last cell is not counted with a line end.
    const QStringList cells = QString::fromStdString(cli::CsvRow(when, 3, r)).trimmed().split(QLatin1Char(','));
    ASSERT_EQ(cells.size(), 23);
    EXPECT_EQ(cells[3].toStdString(), c.shown);
    EXPECT_EQ(cells[4].toStdString(), c.csvRaw);
    EXPECT_EQ(cells[8], QString()) << "temperature_raw of NaN";
  }
}

// The oxygen in both units at the reply's own temperature and pressure
// (Benson & Krause solubility, as tabulated for fresh water at one standard
// atmosphere); null, and an empty CSV cell, where it cannot be computed.
TEST(CliOutput, OxygenInBothUnitsAtTheReadingsTemperatureAndPressure) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float doValue;
    std::uint16_t unit;  // 0 = %, 1 = mg/L
    float temperature;
    float pressureKPa;
    double mgPerL;      // NaN: null
    double saturation;  // NaN: null
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  // A mg/L input is turned into percent saturation, and a % input into mg/L. A NaN temperature, a
  // zero pressure or a temperature outside the fit gives no value in either unit.
  const Case cases[] = {
      {9.09f, 1, 20.0f, 101.325f, 9.09, 99.98},   // 9.09 mg/L saturate at 20 C
      {100.0f, 0, 25.0f, 101.325f, 8.26, 100.0},  // 8.26 mg/L at 25 C
      {100.0f, 0, 10.0f, 101.325f, 11.29, 100.0},
      {100.0f, 0, 0.0f, 101.325f, 14.62, 100.0},
      {50.0f, 0, 20.0f, 50.6625f, 2.22, 50.0},     // half an atmosphere, less the water vapour
      {8.0f, 1, nan, 101.3f, none, none},          // no temperature
      {8.0f, 1, 20.0f, 0.0f, none, none},          // no pressure
      {8.0f, 1, 70.0f, 101.3f, none, none},        // beyond the fit
  };
  const QDateTime when(QDate(2024, 5, 1), QTime(8, 0), QTimeZone(0));
  for (const Case& c : cases) {
    protocol::SensorReading r;
    r.doValue = c.doValue;
    r.unit = c.unit;
    r.temperature = c.temperature;
    r.pressure = c.pressureKPa;
    const std::string label = std::to_string(c.doValue) + (c.unit ? " mg/L at " : " % at ") +
                              std::to_string(c.temperature) + " C, " + std::to_string(c.pressureKPa) + " kPa";
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(cli::ReadingJson(1, r))).object();
    const QStringList cells = QString::fromStdString(cli::CsvRow(when, 1, r)).trimmed().split(QLatin1Char(','));
    ASSERT_EQ(cells.size(), 23) << label;
    const std::pair<const char*, double> both[] = {{"do_mg_l", c.mgPerL}, {"do_percent_saturation", c.saturation}};
    for (int i = 0; i < 2; ++i) {
      const auto& [key, expected] = both[i];
      // Cells 21 and 22 line up with the two keys in both.
      const QString cell = cells[21 + i];
      if (std::isnan(expected)) {
        EXPECT_TRUE(o[key].isNull()) << label << " " << key;
        EXPECT_TRUE(cell.isEmpty()) << label << " " << key;
      } else {
        // The tolerance is 0.015 up to 10 and grows by 0.15 % beyond that: 14.62 gets about 0.0219
        // and 99.98 gets about 0.15.
        EXPECT_NEAR(o[key].toDouble(-1), expected, 0.015 * std::max(1.0, expected / 10)) << label << " " << key;
        // The CSV cell and the JSON value must be the same number, so both forms print the same
        // computation.
        EXPECT_EQ(cell.toDouble(), o[key].toDouble()) << label << " " << key;
      }
    }
  }
}

// The list of search --all: the serial number as printed on the sensor (not
// the windows' signed form), the values through the display rules, columns
// that line up; JSON with English keys.
TEST(CliOutput, TheListOfSensorsFound) {
  std::vector<protocol::DeviceEntry> entries(2);
  // In order, the fields are address, serial, software version, oxygen, unit code (1 is mg/L, 0 is
  // %) and the found-at text; the JSON keys below bear this out.
  entries[0] = {3, 3000000000u, 1.0f, 8.276f, 1, "2026-03-14T08:00:00.000+08:00"};
  entries[1] = {127, 42, std::numeric_limits<float>::quiet_NaN(), 95.5f, 0, "2026-03-14T08:00:01.000+08:00"};
  // Columns are padded to fixed widths. The serial is printed unsigned, the oxygen is cut to 8.27,
  // and a NaN version prints as a dash.
  EXPECT_EQ(cli::DeviceListText(entries),
            "address  serial number  software version  DO\n"
            "3        3000000000     1                 8.27 mg/L\n"
            "127      42             —                 95.5 %\n");
  const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(cli::DeviceListJson(entries))).array();
  ASSERT_EQ(list.size(), 2);
  const QJsonObject first = list[0].toObject(), second = list[1].toObject();
  // QJsonObject lists its keys sorted, so this order is alphabetical and not the order of output.
  EXPECT_EQ(first.keys(), (QStringList{"address", "do_value", "found_at", "serial_number", "software_version", "unit",
                                       "unit_text"}));
  // toInteger keeps 3000000000 as an integer above the signed 32-bit range, unsigned as printed on
  // the sensor.
  EXPECT_EQ(first["serial_number"].toInteger(), 3000000000LL);
  EXPECT_DOUBLE_EQ(first["software_version"].toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(first["do_value"].toDouble(), 8.27);
  EXPECT_EQ(first["unit_text"].toString(), QStringLiteral("mg/L"));
  EXPECT_EQ(first["found_at"].toString(), QStringLiteral("2026-03-14T08:00:00.000+08:00"));
  EXPECT_TRUE(second["software_version"].isNull());  // the windows show NaN as a dash
  EXPECT_EQ(second["unit"].toInt(), 0);
  EXPECT_EQ(second["unit_text"].toString(), QStringLiteral("%"));
  // An empty list is still a JSON array, with the brackets on their own lines.
  EXPECT_EQ(cli::DeviceListJson({}), "[\n]\n");
}

}  // namespace
