/*
 * Turns stored reading, write and calibration records into CSV rows, JSON objects and display
 * labels, and reads stability verdicts back as codes from either form they may be stored in.
 * Labels for people go through Qt translation under two contexts, while RowFor::Machines and every
 * JSON object keep codes that read the same in every language. Text numbers go through NumberText
 * and JSON numbers through Number, so a missing value (NaN or infinity) becomes an empty field or
 * null. Each *Columns() list gives its header in the same order as the fields of the matching
 * *Row(), and CsvLine quotes one such list into a line.
 */
#include "records/record_format.h"

#include <QCoreApplication>
#include <QJsonValue>

#include "protocol/display_rules.h"
#include "protocol/oxygen_physics.h"
#include "protocol/registers.h"
#include "records/reading_record.h"

namespace records {
namespace {

// Translation context for this file's own labels. Each QT_TRANSLATE_NOOP below repeats the same
// literal, so the extracted strings land in the context Tr looks them up in.
const char* const kTexts = "records::RecordTexts";
QString Tr(const char* text) { return QCoreApplication::translate(kTexts, text); }
// Labels shared with the sensor windows are looked up in their context, so a record shows the same
// wording as the live view.
QString SensorText(const char* text) { return QCoreApplication::translate("SensorTexts", text); }

// The sensor's values are floats kept as doubles: 101.3f is written as 101.3,
// the shortest text that reads back as that float, not as the double's
// 101.30000305175781. A value worked out in double precision stays as it is.
QJsonValue Number(double v) {
  // NaN and infinity have no JSON number form, so they become null.
  if (!std::isfinite(v)) return QJsonValue(QJsonValue::Null);
  const float f = static_cast<float>(v);
  // Only a value that survives the round trip through float is treated as a sensor float. A
  // computed 0.1 differs from (double)0.1f, so it is written with full double digits.
  return static_cast<double>(f) == v ? QJsonValue(RawFloatText(f).toDouble()) : QJsonValue(v);
}
QJsonValue Time(const QDateTime& t) { return t.isValid() ? QJsonValue(TimeText(t)) : QJsonValue(QJsonValue::Null); }
// The stored unit is narrowed to the protocol's 16-bit register value before lookup.
QString UnitLabel(int unit) { return QString::fromUtf8(protocol::UnitText(static_cast<std::uint16_t>(unit))); }

// The six snapshot fields, keyed with the same names that CalibrationColumns joins to _before and
// _after.
QJsonObject SnapshotJson(const SensorSnapshot& s) {
  return QJsonObject{{"do", Number(s.doValue)},         {"unit", UnitLabel(s.unit)},
                     {"temperature", Number(s.temperature)}, {"pressure", Number(s.pressure)},
                     {"zero_cal_value", Number(s.zeroCal)},  {"air_cal_value", Number(s.airCal)}};
}

// The same six fields as SnapshotJson, in the order CalibrationColumns lists them; missing numbers
// become empty cells.
QStringList SnapshotRow(const SensorSnapshot& s) {
  return {NumberText(s.doValue), UnitLabel(s.unit), NumberText(s.temperature), NumberText(s.pressure),
          NumberText(s.zeroCal), NumberText(s.airCal)};
}

}  // namespace

// Known registers get the sensor window's label. Any other number is shown after a fixed prefix,
// so an unknown register still reads as its number.
QString RegisterLabel(int reg) {
  using namespace protocol;
  switch (reg) {
    case Unit: return QStringLiteral("单位");
    case Filter: return QStringLiteral("滤波");
    case Pressure: return QStringLiteral("大气压强");
    case ZeroCalValue: return QStringLiteral("零点标定");
    case AirCalValue: return QStringLiteral("空气标定");
    case FactoryZeroCal: return QStringLiteral("厂家零点标定");
    case FactoryAirCal: return QStringLiteral("厂家空气标定");
    case SerialNumber: return QStringLiteral("传感器序列号");
    case DeviceAddress: return QStringLiteral("设备地址");
    case Command: return QStringLiteral("命令");
    default: return QStringLiteral("寄存器 %1").arg(reg);
  }
}

// Unknown kinds, such as the "command N" text Recorder gives an unexpected command, are shown
// unchanged.
QString CalibrationKindLabel(const QString& kind) {
  if (kind == QLatin1String("zero")) return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "零点标定"));
  if (kind == QLatin1String("air")) return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "空气标定"));
  if (kind == QLatin1String("factory")) return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "恢复出厂标定"));
  return kind;
}

