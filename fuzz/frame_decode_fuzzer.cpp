// Fuzz target: decoding a 77-byte poll reply and the texts shown for it.
//
// The input, cut or padded with zeros to 77 bytes, is taken as a reply. Every
// decoded field is compared with the register bytes read directly, and every
// shown text with the display rule worked out here on its own: scale, cut
// toward zero through 64 bits keeping the low 32 as signed, scale back, print
// "%.*g" at precision 6 in the "C" locale. UBSan (float-cast-overflow in
// clang's set) catches a conversion of an out-of-range float to an integer.
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "protocol/display_rules.h"
#include "protocol/registers.h"
#include "protocol/rtu_frame.h"

using namespace protocol;

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// printf in the "C" locale, whatever the process locale is.
template <typename... Args>
std::string CFormat(const char* format, Args... args) {
  const locale_t previous = uselocale(CLocale());
  char buf[64];
  std::snprintf(buf, sizeof buf, format, args...);
  uselocale(previous);
  return buf;
}

// strtof in the "C" locale.
float CStrtof(const std::string& text) {
  const locale_t previous = uselocale(CLocale());
  const float value = std::strtof(text.c_str(), nullptr);
  uselocale(previous);
  return value;
}

// The display rule by another road: the shortest digits that read back as
// the float (printf's %.*e at growing precision), laid out in fixed notation
// and cut toward zero as text, then shown with six significant digits; a
// value that is not finite shows a dash, and -0 shows 0.
std::string ShownCut(float value, int decimals) {
  if (!std::isfinite(value)) return kNotFiniteShown;
  std::string sci;
  for (int precision = 0; precision <= 9; ++precision) {
    sci = CFormat("%.*e", precision, static_cast<double>(value));
    if (CStrtof(sci) == value) break;
  }
  const bool negative = sci[0] == '-';
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int before = std::atoi(sci.c_str() + e + 1) + 1;  // digits before the point
  std::string whole, fraction;
  if (before <= 0) {
    whole = "0";
    fraction = std::string(static_cast<std::size_t>(-before), '0') + digits;
  } else if (static_cast<std::size_t>(before) >= digits.size()) {
    whole = digits + std::string(static_cast<std::size_t>(before) - digits.size(), '0');
  } else {
    whole = digits.substr(0, static_cast<std::size_t>(before));
    fraction = digits.substr(static_cast<std::size_t>(before));
  }
  if (fraction.size() > static_cast<std::size_t>(decimals)) fraction.resize(static_cast<std::size_t>(decimals));
  float cut = CStrtof((negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction));
  if (cut == 0.0f) cut = 0.0f;
  return CFormat("%.*g", 6, static_cast<double>(cut));
}

void CheckNumberText(const std::string& text, const char* field) {
  if (text == kNotFiniteShown) return;  // NaN and infinities show a dash, never a number
  FUZZ_CHECK(!text.empty() && text.size() <= 12, field);
  FUZZ_CHECK(text.find_first_not_of("0123456789.-+e") == std::string::npos, field);
}

std::uint16_t Be16(const std::uint8_t* reply, int reg) {
  return static_cast<std::uint16_t>(reply[RegisterOffset(reg)] << 8 | reply[RegisterOffset(reg) + 1]);
}

std::uint32_t Pair(const std::uint8_t* reply, int reg) {
  return static_cast<std::uint32_t>(Be16(reply, reg + 1)) << 16 | Be16(reply, reg);
}

