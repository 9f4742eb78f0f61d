#pragma once
#include <cstdint>
#include <string>

#include "protocol/registers.h"

// What a box shows for each decoded field. Every formatter here prints with
// '.' as decimal point whatever the process locale is.
namespace protocol {

// The float's shortest decimal form (the fewest digits that read back as the
// same float, so 0.29f is "0.29" and not 0.28999999...) cut toward zero after
// `decimals` places, read back as the float nearest to the cut digits. Cutting
// the binary value instead loses a digit whenever the float lies just below
// the decimal the sensor meant. A value without that many decimals is kept
// whole; NaN and infinities stay as they are, so the face shows them as such.
float CutDecimals(float value, int decimals);
// The two-decimal fields: temperature, phases, pressure, zero calibration.
float CutTo2Decimals(float value);
// The air calibration values keep three decimals.
float CutTo3Decimals(float value);
// The software version, cut like the two-decimal fields.
float VersionShown(float value);
// The oxygen value: 0 below 0.01, else two decimals cut off.
float DoValueShown(float value);
// The serial number as a signed 32-bit value.
std::int32_t SerialShown(std::uint32_t serial);

// What a box shows for a value that is not a number: a dash, never a
// plausible reading such as 0.
inline constexpr const char kNotFiniteShown[] = "\u2014";

// "%.*g" at precision 6, C locale: 12345.67 -> "12345.7", 8.5 -> "8.5";
// kNotFiniteShown for NaN and infinities.
std::string FormatG6(double value);
// "%u" and "%ld".
std::string FormatUnsigned(std::uint32_t value);
std::string FormatSigned(std::int64_t value);

// "%" when 0, "mg/L" otherwise.
const char* UnitText(std::uint16_t unit);
// "异常" when 1, "正常" otherwise.
const char* StatusText(std::uint16_t status);
// The same in machine output, whatever the language: "abnormal" or "normal".
const char* StatusCode(std::uint16_t status);

// The shown text of each field of a poll reply.
struct ShownReading {
  std::string doValue, temperature, phaseDiff, redPhase, greenPhase;
  std::string redAmplitude, redGain, greenAmplitude, greenGain;
  std::string softwareVersion, unit, status, filter, pressure;
  std::string zeroCalValue, airCalValue, factoryZeroCal, factoryAirCal;
  std::string serialNumber, deviceAddress;
};
ShownReading ShowReading(const SensorReading& reading);

}  // namespace protocol