// Spreads keep three significant digits, so a DO spread of 0.12345 is stored as "do_moving:0.123".
// The return after the switch covers a reason value outside the listed cases.
QString StabilityCode(const protocol::StabilityVerdict& v) {
  using Reason = protocol::StabilityVerdict::Reason;
  switch (v.reason) {
    case Reason::Stable: return QStringLiteral("stable");
    case Reason::NoData: return QStringLiteral("no_data");
    case Reason::TooShort: return QStringLiteral("too_short");
    case Reason::Gap: return QStringLiteral("gap");
    case Reason::UnitChanged: return QStringLiteral("unit_changed");
    case Reason::DoMoving: return QStringLiteral("do_moving:%1").arg(v.doSpread, 0, 'g', 3);
    case Reason::PhaseMoving: return QStringLiteral("phase_moving:%1").arg(v.phaseSpread, 0, 'g', 3);
  }
  return QStringLiteral("no_data");
}

QString StabilityStoredCode(const QString& stored) {
  // Rows written before the codes hold the Chinese text the window showed.
  if (stored == QStringLiteral("稳定")) return QStringLiteral("stable");
  const QString prefix = QStringLiteral("未稳定（"), suffix = QStringLiteral("）");
  // For "未稳定（氧值波动 0.12）" both checks pass. Cutting the 4-character prefix and the 1-character
  // suffix leaves why = "氧值波动 0.12".
  if (!stored.startsWith(prefix) || !stored.endsWith(suffix)) return stored;
  QString why = stored.mid(prefix.size(), stored.size() - prefix.size() - suffix.size());
  const std::pair<QString, const char*> fixed[] = {{QStringLiteral("无读数"), "no_data"},
                                                   {QStringLiteral("读数不足一个窗口"), "too_short"},
                                                   {QStringLiteral("读数中断"), "gap"},
                                                   {QStringLiteral("单位改变"), "unit_changed"}};
  for (const auto& [text, code] : fixed)
    if (why == text) return QLatin1String(code);
  // This prefix is four characters and a space, so mid(5) keeps "0.12" and the result is
  // "do_moving:0.12".
  if (why.startsWith(QStringLiteral("氧值波动 "))) return QStringLiteral("do_moving:") + why.mid(5);
  // This prefix is six characters with its space, and the trailing degree sign is dropped. "相位差波动
  // 0.3°" has size 10, so mid(6, 3) gives "0.3".
  if (why.startsWith(QStringLiteral("相位差波动 ")) && why.endsWith(QChar(0x00B0)))
    return QStringLiteral("phase_moving:") + why.mid(6, why.size() - 7);
  // A text with the right brackets but an unknown reason is returned as stored, not as a code.
  return stored;
}

QString StabilityLabel(const QString& stored) {
  // Normalizing first lets old Chinese rows and newer code rows show the same label.
  // "do_moving:0.12" splits into code "do_moving" and spread "0.12".
  const QString normal = StabilityStoredCode(stored);
  const QString code = normal.section(QLatin1Char(':'), 0, 0);
  const QString spread = normal.section(QLatin1Char(':'), 1);
  QString why;
  if (code == QLatin1String("stable")) return SensorText(QT_TRANSLATE_NOOP("SensorTexts", "稳定"));
  if (code == QLatin1String("no_data")) why = Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "无读数"));
  else if (code == QLatin1String("too_short")) why = Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "读数不足一个窗口"));
  else if (code == QLatin1String("gap")) why = Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "读数中断"));
  else if (code == QLatin1String("unit_changed")) why = Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "单位改变"));
  else if (code == QLatin1String("do_moving")) why = Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "氧值波动 %1")).arg(spread);
  else if (code == QLatin1String("phase_moving")) why = Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "相位差波动 %1°")).arg(spread);
  else return stored;
  // Each known unstable reason is wrapped in the translated outer form, together with the sensor
  // windows' word for unstable. Unknown codes already returned the stored text above.
  return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "%1（%2）"))
      .arg(SensorText(QT_TRANSLATE_NOOP("SensorTexts", "未稳定")), why);
}

