/*
 * Turns a decoded poll reply into what sensortool-cli prints: an aligned label table, one-line
 * JSON, watch lines and CSV rows, plus stale forms for a poll period without a reply. Labels are
 * translated through CliTexts, values come from ShowReading, and the JSON and CSV layouts come
 * from the records module. WriteAll and DescriptorOpen are the output side: the session writes
 * each result through WriteAll, so it learns at once whether the text arrived.
 */
#include "cli/cli_output.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include "cli/cli_texts.h"

#include "uitexts/link_texts.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "records/reading_record.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

// One printed field: its machine key, label of the window that shows it, shown
// text, unit label.
struct Field {
  const char* key;
  const char* label;
  std::string shown;
  // An empty string means no unit, and ReadingText then appends nothing.
  const char* unit;
};

// A label of the window, marked for translation and shown in the operator's language.
#define L(text) QT_TRANSLATE_NOOP("cli::CliTexts", text)

// Uses the same translation context that L marks the labels with, so a label without a translation
// prints as written.
std::string Tr(const char* text) { return CliTexts::tr(text).toStdString(); }

// The order of this list is the order ReadingText prints. Only the address row uses replyAddress;
// device_address is what the sensor reports in its register.
std::vector<Field> Fields(std::uint8_t replyAddress, const protocol::SensorReading& r) {
  const protocol::ShownReading s = protocol::ShowReading(r);
  return {
      {"address", L("应答地址"), protocol::FormatUnsigned(replyAddress), ""},
      {"do_value", L("溶解氧值"), s.doValue, protocol::UnitText(r.unit)},
      {"unit", L("单位"), s.unit, ""},
      {"temperature", L("温度"), s.temperature, "℃"},
      {"status", L("状态"), SensorTextUtf8(protocol::StatusText(r.status)), ""},
      {"phase_diff", L("相位差值"), s.phaseDiff, "deg"},
      {"red_phase", L("红光相位"), s.redPhase, "deg"},
      {"green_phase", L("绿光相位"), s.greenPhase, "deg"},
      {"red_amplitude", L("红光幅值"), s.redAmplitude, "mV"},
      {"red_gain", L("红光增益"), s.redGain, ""},
      {"green_amplitude", L("绿光幅值"), s.greenAmplitude, "mV"},
      {"green_gain", L("绿光增益"), s.greenGain, ""},
      {"filter", L("滤波"), s.filter, ""},
      {"pressure", L("大气压强"), s.pressure, ""},
      {"zero_cal_value", L("零点标定"), s.zeroCalValue, ""},
      {"air_cal_value", L("空气标定"), s.airCalValue, ""},
      {"device_address", L("设备地址"), s.deviceAddress, ""},
      {"software_version", L("传感器软件版本"), s.softwareVersion, ""},
      {"serial_number", L("传感器序列号"), s.serialNumber, ""},
      {"factory_zero_cal", L("厂家零点标定"), s.factoryZeroCal, ""},
      {"factory_air_cal", L("厂家空气标定"), s.factoryAirCal, ""},
  };
}

}  // namespace

// Display width of UTF-8 text: the CJK labels take two columns per character.

std::size_t DisplayColumns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. Two-byte letters count one column, and three- and
    // four-byte characters count two; for example ℃ (E2 84 83) counts two, because its second byte
    // 0x84 is neither 0x80 nor 0x81.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // General punctuation (U+2000..U+206F), among it the dash shown for no
    // value, takes one column like Latin text.
    const bool punctuation = c == 0xE2 && i + 1 < text.size() &&
                             (static_cast<unsigned char>(text[i + 1]) & 0xFE) == 0x80;
    columns += len >= 3 && !punctuation ? 2 : 1;
    i += len;
  }
  return columns;
}

std::string ReadingText(std::uint8_t replyAddress, const protocol::SensorReading& reading) {
  const std::vector<Field> fields = Fields(replyAddress, reading);
  std::size_t width = 0;
  // The widest head is label columns, a space, the key and its two parentheses; a four-character
  // CJK label with key unit gives 8 + 1 + 4 + 2 = 15.
  for (const Field& f : fields) width = std::max(width, DisplayColumns(Tr(f.label)) + 1 + std::string(f.key).size() + 2);
  std::string out;
  for (const Field& f : fields) {
    std::string head = Tr(f.label) + " (" + f.key + ")";
    // Pads each head to width + 2 columns, so the values line up with at least two blanks after
    // the widest head.
    head.append(width + 2 - DisplayColumns(head), ' ');
    out += head + f.shown;
    if (*f.unit) out += std::string(" ") + f.unit;
    out += '\n';
  }
  return out;
}

std::string ReadingJson(std::uint8_t replyAddress, const protocol::SensorReading& reading) {
  return QJsonDocument(records::ReadingJson(replyAddress, reading)).toJson(QJsonDocument::Compact).toStdString() +
         "\n";
}

