/*
 * Turns sensor poll replies, register writes and calibration commands into records for a
 * RecordStore, pairing each event with the state last seen at its address. m_latest holds the last
 * decoded reading per address and gives writes and calibrations their serial and before snapshot.
 * A calibration waits in m_pendingCalibrations until a reading at least m_settleMs later supplies
 * its after snapshot. A later write or calibration at the address, or destruction, writes it as
 * far as it is known instead. Queued writes get a token under an address/register/value key, and
 * confirmations or failures close the oldest token under that key.
 */
#include "records/recorder.h"

#include <QUuid>

#include "records/record_format.h"
#include "records/record_store.h"

namespace records {
namespace {

// Address 3, register 7 and value "1.5" give "3/7/1.5". A confirmation must pass the same value
// text as its queued write to match it.
QString WriteKey(int address, int reg, const QString& value) {
  return QStringLiteral("%1/%2/%3").arg(address).arg(reg).arg(value);
}

}  // namespace

Recorder::Recorder(RecordStore* store, protocol::PlausibilityLimits limits, qint64 settleMs)
    : m_store(store), m_limits(limits), m_settleMs(settleMs) {}

// Calibrations still waiting for their after reading are written on destruction rather than lost,
// so the store must outlive the recorder.
Recorder::~Recorder() { FlushPendingCalibrations(); }

QString Recorder::CurrentOperator() {
  // The first non-empty login variable wins; "?" when none is set.
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const QString login = qEnvironmentVariable(name);
    if (!login.isEmpty()) return login;
  }
  return QStringLiteral("?");
}

QString Recorder::CalibrationKind(protocol::CommandValue command) {
  switch (command) {
    case protocol::CommandZeroCal: return QStringLiteral("zero");
    case protocol::CommandAirCal: return QStringLiteral("air");
    case protocol::CommandRestoreFactoryCal: return QStringLiteral("factory");
  }
  // Reached only for a command outside the three calibrations; its number is kept in the kind
  // text.
  return QStringLiteral("command %1").arg(static_cast<int>(command));
}

QString Recorder::VerdictText(const protocol::StabilityVerdict& v) { return StabilityCode(v); }

void Recorder::OnReading(const std::vector<std::uint8_t>& reply, int address, const QDateTime& time) {
  // Replies shorter than a poll reply are dropped before decoding.
  if (reply.size() < protocol::kPollReplyLength) return;
  auto known = m_latest.find(address);
  // The same reply seen twice for an address (same timestamp) is recorded once.
  if (known != m_latest.end() && known->time == time) return;

  const protocol::SensorReading r = protocol::DecodePollReply(reply.data());
  const protocol::OxygenCheck check = protocol::CheckOxygen(r, m_limits);
  ReadingRecord row;
  row.time = time;
  row.serial = r.serialNumber;
  row.address = address;
  row.doValue = r.doValue;
  row.unit = r.unit;
  row.temperature = r.temperature;
  row.status = r.status;
  row.phaseDiff = r.phaseDiff;
  // The stored concentrations are the ones CheckOxygen reports, not raw fields of the reading.
  row.mgPerL = check.reported.mgPerL;
  row.saturation = check.reported.saturation;
  row.plausibility = static_cast<int>(check.verdict);
  m_store->AddReading(row);

  Latest& latest = m_latest[address];
  latest.time = time;
  latest.serial = r.serialNumber;
  latest.snapshot = SensorSnapshot{r.doValue, r.unit, r.temperature, r.pressure, r.zeroCalValue, r.airCalValue};

  auto pending = m_pendingCalibrations.find(address);
  // Take a settle time of 3000 ms and a command at 10:00:00.000. A reading at 10:00:02.500 leaves
  // the calibration waiting; one at 10:00:03.100 writes it with that reading as its after
  // snapshot.
  if (pending != m_pendingCalibrations.end() && pending->time.msecsTo(time) >= m_settleMs) {
    pending->after = latest.snapshot;
    m_store->AddCalibration(*pending);
    m_pendingCalibrations.erase(pending);
  }
}

