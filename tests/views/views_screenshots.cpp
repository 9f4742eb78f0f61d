// Pictures of the trend window, the traffic window, the "更多" menu with the
// recording entry and a calibration wait prompt, for the manual. The tool runs
// offscreen against the simulated sensor for a little over a minute, so the
// stability verdict has a full window to judge.
//   views_screenshots <output folder> [seconds] [en]
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/language.h"
#include "app/main_dialog.h"
#include "app/sensor_tool_app.h"
#include "dialogs/calibration_prompts.h"
#include "dialogs/dialog_support.h"
#include "gui_helpers.h"
#include "serial/port_naming.h"
#include "sim_process.h"
#include "views/traffic_window.h"
#include "views/trend_window.h"
#include "views/views_hub.h"

int main(int argc, char* argv[]) {
  // Static so the folder outlives the application and is removed only at exit; the variable must
  // be set before QApplication is built so the port links and the rest of the run live under a
  // folder of this run.
  static QTemporaryDir runtimeDir;
  qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
  QApplication app(argc, argv);
  CSensorToolApp::ApplyDialogLook(app);
  if (argc < 2) {
    std::fprintf(stderr, "usage: views_screenshots <output folder> [seconds] [en]\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // A non-numeric value gives 0 from atoi, so the wait loop below ends at once.
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 75;
  // Any third argument other than "en" keeps the Chinese texts.
  const bool english = argc > 3 && QLatin1String(argv[3]) == QLatin1String("en");
  i18n::Translators translators;
  translators.Apply(app, english ? i18n::Language::English : i18n::Language::Chinese);

  SimProcess sim;
  // A fixed seed with periodic bit flips and noise gives the traffic window rejected frames as
  // well as accepted ones.
  if (!sim.Start(QDir(PortDirectory()).filePath(QStringLiteral("COM1")),
                 {"--address", "5", "--flip-bit-every", "9", "--noise-every", "13", "--seed", "4"})) {
    std::fprintf(stderr, "sensor-sim: %s\n", qPrintable(sim.Error()));
    return 1;
  }
  protocol::AppState state;
  CMainDlg window(state);
  window.show();
  MessageBoxAnswerer answers;
  views::ViewsHub* hub = window.findChild<views::ViewsHub*>();
  QTemporaryDir recordDir;
  // The chooser hands back a file in a temporary folder, so starting the recording below opens no
  // file dialog.
  hub->SetPathChooser([&] { return recordDir.filePath(QStringLiteral("record.csv")); });

  // As in the tests: the first port, then open it (1002), then connect (1026), which is refused
  // while the port is closed.
  ui::Control<QComboBox>(&window, 1000)->setCurrentIndex(0);
  QTest::mouseClick(ui::Control<QPushButton>(&window, 1002), Qt::LeftButton);
  QTest::mouseClick(ui::Control<QPushButton>(&window, 1026), Qt::LeftButton);
  hub->RecordAction()->trigger();
  hub->ShowTrend();
  hub->ShowTraffic();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000) QTest::qWait(200);

  // Brings the traffic table up to date before its picture is taken.
  hub->Traffic()->Refresh();
  bool ok = hub->Trend()->grab().save(out.filePath(QStringLiteral("trend_window.png")));
  // The grab comes before "&& ok" so every picture is still tried after one fails.
  ok = hub->Traffic()->grab().save(out.filePath(QStringLiteral("traffic_window.png"))) && ok;

  // The menu as the "更多" button opens it, beside the button.
  auto* moreButton = window.findChild<QPushButton*>(QStringLiteral("moreButton"));
  QMenu* menu = moreButton ? moreButton->menu() : nullptr;
  if (!menu) {
    std::fprintf(stderr, "views_screenshots: the main window has no \"更多\" menu\n");
    return 1;
  }
  // Armed before showMenu because that call blocks in the menu's own loop; hiding the menu in the
  // timer ends it.
  QTimer::singleShot(300, menu, [&] {
    ok = menu->grab().save(out.filePath(QStringLiteral("window_menu_views.png"))) && ok;
    menu->hide();
  });
  moreButton->showMenu();

  CZeroCalWaitDlg wait(state);
  wait.show();
  // Gives the prompt time to lay out and show its stability label before the grab.
  QTest::qWait(700);
  ok = wait.grab().save(out.filePath(QStringLiteral("calibration_wait_stability.png"))) && ok;
  std::printf("%s: %d accepted, %d rejected; stability %s\n", ok ? "saved" : "FAILED",
              static_cast<int>(state.link.repliesAccepted), static_cast<int>(state.link.repliesRejected),
              qPrintable(hub->Trend()->StabilityShown()));
  return ok ? 0 : 1;
}
