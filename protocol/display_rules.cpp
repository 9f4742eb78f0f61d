/*
 * Turns decoded sensor values into the text each box shows. Each float field is first cut toward
 * zero in its decimal form by CutDecimals, which prints the float's shortest fixed form, truncates
 * the digit string and parses it back. FormatG6 then prints it at six significant digits. Integer
 * fields go straight through to_chars, and the unit and status registers become fixed words.
 * ShowReading applies one rule per field of a poll reply.
 */
#include "protocol/display_rules.h"

#include "protocol/translatable_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace protocol {

float CutDecimals(float value, int decimals) {
  if (!std::isfinite(value)) return value;
  // Fixed notation keeps every integer digit, so a cut never reaches into
  // them: a float beyond 2^24 has no fraction and comes back unchanged. The
  // longest form (the smallest negative subnormal) takes 48 characters.
  char digits[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same float, so
  // 0.29f prints as "0.29" and not as its binary expansion.
  const auto printed = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (printed.ec != std::errc()) return value;
  const char* end = printed.ptr;
  const char* point = std::find(static_cast<const char*>(digits), end, '.');
  // The cut happens on the digit string: 8.567f prints "8.567", which has three digits after the
  // point, so with two decimals the end moves to "8.56". "0.29" has exactly two and is kept.
  if (point != end && end - (point + 1) > decimals) end = point + 1 + decimals;
  float cut = 0.0f;
  if (std::from_chars(digits, end, cut).ec != std::errc()) return value;
  // -0.001 cut to two places is -0.00: shown as 0, not "-0".
  return cut == 0.0f ? 0.0f : cut;
}

float CutTo2Decimals(float value) { return CutDecimals(value, 2); }

float CutTo3Decimals(float value) { return CutDecimals(value, 3); }

float VersionShown(float value) { return CutDecimals(value, 2); }

float DoValueShown(float value) {
  if (!std::isfinite(value)) return value;
  // Negative values also land here, so -3.0 shows as 0 and never as a negative reading.
  if (value < 0.01f) return 0.0f;
  return CutTo2Decimals(value);
}

std::int32_t SerialShown(std::uint32_t serial) {
  // Values above 0x7FFFFFFF come out negative, as the two's-complement reading of the same 32 bits
  // would: 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648.
  return serial <= 0x7FFFFFFFu
             ? static_cast<std::int32_t>(serial)
             : static_cast<std::int32_t>(static_cast<std::int64_t>(serial) - 4294967296LL);
}

std::string FormatG6(double value) {
  if (!std::isfinite(value)) return kNotFiniteShown;
  // to_chars with a precision is printf's %g in the C locale.
  char buf[64];
  // General format at six significant digits switches to exponent form for large values: 1234567.0
  // gives "1.23457e+06".
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, result.ptr);
}

std::string FormatUnsigned(std::uint32_t value) {
  char buf[16];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string FormatSigned(std::int64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

// Only 0 means percent; any other register value, not just 1, shows mg/L.
const char* UnitText(std::uint16_t unit) { return unit == 0 ? "%" : "mg/L"; }

const char* StatusCode(std::uint16_t status) { return status == 1 ? "abnormal" : "normal"; }

const char* StatusText(std::uint16_t status) { return status == 1 ? SENSOR_TEXT("SensorTexts", "异常") : SENSOR_TEXT("SensorTexts", "正常"); }

ShownReading ShowReading(const SensorReading& r) {
  ShownReading s;
  s.doValue = FormatG6(DoValueShown(r.doValue));
  s.temperature = FormatG6(CutTo2Decimals(r.temperature));
  s.phaseDiff = FormatG6(CutTo2Decimals(r.phaseDiff));
  s.redPhase = FormatG6(CutTo2Decimals(r.redPhase));
  s.greenPhase = FormatG6(CutTo2Decimals(r.greenPhase));
  s.redAmplitude = FormatUnsigned(r.redAmplitude);
  s.redGain = FormatUnsigned(r.redGain);
  s.greenAmplitude = FormatUnsigned(r.greenAmplitude);
  s.greenGain = FormatUnsigned(r.greenGain);
  s.softwareVersion = FormatG6(VersionShown(r.softwareVersion));
  s.unit = UnitText(r.unit);
  s.status = StatusText(r.status);
  s.filter = FormatUnsigned(r.filter);
  s.pressure = FormatG6(CutTo2Decimals(r.pressure));
  s.zeroCalValue = FormatG6(CutTo2Decimals(r.zeroCalValue));
  // The air calibration points keep three decimals, one more than the zero points beside them.
  s.airCalValue = FormatG6(CutTo3Decimals(r.airCalValue));
  s.factoryZeroCal = FormatG6(CutTo2Decimals(r.factoryZeroCal));
  s.factoryAirCal = FormatG6(CutTo3Decimals(r.factoryAirCal));
  s.serialNumber = FormatSigned(SerialShown(r.serialNumber));
  s.deviceAddress = FormatUnsigned(r.deviceAddress);
  return s;
}

}  // namespace protocol