void Recorder::OnReading(const QByteArray& reply, int address, const QDateTime& time) {
  OnReading(std::vector<std::uint8_t>(reply.begin(), reply.end()), address, time);
}

WriteRecord Recorder::NewWrite(int address, int reg, const QString& value, const QDateTime& queued) const {
  WriteRecord w;
  w.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The serial of the last reading from this address; with no reading yet, whatever a default
  // Latest holds.
  w.serial = m_latest.value(address).serial;
  w.address = address;
  w.reg = reg;
  w.value = value;
  w.queued = queued;
  return w;
}

QString Recorder::OnWriteQueued(int address, int reg, const QString& value, const QDateTime& time) {
  // Any later write (a filter, the unit, the pressure, another command) may
  // show in the next reading, which then no longer says what the calibration
  // alone did: a calibration still waiting is written with "after" unknown.
  // The write itself is in the write log, so the record stays explainable.
  if (auto pending = m_pendingCalibrations.find(address); pending != m_pendingCalibrations.end()) {
    m_store->AddCalibration(*pending);
    m_pendingCalibrations.erase(pending);
  }
  const WriteRecord w = NewWrite(address, reg, value, time);
  m_store->AddWrite(w);
  // Tokens under one key form a queue, so two identical writes are finished in the order they were
  // queued.
  m_pendingWrites[WriteKey(address, reg, value)].append(w.token);
  return w.token;
}

void Recorder::Finish(int address, int reg, const QString& value, WriteRecord::Outcome outcome, const QString& why,
                      const QDateTime& time) {
  auto tokens = m_pendingWrites.find(WriteKey(address, reg, value));
  if (tokens != m_pendingWrites.end() && !tokens->isEmpty()) {
    // The oldest token is closed, and the key is removed once its queue is empty, so finished keys
    // do not linger.
    m_store->FinishWrite(tokens->takeFirst(), time, outcome, why);
    if (tokens->isEmpty()) m_pendingWrites.erase(tokens);
    return;
  }
  // An outcome without its request (recording started in between): keep it
  // whole rather than lose it.
  WriteRecord w = NewWrite(address, reg, value, time);
  // Written as one complete row whose queued and finished times are equal.
  w.finished = time;
  w.outcome = outcome;
  w.reason = why;
  m_store->AddWrite(w);
}

void Recorder::OnWriteConfirmed(int address, int reg, const QString& value, const QDateTime& time) {
  Finish(address, reg, value, WriteRecord::Confirmed, QString(), time);
}

void Recorder::OnWriteFailed(int address, int reg, const QString& value, const QString& why, const QDateTime& time) {
  Finish(address, reg, value, WriteRecord::Failed, why, time);
}

void Recorder::OnCalibration(int address, protocol::CommandValue command, const QString& operatorName,
                             const protocol::StabilityVerdict& verdict, const QDateTime& time) {
  // A second command before the first one's "after" came: the first is
  // written as far as it is known.
  auto earlier = m_pendingCalibrations.find(address);
  if (earlier != m_pendingCalibrations.end()) {
    m_store->AddCalibration(*earlier);
    m_pendingCalibrations.erase(earlier);
  }
  CalibrationRecord c;
  c.kind = CalibrationKind(command);
  c.address = address;
  c.operatorName = operatorName;
  c.time = time;
  c.stable = verdict.stable;
  c.stabilityText = VerdictText(verdict);
  // With no reading yet from the address, serial and before stay at their defaults.
  if (auto latest = m_latest.find(address); latest != m_latest.end()) {
    c.serial = latest->serial;
    c.before = latest->snapshot;
  }
  // At most one calibration waits per address; any earlier one was written and erased above.
  m_pendingCalibrations.insert(address, c);
}

void Recorder::FlushPendingCalibrations() {
  // Each waiting calibration is written with after unknown. Emptying the map keeps a later call,
  // such as the destructor's, from writing them twice.
  for (const CalibrationRecord& c : std::as_const(m_pendingCalibrations)) m_store->AddCalibration(c);
  m_pendingCalibrations.clear();
}

}  // namespace records
