// Pictures of the sensor windows and a value entry window for the README and
// the manual: dialog_screenshots <output folder> [en]. Runs offscreen with the
// program's own look and the values of a calibrated sensor in air-saturated
// water; Chinese unless "en" asks for the English interface.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <algorithm>
#include <cstdio>

#include "app/language.h"
#include "app/sensor_tool_app.h"
#include "dialogs/factory_info_dialog.h"
#include "dialogs/sensor_config_dialog.h"
#include "dialogs/sensor_signal_dialog.h"
#include "dialogs/value_entry_dialogs.h"
#include "protocol/registers.h"

namespace {

bool Save(QWidget& window, const QDir& dir, const char* name) {
  window.show();
  QApplication::processEvents();
  const QString path = dir.filePath(QString::fromLatin1(name));
  const bool ok = window.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  window.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_screenshots <output folder> [en]\n");
    return 2;
  }
  CSensorToolApp::ApplyDialogLook(app);
  const bool english = argc > 2 && QLatin1String(argv[2]) == QLatin1String("en");
  i18n::Translators translators;
  translators.Apply(app, english ? i18n::Language::English : i18n::Language::Chinese);
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) return 1;

  protocol::RegisterBlock block;
  // 97 % saturation at 21.4 C and 101.3 kPa: 8.57 mg/L, and the phase the
  // two calibration points below give for it.
  block.SetFloat(protocol::DoValue, 8.57f);
  block.SetFloat(protocol::Temperature, 21.4f);
  block.SetFloat(protocol::PhaseDiff, 28.33f);
  block.SetFloat(protocol::RedPhase, 14.52f);
  block.SetFloat(protocol::GreenPhase, 42.85f);
  block.regs[protocol::RedAmplitude] = 1530;
  block.regs[protocol::RedGain] = 4;
  block.regs[protocol::GreenAmplitude] = 2210;
  block.regs[protocol::GreenGain] = 2;
  block.SetFloat(protocol::SoftwareVersion, 1.0f);
  block.regs[protocol::DeviceType] = 2;
  block.regs[protocol::Unit] = 1;
  block.regs[protocol::Filter] = 10;
  block.SetFloat(protocol::Pressure, 101.3f);
  // Calibration points are phases: near 62 deg without oxygen, near 28 deg in air.
  block.SetFloat(protocol::ZeroCalValue, 62.35f);
  block.SetFloat(protocol::AirCalValue, 27.812f);
  block.SetFloat(protocol::FactoryZeroCal, 62.18f);
  block.SetFloat(protocol::FactoryAirCal, 27.95f);
  block.SetU32(protocol::SerialNumber, 20231108u);
  block.regs[protocol::DeviceAddress] = 1;

  protocol::AppState state;
  state.link.currentAddress = 1;
  const protocol::RtuFrame reply = block.PollReply(1);
  std::copy(reply.begin(), reply.end(), state.link.rxBuf.begin());
  const protocol::SensorReading r = protocol::DecodePollReply(reply.data());
  state.signalSnapshot = {r.phaseDiff,    r.redPhase,       r.greenPhase, r.redAmplitude,
                          r.redGain,      r.greenAmplitude, r.greenGain};

  bool ok = true;
  {
    CSensorConfigDlg window(state);
    ok &= Save(window, dir, "sensor_config.png");
  }
  {
    CSensorSignalDlg window(state);
    ok &= Save(window, dir, "sensor_signal.png");
  }
  {
    CFactoryInfoDlg window(state);
    ok &= Save(window, dir, "factory_info.png");
  }
  {
    // Opened as the configuration window opens them, so the field line shows.
    state.entryKind = protocol::EntryPressure;
    CValueInputDlg window(state);
    window.ValueBox()->setText(QStringLiteral("101.3"));
    ok &= Save(window, dir, "value_entry.png");
  }
  {
    state.entryKind = protocol::EntryFilter;
    CIntInputDlg window(state);
    window.ValueBox()->setText(QStringLiteral("10"));
    ok &= Save(window, dir, "integer_entry.png");
  }
  return ok ? 0 : 1;
}
