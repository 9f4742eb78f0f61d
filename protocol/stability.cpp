/*
 * Keeps a sliding window of timestamped oxygen and phase samples and turns it into a
 * StabilityVerdict. AddSample appends and Tick only advances the clock; both then drop samples
 * older than the window and re-run Evaluate, caching the result in m_latest. Evaluate checks the
 * reasons in a fixed order: Gap, TooShort, UnitChanged, DoMoving, PhaseMoving, and only then
 * Stable. StabilityText turns a verdict into display text.
 */
#include "protocol/stability.h"

#include "protocol/translatable_text.h"

#include <algorithm>
#include <cmath>

namespace protocol {

// Window length and allowed gap are clamped to at least 1 ms, so zero or negative arguments behave
// as 1.
StabilityMonitor::StabilityMonitor(std::int64_t windowMs, StabilityThresholds thresholds, std::int64_t maxGapMs)
    : m_windowMs(std::max<std::int64_t>(1, windowMs)),
      m_thresholds(thresholds),
      m_maxGapMs(std::max<std::int64_t>(1, maxGapMs)) {}

void StabilityMonitor::AddSample(std::int64_t ms, float doValue, std::uint16_t unit, float phaseDiff) {
  // A clock that went backwards would leave the deque unordered; such a
  // sample starts the window afresh.
  if (!m_samples.empty() && ms < m_samples.back().ms) m_samples.clear();
  m_samples.push_back({ms, static_cast<double>(doValue), unit, static_cast<double>(phaseDiff)});
  m_fed = true;
  Prune(ms);
  m_latest = Evaluate(ms);
}

void StabilityMonitor::Tick(std::int64_t ms) {
  Prune(ms);
  m_latest = Evaluate(ms);
}

void StabilityMonitor::Clear() {
  m_samples.clear();
  m_latest = StabilityVerdict{};
  m_fed = false;
}

// A sample exactly at nowMs - m_windowMs is kept, matching the `>= from` test that Evaluate uses.
void StabilityMonitor::Prune(std::int64_t nowMs) {
  while (!m_samples.empty() && m_samples.front().ms < nowMs - m_windowMs) m_samples.pop_front();
}

StabilityVerdict StabilityMonitor::Evaluate(std::int64_t nowMs) const {
  using Reason = StabilityVerdict::Reason;
  StabilityVerdict v;
  const std::int64_t from = nowMs - m_windowMs;
  // The range runs from the first sample inside the window up to, but not including, any sample
  // newer than nowMs, so a Tick with an earlier clock ignores later samples.
  auto first = std::find_if(m_samples.begin(), m_samples.end(), [from](const Sample& s) { return s.ms >= from; });
  auto last = std::find_if(first, m_samples.end(), [nowMs](const Sample& s) { return s.ms > nowMs; });
  if (first == last) {
    v.reason = Reason::NoData;
    return v;
  }

  // The oxygen spread is taken over the samples in the newest one's unit
  // only: the verdict names that unit, and a spread across a unit change
  // (95 % against 8 mg/L) would be no spread in any unit.
  const Sample& newest = *std::prev(last);
  double doMin = newest.doValue, doMax = newest.doValue;
  // Unlike the oxygen spread, the phase spread covers every sample in the range, whatever its
  // unit.
  double phMin = first->phaseDiff, phMax = first->phaseDiff;
  bool unitChanged = false;
  bool finite = true;
  std::int64_t widestGap = 0;
  const Sample* previous = nullptr;
  for (auto it = first; it != last; ++it) {
    ++v.samples;
    if (it->unit == newest.unit) {
      doMin = std::min(doMin, it->doValue);
      doMax = std::max(doMax, it->doValue);
    }
    phMin = std::min(phMin, it->phaseDiff);
    phMax = std::max(phMax, it->phaseDiff);
    if (!std::isfinite(it->doValue) || !std::isfinite(it->phaseDiff)) finite = false;
    if (it->unit != first->unit) unitChanged = true;
    // widestGap is the largest interval between neighbouring samples in the range, in ms.
    if (previous) widestGap = std::max(widestGap, it->ms - previous->ms);
    previous = &*it;
  }
  v.unit = newest.unit;
  v.doSpread = doMax - doMin;
  v.phaseSpread = phMax - phMin;

  // A gap outranks every other reason. With maxGap 2000, a newest sample 2500 ms old reports Gap
  // even if it was stable.
  if (nowMs - newest.ms > m_maxGapMs || widestGap > m_maxGapMs) {
    v.reason = Reason::Gap;
  } else if (v.samples < kMinSamples || first->ms > from + m_maxGapMs) {
    v.reason = Reason::TooShort;
  } else if (unitChanged) {
    v.reason = Reason::UnitChanged;
  } else if (!finite || v.doSpread > (newest.unit == 0 ? m_thresholds.doSpreadPercent : m_thresholds.doSpreadMgL)) {
    v.reason = Reason::DoMoving;
  } else if (v.phaseSpread > m_thresholds.phaseSpreadDeg) {
    v.reason = Reason::PhaseMoving;
  } else {
    v.reason = Reason::Stable;
    v.stable = true;
  }
  return v;
}

const char* StabilityText(const StabilityVerdict& verdict) { return verdict.stable ? SENSOR_TEXT("SensorTexts", "稳定") : SENSOR_TEXT("SensorTexts", "未稳定"); }

}  // namespace protocol