std::string WatchJson(const QDateTime& when, std::uint8_t replyAddress, const protocol::SensorReading& reading) {
  QJsonObject object = records::ReadingJson(replyAddress, reading);
  object.insert(QLatin1String("time"), records::IsoTime(when));
  // A live reply is marked stale false; WatchStaleJson writes the same keys with true.
  object.insert(QLatin1String("stale"), false);
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

std::string WatchStaleJson(const QDateTime& when, std::uint8_t address) {
  // The keys of a reply, every value null: no old number passes for a live one.
  QJsonObject object;
  // The default reading only supplies the list of keys; its values are discarded.
  for (const records::Field& f : records::ReadingFields(address, protocol::SensorReading{}))
    object.insert(QLatin1String(f.key), QJsonValue(QJsonValue::Null));
  // Inserted after the loop, so the polled address replaces the null under the same key and the
  // line still names the sensor that did not answer.
  object.insert(QLatin1String("address"), address);
  object.insert(QLatin1String("time"), records::IsoTime(when));
  object.insert(QLatin1String("stale"), true);
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

// Prints only address, value with unit, temperature, status and phase difference, separated by two
// blanks, so that one reply fits on one line.
std::string WatchLine(const std::string& time, std::uint8_t replyAddress, const protocol::SensorReading& r) {
  const protocol::ShownReading s = protocol::ShowReading(r);
  return time + "  " + Tr(L("地址")) + " " + protocol::FormatUnsigned(replyAddress) + "  " + Tr(L("溶解氧值")) + " " +
         s.doValue + " " + s.unit + "  " + Tr(L("温度")) + " " + s.temperature + " ℃  " + Tr(L("状态")) + " " +
         SensorTextUtf8(protocol::StatusText(r.status)) + "  " + Tr(L("相位差值")) + " " + s.phaseDiff + " deg\n";
}

std::string CsvHeader() { return records::CsvHeader().toStdString(); }

std::string CsvRow(const QDateTime& when, std::uint8_t replyAddress, const protocol::SensorReading& reading) {
  return records::CsvRow(when, replyAddress, reading).toStdString();
}

std::string CsvStaleRow(const QDateTime& when, std::uint8_t address) {
  return records::CsvStaleRow(when, address).toStdString();
}

std::string WatchStaleLine(const std::string& time, std::uint8_t address) {
  // Uses the same time and address columns as WatchLine, followed by the no-reply text in place of
  // the values.
  return time + "  " + Tr(L("地址")) + " " + std::to_string(address) + "  " + SensorTextUtf8(ui_texts::kNoReply) + "\n";
}

QString SensorText(const char* text) { return QCoreApplication::translate("SensorTexts", text); }

std::string SensorTextUtf8(const char* text) { return SensorText(text).toStdString(); }

std::string SetFieldShown(SetField field, const protocol::SensorReading& reading) {
  const char* key = "";
  switch (field) {
    case SetField::Filter: key = "filter"; break;
    case SetField::Pressure: key = "pressure"; break;
    case SetField::Unit: key = "unit"; break;
    case SetField::Address: key = "device_address"; break;
    case SetField::Zero: key = "zero_cal_value"; break;
    case SetField::Air: key = "air_cal_value"; break;
    case SetField::FactoryZero: key = "factory_zero_cal"; break;
    case SetField::FactoryAir: key = "factory_air_cal"; break;
    case SetField::Serial: key = "serial_number"; break;
  }
  // Builds the field list with address 0, which none of the chosen keys reads; if no key matches,
  // the result is an empty string.
  for (const Field& f : Fields(0, reading))
    if (std::string(f.key) == key) return Tr(f.label) + " (" + f.key + ") = " + f.shown;
  return std::string();
}

WriteOutcome WriteAll(int fd, const std::string& text, std::string* reason) {
#ifndef _WIN32
  std::size_t done = 0;
  // write may accept only part of the text, so each pass continues from done.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal interrupted the call before anything was written, so the call is tried again
    // instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno == EPIPE) return WriteOutcome::ReaderGone;
      // A return of 0 leaves no errno to report, so a fixed reason is given.
      if (reason) *reason = n < 0 ? std::strerror(errno) : "nothing was written";
      return WriteOutcome::Failed;
    }
    done += static_cast<std::size_t>(n);
  }
  return WriteOutcome::Written;
#else
  // Descriptor 2 goes to stderr and any other number goes to stdout. The stdio buffer is flushed
  // at once, and here a broken pipe ends as Failed, never ReaderGone.
  FILE* stream = fd == 2 ? stderr : stdout;
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0)
    return WriteOutcome::Written;
  if (reason) *reason = std::strerror(errno);
  return WriteOutcome::Failed;
#endif
}

bool DescriptorOpen(int fd) {
#ifndef _WIN32
  // Only EBADF shows the descriptor is closed; any other fcntl failure still counts it as open.
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
#else
  (void)fd;
  return true;
#endif
}

}  // namespace cli
