/*
 * Runs the history command: it resolves which records database to use, opens it read-only, fetches
 * readings, writes or calibrations filtered by serial and time range, and prints them as indented
 * JSON, CSV or a terminal table. The parse helpers turn command-line text into the table, serial
 * and time fields of HistoryArgs before RunHistory is called. Text output goes through PrintTable,
 * which keeps a narrow set of columns and shrinks cells to fit 120 terminal columns unless wide is
 * set.
 */
#include "cli/history_command.h"

#include "cli/cli_texts.h"

#include <QJsonArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include "records/database_url.h"
#include "records/record_database.h"
#include "records/record_format.h"
#include "records/secret_store.h"

namespace cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr const char* kErrorPrefix = "sensortool-cli: ";

// The label's width in terminal columns: CJK characters take two.
int Columns(const QString& text) {
  // Code points from U+1100 up count as two columns, except U+FEFF; so "温度" is 4 columns, the same
  // as "temp".
  int n = 0;
  for (const QChar c : text) n += (c.unicode() >= 0x1100 && c.unicode() != 0xFEFF) ? 2 : 1;
  return n;
}

// A terminal's table: the columns a reader scans first, within 120 columns.
// The last of them (a reason, a name, a verdict: free text) is cut short
// where it would run over; --wide shows everything.
constexpr int kTableColumns = 120;

// Column names kept in the narrow table, in this order; PrintTable skips a name that the table's
// full column list lacks.
QStringList NarrowColumns(HistoryArgs::Table table) {
  switch (table) {
    case HistoryArgs::Table::Readings:
      return {"time", "serial", "address", "do", "unit", "temperature", "status", "phase_diff", "plausibility"};
    case HistoryArgs::Table::Writes:
      return {"queued", "serial", "address", "register", "value", "outcome", "reason"};
    case HistoryArgs::Table::Calibrations:
      return {"time", "kind", "serial", "address", "stable", "do_before", "do_after", "unit_after", "operator"};
  }
  return {};
}

// A picked index past the end of a row yields an empty cell, so short rows still line up.
QStringList Pick(const QStringList& fields, const QList<int>& picked) {
  QStringList kept;
  for (const int i : picked) kept << (i < fields.size() ? fields[i] : QString());
  return kept;
}

// `text` cut to `columns` terminal columns, its last one an ellipsis.
QString Clipped(const QString& text, int columns) {
  // Keeps characters while they and the one-column ellipsis fit: "abcdef" cut to 4 columns keeps
  // "abc" and gives "abc…".
  if (Columns(text) <= columns) return text;
  const QString ellipsis(QChar(0x2026));
  QString kept;
  for (const QChar c : text) {
    if (Columns(kept + c) > columns - Columns(ellipsis)) break;
    kept += c;
  }
  return kept + ellipsis;
}

void PrintTable(const QStringList& allColumns, const QList<QStringList>& allRows, bool wide,
                const QStringList& narrow, QTextStream& out) {
  QStringList columns = allColumns;
  QList<QStringList> rows = allRows;
  if (!wide) {
    QList<int> picked;
    for (const QString& name : narrow)
      if (allColumns.contains(name)) picked << allColumns.indexOf(name);
    columns = Pick(allColumns, picked);
    for (QStringList& r : rows) r = Pick(r, picked);
  }
  // Each column is as wide as its widest cell or its header, whichever is more.
  QList<int> widths;
  for (const QString& c : columns) widths << Columns(c);
  for (const QStringList& r : rows)
    for (int i = 0; i < r.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], Columns(r[i]));
  auto line = [&](const QStringList& fields) {
    QString s;
    for (int i = 0; i < fields.size(); ++i) {
      s += fields[i];
      // Every field but the last is padded to its column width plus two spaces; the last is not
      // padded, so lines carry no trailing blanks.
      if (i + 1 < fields.size()) s += QString(widths[i] - Columns(fields[i]) + 2, QLatin1Char(' '));
    }
    out << s << '\n';
  };
  if (!wide && !widths.isEmpty()) {
    // Cut the widest column (never the time) until the table fits; a cut cell
    // ends in an ellipsis. Long reasons go first, then long English names.
    const auto total = [&] {
      int sum = 0;
      for (const int w : widths) sum += w + 2;
      // The total is the widths plus a two-space gap after each column, minus the gap after the
      // last one.
      return sum - 2;
    };
    for (int excess = total() - kTableColumns; excess > 0; excess = total() - kTableColumns) {
      int widest = -1;
      // Starts at 1 so the first column is never cut, and only columns wider than their header are
      // candidates; the loop stops when none remain, even if the table is still too wide.
      for (int i = 1; i < widths.size(); ++i)
        if (widths[i] > Columns(columns[i]) && (widest < 0 || widths[i] > widths[widest])) widest = i;
      if (widest < 0) break;
      // Takes the whole excess from one column, but never below its header width. With a
      // 130-column total and a 40-wide reason column whose header is 6, the column becomes 30; a
      // column that cannot give all of the excess leaves the rest to the next pass.
      widths[widest] = std::max(Columns(columns[widest]), widths[widest] - excess);
    }
    for (QStringList& r : rows)
      for (int i = 0; i < r.size() && i < widths.size(); ++i)
        if (Columns(r[i]) > widths[i]) r[i] = Clipped(r[i], widths[i]);
  }
  line(columns);
  for (const QStringList& r : rows) line(r);
}

