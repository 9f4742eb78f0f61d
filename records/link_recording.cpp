/*
 * Turns what a sensor link does into Recorder rows. The constructor takes over the state's
 * writeQueued callback, so each queued write frame becomes a queued write row and is held as the
 * single outstanding write; later link events confirm or fail it, and each accepted poll reply
 * becomes a reading. A calibration command in a queued write also records a calibration with the
 * stability verdict of that moment. That verdict comes from the shared monitor when one is given,
 * else from the joiner's own monitor, fed by accepted replies and timed by m_clock.
 */
#include "records/link_recording.h"

#include <QDateTime>

#include <algorithm>
#include <array>

#include "link/sensor_link.h"
#include "protocol/registers.h"
#include "records/record_format.h"
#include "records/recorder.h"
#include "uitexts/link_texts.h"

namespace records {
namespace {

bool IsFloatRegister(int reg) {
  return reg == protocol::Pressure || reg == protocol::ZeroCalValue || reg == protocol::AirCalValue ||
         reg == protocol::FactoryZeroCal || reg == protocol::FactoryAirCal;
}

}  // namespace

// Delegates with a null shared monitor, so Verdict always uses the joiner's own monitor fed from
// this link's replies.
LinkRecording::LinkRecording(sensorlink::SensorLink& link, protocol::LinkState& state, Recorder& recorder,
                             QObject* parent)
    : LinkRecording(state, recorder, nullptr, parent) {
  connect(&link, &sensorlink::SensorLink::ReplyAccepted, this,
          [this](const QByteArray& reply) { OnReplyAccepted(reply); });
  connect(&link, &sensorlink::SensorLink::Event, this, &LinkRecording::OnLinkEvent);
}

LinkRecording::LinkRecording(protocol::LinkState& state, Recorder& recorder,
                             const protocol::StabilityMonitor* stability, QObject* parent)
    : QObject(parent), m_state(state), m_recorder(recorder), m_sharedStability(stability) {
  m_clock.start();
  // The state holds a single callback; this object keeps it until its destructor clears it.
  m_state.writeQueued = [this](const protocol::RtuFrame& frame, std::uint8_t reg) { OnWriteQueued(frame, reg); };
}

LinkRecording::~LinkRecording() {
  // Cleared before anything else so the state cannot call into a half-destroyed object.
  m_state.writeQueued = nullptr;
  FailOutstanding(QStringLiteral("记录结束时仍未确认"));
}

protocol::StabilityVerdict LinkRecording::Verdict() const {
  if (m_sharedStability) return m_sharedStability->Latest();
  // With no sample yet the default verdict is returned rather than an evaluation of an empty
  // window.
  if (!m_ownStability.HasEverBeenFed()) return protocol::StabilityVerdict{};
  return m_ownStability.Evaluate(m_clock.elapsed());
}

QString LinkRecording::WriteValueText(const protocol::RtuFrame& frame, int reg) {
  // A write of n registers: address, 16, register (2), n (2), bytes, data, CRC.
  constexpr std::size_t kData = 7;
  // The smallest frame checked for is 11 bytes: the 7 bytes up to the byte count, 2 data bytes and
  // the CRC; frame[6] is read only after this.
  if (frame.size() < kData + 2 + 2) return QString();
  const std::size_t bytes = frame[6];
  // The data and CRC must fit in the frame, and the data placed at the register's offset must fit
  // the poll-reply block. Example: a 2-register write has bytes 4 and needs 7 + 4 + 2 = 13 bytes.
  if (frame.size() < kData + bytes + 2 || protocol::RegisterOffset(reg) + bytes > protocol::kPollReplyLength)
    return QString();
  // Laid out as in a poll reply, so the reply's decoders read it.
  std::array<std::uint8_t, protocol::kPollReplyLength> block{};
  std::copy_n(frame.begin() + kData, bytes, block.begin() + protocol::RegisterOffset(reg));
  const auto r = static_cast<protocol::Register>(reg);
  // A write shorter than 4 bytes to the serial or a float register falls through to the 16-bit
  // decode.
  if (bytes >= 4 && reg == protocol::SerialNumber) return QString::number(protocol::DecodeU32(block.data(), r));
  if (bytes >= 4 && IsFloatRegister(reg)) return NumberText(protocol::DecodeFloat(block.data(), r));
  return QString::number(protocol::DecodeU16(block.data(), r));
}

void LinkRecording::OnWriteQueued(const protocol::RtuFrame& frame, std::uint8_t reg) {
  // An empty frame is ignored, since frame[0] is read as the address below.
  if (frame.empty()) return;
  // The slot holds one write: one still waiting is replaced, never sent again.
  FailOutstanding(QStringLiteral("被新的写入取代，未确认"));
  const QDateTime now = QDateTime::currentDateTime();
  Outstanding w{frame[0], reg, WriteValueText(frame, reg)};
  m_recorder.OnWriteQueued(w.address, w.reg, w.value, now);
  if (reg == protocol::Command) {
    // An empty or non-numeric value reads as 0 and falls outside the calibration range.
    const uint value = w.value.toUInt();
    if (value >= protocol::CommandZeroCal && value <= protocol::CommandRestoreFactoryCal)
      m_recorder.OnCalibration(w.address, static_cast<protocol::CommandValue>(value), Recorder::CurrentOperator(),
                               Verdict(), now);
  }
  // Held only after the queued row is written, so the later outcome rows refer to a write already
  // on record.
  m_outstanding = w;
}

void LinkRecording::FailOutstanding(const QString& why) {
  if (!m_outstanding) return;
  m_recorder.OnWriteFailed(m_outstanding->address, m_outstanding->reg, m_outstanding->value, why,
                           QDateTime::currentDateTime());
  m_outstanding.reset();
}

void LinkRecording::OnReplyAccepted(const QByteArray& reply) {
  // A reply shorter than a poll reply is dropped without a reading.
  if (reply.size() < static_cast<int>(protocol::kPollReplyLength)) return;
  if (!m_sharedStability) {
    const protocol::SensorReading r =
        protocol::DecodePollReply(reinterpret_cast<const std::uint8_t*>(reply.constData()));
    // Another sensor's water says nothing about whether the last one has
    // settled: its readings start a window of their own, as in the window.
    const int address = static_cast<std::uint8_t>(reply[0]);
    // m_lastReplyAddress starts at -1, so the first reply also clears the monitor.
    if (address != m_lastReplyAddress) m_ownStability.Clear();
    m_lastReplyAddress = address;
    m_ownStability.AddSample(m_clock.elapsed(), r.doValue, r.unit, r.phaseDiff);
  }
  m_recorder.OnReading(reply, static_cast<std::uint8_t>(reply[0]), QDateTime::currentDateTime());
}

void LinkRecording::OnLinkEvent(const protocol::LinkEvent& event) {
  using protocol::LinkEventKind;
  // With no outstanding write every event is ignored, confirmations included.
  if (!m_outstanding) return;
  switch (event.kind) {
    case LinkEventKind::WriteConfirmed:
      m_recorder.OnWriteConfirmed(m_outstanding->address, m_outstanding->reg, m_outstanding->value,
                                  QDateTime::currentDateTime());
      m_outstanding.reset();
      break;
    case LinkEventKind::WriteRefused:
    case LinkEventKind::WriteUnanswered: {
      // Uses the event's own message text when there is one, else a fixed text for the kind.
      QString why = QString::fromStdString(ui_texts::MessageText(event));
      if (why.isEmpty()) why = event.kind == LinkEventKind::WriteRefused ? QStringLiteral("传感器拒绝写入")
                                                                       : QStringLiteral("传感器无应答");
      FailOutstanding(why);
      break;
    }
    default:
      break;
  }
}

}  // namespace records