void CheckFloatField(float decoded, const std::uint8_t* reply, int reg, const char* field) {
  const std::uint32_t bits = Pair(reply, reg);
  if (std::isnan(decoded)) {
    FUZZ_CHECK((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0, field);
  } else {
    std::uint32_t got;
    std::memcpy(&got, &decoded, sizeof got);
    FUZZ_CHECK(got == bits, field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "");
  std::fprintf(stderr, "numeric locale %s, decimal point '%s'\n", std::setlocale(LC_NUMERIC, nullptr),
               std::localeconv()->decimal_point);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly one reply's worth of bytes on the heap: a read past it is an ASan report.
  std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[kPollReplyLength]());
  std::memcpy(reply.get(), data, size < kPollReplyLength ? size : kPollReplyLength);
  const std::uint8_t* p = reply.get();

  // The word order of 32-bit values, on every 4-byte window of the reply.
  for (std::size_t i = 0; i + 4 <= kPollReplyLength; ++i) {
    const std::uint32_t v = DecodeWord32(p + i);
    const std::uint32_t expected = static_cast<std::uint32_t>(p[i + 2]) << 24 |
                                   static_cast<std::uint32_t>(p[i + 3]) << 16 |
                                   static_cast<std::uint32_t>(p[i]) << 8 | p[i + 1];
    FUZZ_CHECK(v == expected, "DecodeWord32: wrong word or byte order");
    std::uint8_t again[4];
    EncodeWord32(v, again);
    FUZZ_CHECK(std::memcmp(again, p + i, 4) == 0, "EncodeWord32 does not undo DecodeWord32");
  }

  const SensorReading r = DecodePollReply(p);
  CheckFloatField(r.doValue, p, DoValue, "decoded oxygen value");
  CheckFloatField(r.temperature, p, Temperature, "decoded temperature");
  CheckFloatField(r.phaseDiff, p, PhaseDiff, "decoded phase difference");
  CheckFloatField(r.redPhase, p, RedPhase, "decoded red phase");
  CheckFloatField(r.greenPhase, p, GreenPhase, "decoded green phase");
  CheckFloatField(r.softwareVersion, p, SoftwareVersion, "decoded software version");
  CheckFloatField(r.pressure, p, Pressure, "decoded pressure");
  CheckFloatField(r.zeroCalValue, p, ZeroCalValue, "decoded zero calibration");
  CheckFloatField(r.airCalValue, p, AirCalValue, "decoded air calibration");
  CheckFloatField(r.factoryZeroCal, p, FactoryZeroCal, "decoded factory zero calibration");
  CheckFloatField(r.factoryAirCal, p, FactoryAirCal, "decoded factory air calibration");
  FUZZ_CHECK(r.redAmplitude == Be16(p, RedAmplitude) && r.redGain == Be16(p, RedGain) &&
                 r.greenAmplitude == Be16(p, GreenAmplitude) && r.greenGain == Be16(p, GreenGain) &&
                 r.deviceType == Be16(p, DeviceType) && r.status == Be16(p, Status) &&
                 r.unit == Be16(p, Unit) && r.filter == Be16(p, Filter) &&
                 r.deviceAddress == Be16(p, DeviceAddress) && r.command == Be16(p, Command),
             "a 16-bit register decoded wrongly");
  FUZZ_CHECK(r.serialNumber == Pair(p, SerialNumber), "serial number decoded wrongly");

  const ShownReading s = ShowReading(r);
  const std::string* numbers[] = {&s.doValue,        &s.temperature,   &s.phaseDiff,      &s.redPhase,
                                  &s.greenPhase,     &s.redAmplitude,  &s.redGain,        &s.greenAmplitude,
                                  &s.greenGain,      &s.softwareVersion, &s.filter,       &s.pressure,
                                  &s.zeroCalValue,   &s.airCalValue,   &s.factoryZeroCal, &s.factoryAirCal,
                                  &s.serialNumber,   &s.deviceAddress};
  for (const std::string* text : numbers) CheckNumberText(*text, "a shown number is long or not plain '.' notation");

  // Below 0.01 the oxygen value shows 0; minus infinity is not finite, so a dash.
  const std::string doExpected =
      (std::isfinite(r.doValue) && r.doValue < 0.01f) ? std::string("0") : ShownCut(r.doValue, 2);
  FUZZ_CHECK(s.doValue == doExpected, "shown oxygen value");
  FUZZ_CHECK(s.temperature == ShownCut(r.temperature, 2), "shown temperature");
  FUZZ_CHECK(s.phaseDiff == ShownCut(r.phaseDiff, 2), "shown phase difference");
  FUZZ_CHECK(s.redPhase == ShownCut(r.redPhase, 2), "shown red phase");
  FUZZ_CHECK(s.greenPhase == ShownCut(r.greenPhase, 2), "shown green phase");
  FUZZ_CHECK(s.pressure == ShownCut(r.pressure, 2), "shown pressure");
  FUZZ_CHECK(s.zeroCalValue == ShownCut(r.zeroCalValue, 2), "shown zero calibration");
  FUZZ_CHECK(s.factoryZeroCal == ShownCut(r.factoryZeroCal, 2), "shown factory zero calibration");
  FUZZ_CHECK(s.airCalValue == ShownCut(r.airCalValue, 3), "shown air calibration");
  FUZZ_CHECK(s.factoryAirCal == ShownCut(r.factoryAirCal, 3), "shown factory air calibration");
  FUZZ_CHECK(s.softwareVersion == ShownCut(r.softwareVersion, 2), "shown software version");
  const std::int64_t serial = static_cast<std::int64_t>(r.serialNumber) - (r.serialNumber > 0x7FFFFFFFu ? (1LL << 32) : 0);
  FUZZ_CHECK(s.serialNumber == CFormat("%lld", static_cast<long long>(serial)), "shown serial number");
  FUZZ_CHECK(s.filter == CFormat("%u", static_cast<unsigned>(r.filter)) &&
                 s.redAmplitude == CFormat("%u", static_cast<unsigned>(r.redAmplitude)) &&
                 s.greenGain == CFormat("%u", static_cast<unsigned>(r.greenGain)) &&
                 s.deviceAddress == CFormat("%u", static_cast<unsigned>(r.deviceAddress)),
             "shown 16-bit register");
  FUZZ_CHECK(s.unit == (r.unit == 0 ? "%" : "mg/L"), "shown unit");
  FUZZ_CHECK(s.status == (r.status == 1 ? "异常" : "正常"), "shown status");
  return 0;
}