template <typename Row, typename ToColumns, typename ToJson>
void Print(const QList<Row>& rows, const HistoryArgs& args, const QStringList& columns, ToColumns toColumns,
           ToJson toJson, QTextStream& out) {
  switch (args.format) {
    case HistoryArgs::Format::Json: {
      QJsonArray array;
      for (const Row& r : rows) array.append(toJson(r));
      out << QJsonDocument(array).toJson(QJsonDocument::Indented);
      break;
    }
    case HistoryArgs::Format::Csv:
      // CSV ends its lines with CR LF and uses the machine form of each row; the text table below
      // uses the people form.
      out << records::CsvLine(columns) << "\r\n";
      for (const Row& r : rows) out << records::CsvLine(toColumns(r, records::RowFor::Machines)) << "\r\n";
      break;
    case HistoryArgs::Format::Text: {
      QList<QStringList> lines;
      for (const Row& r : rows) lines << toColumns(r, records::RowFor::People);
      PrintTable(columns, lines, args.wide, NarrowColumns(args.table), out);
      break;
    }
  }
}

}  // namespace

bool ParseHistoryTable(const QString& text, HistoryArgs::Table* table) {
  if (text == QLatin1String("readings")) *table = HistoryArgs::Table::Readings;
  else if (text == QLatin1String("writes")) *table = HistoryArgs::Table::Writes;
  else if (text == QLatin1String("calibrations")) *table = HistoryArgs::Table::Calibrations;
  else return false;
  return true;
}

bool ParseHistorySerial(const QString& text, quint32* serial) {
  bool ok = false;
  // Accepts both the signed and the unsigned reading of 32 bits; "-1" becomes 4294967295, the same
  // sensor as printed unsigned. Anything outside that span is refused.
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (!ok || v < -2147483648LL || v > 4294967295LL) return false;
  *serial = static_cast<quint32>(v);
  return true;
}

bool ParseHistoryTime(const QString& text, QDateTime* time, QString* error) {
  // Qt reads a valid prefix and ignores what follows ("2026-12-11xyz" is the
  // 11th), so the whole text must have the ISO form before Qt reads it.
  static const QRegularExpression form(QStringLiteral(
      R"(^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?(Z|[+-]\d{2}:\d{2})?)?$)"));
  const QString s = text.trimmed();
  QDateTime t;
  if (form.match(s).hasMatch()) {
    // Ten characters can only be the bare date, taken as the start of that day in local time;
    // longer forms go to Qt's ISO parser with milliseconds.
    if (s.size() == 10) {
      const QDate d = QDate::fromString(s, Qt::ISODate);
      if (d.isValid()) t = d.startOfDay();
    } else {
      t = QDateTime::fromString(s, Qt::ISODateWithMs);
    }
  }
  // Covers both text that fails the form and form-valid text that Qt rejects, such as a 13th
  // month.
  if (!t.isValid()) {
    *error = QStringLiteral("无法识别的时间：%1（例如 2026-03-14 或 2026-03-14T08:00:00Z）").arg(text);
    return false;
  }
  *time = t;
  return true;
}

int RunHistory(const HistoryArgs& args, QTextStream& out, QTextStream& err) {
  records::DatabaseTarget target;
  QString error;
  // Both the database choice and the password must succeed; whichever fails first has its message
  // printed as given.
  if (!records::ChosenDatabase(args.db, &target, &error) ||
      !records::FillPassword(&target, args.db.isEmpty(), args.passwordFile, &error)) {
    err << kErrorPrefix << error << '\n';
    return kExitFailed;
  }
  // Reading must not make an empty database where none was: a wrong path
  // would otherwise look like a sensor with no history.
  if (target.kind == records::DatabaseTarget::SQLite && !QFileInfo::exists(target.file)) {
    err << kErrorPrefix << CliTexts::tr("记录数据库不存在：%1").arg(target.Describe()) << '\n';
    return kExitFailed;
  }
  records::RecordDatabase db;
  // Read-only access, so listing history never writes to the records.
  if (!db.Open(target, &error, records::RecordDatabase::Access::ReadOnly)) {
    err << kErrorPrefix << CliTexts::tr("无法打开记录数据库 %1：%2").arg(target.Describe(), error) << '\n';
    return kExitFailed;
  }
  records::RecordFilter filter;
  filter.serial = args.serial;
  filter.since = args.since;
  filter.until = args.until;
  switch (args.table) {
    case HistoryArgs::Table::Readings:
      Print(db.Readings(filter, &error), args, records::ReadingColumns(), records::ReadingRow,
            records::ReadingJson, out);
      break;
    case HistoryArgs::Table::Writes:
      Print(db.Writes(filter, &error), args, records::WriteColumns(), records::WriteRow, records::WriteJson, out);
      break;
    case HistoryArgs::Table::Calibrations:
      Print(db.Calibrations(filter, &error), args, records::CalibrationColumns(), records::CalibrationRow,
            records::CalibrationJson, out);
      break;
  }
  // Whatever rows the read returned are printed and flushed first; a read error, if any, is then
  // reported on err and the exit code fails.
  out.flush();
  if (!error.isEmpty()) {
    err << kErrorPrefix << CliTexts::tr("读取记录失败：%1").arg(error) << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