// The serial goes through the protocol's display rule, so the same raw number reads alike in every
// output.
QString SerialText(quint32 serial) { return QString::number(protocol::SerialShown(serial)); }

QString NumberText(double value) {
  // Non-finite values produce an empty cell rather than text such as "nan".
  return std::isfinite(value) ? QString::fromStdString(protocol::FormatG6(value)) : QString();
}

QString ShownNumberText(double value, float (*shown)(float)) {
  // The display rule is applied in float, as the live windows hold the value, and only to finite
  // values. NaN or infinity pass straight to NumberText and come out empty.
  return NumberText(std::isfinite(value) ? static_cast<double>(shown(static_cast<float>(value))) : value);
}

QString TimeText(const QDateTime& time) {
  // Local time with its offset, as every other time this system writes.
  return time.isValid() ? IsoTime(time.toLocalTime()) : QString();
}

QString OutcomeText(WriteRecord::Outcome outcome) {
  switch (outcome) {
    case WriteRecord::Pending: return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "待确认"));
    case WriteRecord::Confirmed: return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "已确认"));
    case WriteRecord::Failed: return Tr(QT_TRANSLATE_NOOP("records::RecordTexts", "失败"));
  }
  return QString();
}

namespace {
// Indexed directly by the Outcome value, so the order must stay Pending, Confirmed, Failed to
// match the enumeration.
const char* const kOutcomeCodes[] = {"pending", "confirmed", "failed"};
}  // namespace

QStringList ReadingColumns() {
  return {"time", "serial", "address", "do", "unit", "temperature", "status", "phase_diff",
          "mg_per_l", "saturation_percent", "plausibility"};
}

QStringList ReadingRow(const ReadingRecord& r, RowFor reader) {
  const auto status = static_cast<std::uint16_t>(r.status);
  const auto verdict = static_cast<protocol::Plausibility>(r.plausibility);
  // Machines get status and plausibility codes, people get the sensor windows' translated texts
  // for the same values; all other columns are identical.
  const bool codes = reader == RowFor::Machines;
  return {TimeText(r.time), SerialText(r.serial), QString::number(r.address), NumberText(r.doValue),
          UnitLabel(r.unit), NumberText(r.temperature),
          codes ? QString::fromLatin1(protocol::StatusCode(status)) : SensorText(protocol::StatusText(status)),
          NumberText(r.phaseDiff), NumberText(r.mgPerL), NumberText(r.saturation),
          codes ? QString::fromLatin1(protocol::PlausibilityCode(verdict)) : SensorText(protocol::PlausibilityText(verdict))};
}

QStringList WriteColumns() {
  return {"queued", "serial", "address", "register", "value", "outcome", "finished", "reason"};
}

QStringList WriteRow(const WriteRecord& w, RowFor reader) {
  // The register column is the label for both readers; WriteJson carries the raw register number
  // beside its label.
  return {TimeText(w.queued), SerialText(w.serial), QString::number(w.address), RegisterLabel(w.reg),
          w.value, reader == RowFor::Machines ? QLatin1String(kOutcomeCodes[w.outcome]) : OutcomeText(w.outcome),
          TimeText(w.finished), w.reason};
}

QStringList CalibrationColumns() {
  // Seven fixed columns come first, then the before fields and then the after fields, each named
  // field_side (e.g. "do_before", "air_cal_value_after"). That makes 7 + 2 × 6 = 19 columns,
  // matching CalibrationRow.
  QStringList c{"time", "kind", "serial", "address", "operator", "stable", "stability"};
  for (const char* side : {"before", "after"})
    for (const char* field : {"do", "unit", "temperature", "pressure", "zero_cal_value", "air_cal_value"})
      c << QStringLiteral("%1_%2").arg(QLatin1String(field), QLatin1String(side));
  return c;
}

