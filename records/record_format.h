#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "protocol/stability.h"
#include "records/record_types.h"

// How records are shown outside the database: CSV columns, JSON objects and
// labels, the same for the CLI and the calibration records window. Numbers
// go through the display rules, so they read as the live windows show them.
namespace records {

// The register's label as the sensor windows show it, e.g. "滤波".
QString RegisterLabel(int reg);
// "零点标定", "空气标定" or "恢复出厂标定", in the reader's language.
QString CalibrationKindLabel(const QString& kind);
// The stability verdict as stored: a code that reads the same in every
// language ("stable", "no_data", "too_short", "gap", "unit_changed",
// "do_moving:0.12", "phase_moving:0.3"), translated only on display.
QString StabilityCode(const protocol::StabilityVerdict& verdict);
// The code of a stored verdict: rows written before the codes hold the
// Chinese text the window showed ("未稳定（氧值波动 0.12）"), read back as its
// code; a text of no known form stays as stored.
QString StabilityStoredCode(const QString& stored);
// A stored verdict in the reader's language, e.g. "未稳定（氧值波动 0.12）".
QString StabilityLabel(const QString& stored);
// The serial number as every window shows it (signed 32-bit).
QString SerialText(quint32 serial);
// A number as the display rules show it; empty for no value.
QString NumberText(double value);
// A register's value with the digits the live windows show for it: `shown` is
// the field's display rule (protocol::CutTo2Decimals, ...); empty for no value.
QString ShownNumberText(double value, float (*shown)(float));
// ISO 8601 in UTC with milliseconds, the form every output uses.
QString TimeText(const QDateTime& time);
// "待确认", "已确认" or "失败".
QString OutcomeText(WriteRecord::Outcome outcome);

// Rows for people (the history table, the records window) show the
// enumerations in the reader's language; rows for machines (CSV) their codes.
enum class RowFor { People, Machines };

QStringList ReadingColumns();
QStringList ReadingRow(const ReadingRecord& r, RowFor reader = RowFor::People);
QStringList WriteColumns();
QStringList WriteRow(const WriteRecord& w, RowFor reader = RowFor::People);
QStringList CalibrationColumns();
QStringList CalibrationRow(const CalibrationRecord& c, RowFor reader = RowFor::People);

// Numbers as JSON numbers and no value as null.
QJsonObject ReadingJson(const ReadingRecord& r);
QJsonObject WriteJson(const WriteRecord& w);
QJsonObject CalibrationJson(const CalibrationRecord& c);

// What the window tells the operator about the store (see RecordStore).
QString UnavailableMessage(const QString& where, const QString& reason);
QString RestoredMessage(const QString& where);
QString DroppedMessage(qint64 total);

// One CSV line (RFC 4180 quoting), without line end.
QString CsvLine(const QStringList& fields);

}  // namespace records
