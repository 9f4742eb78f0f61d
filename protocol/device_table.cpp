#include "protocol/device_table.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "protocol/display_rules.h"

namespace protocol {

namespace {
const char kHeader[] = "address\tserial_number\tsoftware_version\tdo_value\tunit\tfound_at";
// Written before DO and unit were kept; its entries read with the reading unknown.
const char kFourColumnHeader[] = "address\tserial_number\tsoftware_version\tfound_at";
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// The shortest text that reads back as the same float, whatever the locale.
std::string FloatText(float value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

bool ParseFloat(const std::string& text, float* out) {
  // from_chars: the decimal point whatever the process locale says.
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, *out);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

// One line of `in` without its line end; false at the end of the text. A
// line longer than `limit` is passed over whole and counted, never split
// into pieces that could read as entries.
bool NextLine(std::istream& in, std::size_t limit, std::string* line, int* overlong) {
  for (;;) {
    line->clear();
    bool tooLong = false;
    char c;
    bool any = false;
    while (in.get(c)) {
      any = true;
      if (c == '\n') break;
      if (line->size() < limit)
        line->push_back(c);
      else
        tooLong = true;
    }
    if (!any) return false;
    if (!tooLong) {
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (overlong) ++*overlong;
  }
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool ParseUnsigned(const std::string& text, unsigned long long max, unsigned long long* out) {
  if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  *out = std::stoull(text);
  return *out <= max;
}
}  // namespace

ScanWalk::ScanWalk(std::uint8_t first, std::uint8_t last) : m_first(first), m_last(last), m_next(first) {}

bool DeviceEntry::operator==(const DeviceEntry& other) const {
  return address == other.address && serialNumber == other.serialNumber &&
         softwareVersion == other.softwareVersion && doValue == other.doValue && unit == other.unit &&
         foundAt == other.foundAt && readingKnown == other.readingKnown;
}

DeviceEntry DescribeSensor(const std::uint8_t* reply, std::uint8_t address, std::string foundAt) {
  const SensorReading reading = DecodePollReply(reply);
  DeviceEntry entry;
  entry.address = address;
  entry.serialNumber = reading.serialNumber;
  entry.softwareVersion = reading.softwareVersion;
  entry.doValue = reading.doValue;
  entry.unit = reading.unit;
  entry.foundAt = std::move(foundAt);
  return entry;
}

void DeviceTable::Put(const DeviceEntry& entry) {
  const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry.address,
                                   [](const DeviceEntry& e, std::uint8_t a) { return e.address < a; });
  if (at != m_entries.end() && at->address == entry.address)
    *at = entry;
  else
    m_entries.insert(at, entry);
}

bool DeviceTable::Remove(std::uint8_t address) {
  const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                               [address](const DeviceEntry& e) { return e.address == address; });
  if (at == m_entries.end()) return false;
  m_entries.erase(at);
  return true;
}

const DeviceEntry* DeviceTable::Find(std::uint8_t address) const {
  for (const DeviceEntry& e : m_entries)
    if (e.address == address) return &e;
  return nullptr;
}

std::string DeviceTable::ToText() const {
  std::string text = std::string(kHeader) + "\n";
  for (const DeviceEntry& e : m_entries) {
    // The version register's value in its shortest exact form, not its shown
    // digits, so a reloaded list shows it as the live one did. An entry whose
    // reading was never known keeps it unknown: empty cells.
    const std::string reading =
        e.readingKnown ? FloatText(e.doValue) + "\t" + std::to_string(e.unit) : std::string("\t");
    text += std::to_string(e.address) + "\t" + std::to_string(e.serialNumber) + "\t" +
            FloatText(e.softwareVersion) + "\t" + reading + "\t" + e.foundAt + "\n";
  }
  return text;
}

std::optional<DeviceTable> DeviceTable::FromText(const std::string& text, int* overlongLines) {
  if (overlongLines) *overlongLines = 0;
  std::istringstream in(text.compare(0, 3, kByteOrderMark) == 0 ? text.substr(3) : text);
  std::string line;
  if (!NextLine(in, kMaxLineBytes, &line, overlongLines)) return std::nullopt;
  const bool fourColumns = line == kFourColumnHeader;
  if (line != kHeader && !fourColumns) return std::nullopt;
  const std::size_t columns = fourColumns ? 4 : 6;
  DeviceTable table;
  while (NextLine(in, kMaxLineBytes, &line, overlongLines)) {
    const std::vector<std::string> f = SplitTabs(line);
    unsigned long long address = 0, serial = 0;
    if (f.size() != columns || !ParseUnsigned(f[0], 254, &address) || address == 0 ||
        !ParseUnsigned(f[1], 0xFFFFFFFFull, &serial))
      continue;
    DeviceEntry entry;
    entry.address = static_cast<std::uint8_t>(address);
    entry.serialNumber = static_cast<std::uint32_t>(serial);
    if (!ParseFloat(f[2], &entry.softwareVersion)) continue;
    entry.readingKnown = false;
    if (!fourColumns && !(f[3].empty() && f[4].empty())) {
      unsigned long long unit = 0;
      if (!ParseFloat(f[3], &entry.doValue) || !ParseUnsigned(f[4], 0xFFFF, &unit)) continue;
      entry.unit = static_cast<std::uint16_t>(unit);
      entry.readingKnown = true;
    }
    entry.foundAt = f[columns - 1];
    table.Put(entry);
  }
  return table;
}

}  // namespace protocol