QStringList CalibrationRow(const CalibrationRecord& c, RowFor reader) {
  const bool codes = reader == RowFor::Machines;
  // Stable is written as 1 or 0. Machines get the normalized stability code, so old Chinese rows
  // export in the same form as new ones.
  return QStringList{TimeText(c.time), codes ? c.kind : CalibrationKindLabel(c.kind), SerialText(c.serial),
                     QString::number(c.address), c.operatorName, c.stable ? QStringLiteral("1") : QStringLiteral("0"),
                     codes ? StabilityStoredCode(c.stabilityText) : StabilityLabel(c.stabilityText)}
         << SnapshotRow(c.before) << SnapshotRow(c.after);
}

QJsonObject ReadingJson(const ReadingRecord& r) {
  const auto verdict = static_cast<protocol::Plausibility>(r.plausibility);
  // "plausible" is a boolean shortcut for the Plausible verdict, written next to the full code.
  return QJsonObject{{"time", Time(r.time)},
                     {"serial", static_cast<qint64>(protocol::SerialShown(r.serial))},
                     {"address", r.address},
                     {"do", Number(r.doValue)},
                     {"unit", UnitLabel(r.unit)},
                     {"temperature", Number(r.temperature)},
                     {"status", QLatin1String(protocol::StatusCode(static_cast<std::uint16_t>(r.status)))},
                     {"phase_diff", Number(r.phaseDiff)},
                     {"mg_per_l", Number(r.mgPerL)},
                     {"saturation_percent", Number(r.saturation)},
                     {"plausible", verdict == protocol::Plausibility::Plausible},
                     {"plausibility", QLatin1String(protocol::PlausibilityCode(verdict))}};
}

QJsonObject WriteJson(const WriteRecord& w) {
  // The reason field carries null for an empty reason rather than an empty string.
  return QJsonObject{{"queued", Time(w.queued)},
                     {"serial", static_cast<qint64>(protocol::SerialShown(w.serial))},
                     {"address", w.address},
                     {"register", w.reg},
                     {"register_label", RegisterLabel(w.reg)},
                     {"value", w.value},
                     {"outcome", QLatin1String(kOutcomeCodes[w.outcome])},
                     {"finished", Time(w.finished)},
                     {"reason", w.reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(w.reason)}};
}

QJsonObject CalibrationJson(const CalibrationRecord& c) {
  // Kind stays the stored code here, and the stability text is normalized as in the machine CSV
  // row.
  return QJsonObject{{"time", Time(c.time)},
                     {"kind", c.kind},
                     {"serial", static_cast<qint64>(protocol::SerialShown(c.serial))},
                     {"address", c.address},
                     {"operator", c.operatorName},
                     {"stable", c.stable},
                     {"stability", StabilityStoredCode(c.stabilityText)},
                     {"before", SnapshotJson(c.before)},
                     {"after", SnapshotJson(c.after)}};
}

QString UnavailableMessage(const QString& where, const QString& reason) {
  return QStringLiteral("记录数据库 %1 暂时无法写入（%2）。读数先保存在内存中，数据库恢复后自动补写。").arg(where, reason);
}

QString RestoredMessage(const QString& where) {
  return QStringLiteral("记录数据库 %1 已恢复，暂存的记录已全部写入。").arg(where);
}

QString DroppedMessage(qint64 total) {
  return QStringLiteral("记录数据库长时间不可用，内存已满：已舍弃最早的 %1 条读数记录（写入和标定记录均已保留）。").arg(total);
}

QString CsvLine(const QStringList& fields) {
  QStringList quoted;
  for (QString f : fields) {
    // Fields holding a comma, a quote, CR or LF are quoted, with inner quotes doubled, so a"b
    // becomes "a""b"; other fields are written as they are. An empty list gives an empty line.
    if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')) ||
        f.contains(QLatin1Char('\r'))) {
      f.replace(QLatin1String("\""), QLatin1String("\"\""));
      f = QLatin1Char('"') + f + QLatin1Char('"');
    }
    quoted << f;
  }
  return quoted.join(QLatin1Char(','));
}

}  // namespace records
