// Every change of the three sensor windows, end to end: real windows driven
// through their widgets, the simulated sensor on a pseudo-terminal, and the
// frames the sensor received checked byte for byte.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/language.h"
#include "app/main_dialog.h"
#include "app/records_hub.h"
#include "app/sensor_tool_app.h"
#include "controls/image_button.h"
#include "dialogs/factory_info_dialog.h"
#include "dialogs/sensor_config_dialog.h"
#include "dialogs/sensor_signal_dialog.h"
#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include "dialogs/dialog_support.h"
#include "gui_helpers.h"
#include "protocol/registers.h"
#include "records/database_url.h"
#include "records/record_database.h"
#include "records/record_store.h"
#include "records/recorder.h"
#include "serial/port_naming.h"
#include "sim_process.h"

namespace {

// Upper bound for every wait on the simulated sensor; searches and round trips run through a real
// pseudo-terminal, so they get far longer than the QTRY default.
constexpr int kTimeoutMs = 20000;

// Path of the link named COM<number> inside the port directory; each test starts the simulator on
// PortLink(1).
QString PortLink(int number) { return QDir(PortDirectory()).filePath(QStringLiteral("COM%1").arg(number)); }
QLineEdit* Box(QWidget* window, int id) { return ui::Control<QLineEdit>(window, id); }
QPushButton* Button(QWidget* window, int id) { return ui::Control<QPushButton>(window, id); }

// Presses `buttonId` of `window`, which opens an entry window; types `text`
// there and presses OK.
void EnterValue(QWidget* window, int buttonId, const QString& text) {
  // The handler is registered before the click because the entry window is modal: the click does
  // not return until the entry closes, so the typing has to run from inside that modal loop.
  WhenModalShows(
      [text](QWidget* entry) {
        QLineEdit* box = Box(entry, 1029);
        // Selects the old value first so the typed text replaces it instead of being appended.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::mouseClick(Button(entry, 1), Qt::LeftButton);
      },
      window);
  QTest::mouseClick(Button(window, buttonId), Qt::LeftButton);
}

// Presses OK in each of the next `left` prompts, each opened by the OK before.
void ConfirmNextPrompts(QWidget* window, int left) {
  // Ends the chain: with no prompts left, no handler is registered.
  if (left == 0) return;
  WhenModalShows(
      [window, left](QWidget* prompt) {
        // Registered before pressing OK because that OK opens the next prompt modally and the
        // click blocks until it closes; with left = 2, the first handler arms one for the second
        // prompt and presses OK, and the second handler arms nothing and presses OK.
        ConfirmNextPrompts(window, left - 1);
        QTest::mouseClick(Button(prompt, 1), Qt::LeftButton);
      },
      window);
}

// Presses `buttonId`, then OK in each prompt that follows (`prompts` of them).
void ConfirmPrompts(QWidget* window, int buttonId, int prompts) {
  // The handlers are armed before the click for the same reason as in EnterValue: the first prompt
  // opens inside the click.
  ConfirmNextPrompts(window, prompts);
  QTest::mouseClick(Button(window, buttonId), Qt::LeftButton);
}

// Expected frames are turned into the same hex text that SimProcess reports, so they can be
// compared as strings.
QString Frame(const protocol::RtuFrame& frame) { return HexText(frame); }

}  // namespace

class SensorWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyChangeReachesTheSensorAndShows();
  void keyboardReachesAndPressesAButtonAcrossRefreshes();
  void noKeyWritesBeforeTheFocusIsMovedToAButton();
};

void SensorWindowsTest::noKeyWritesBeforeTheFocusIsMovedToAButton() {
  // Return, Enter and Space in a freshly opened window, the focus where the
  // window put it: nothing is queued, sent or opened.
  SimProcess sim;
  // A failed start fails the test with the simulator's own error text.
  QVERIFY2(sim.Start(PortLink(1), {"--address", "1", "--steady", "--unit", "1"}), qPrintable(sim.Error()));
  protocol::AppState state;
  CMainDlg window(state);
  window.show();
  MessageBoxAnswerer answers;
  QTest::mouseClick(Button(&window, 1002), Qt::LeftButton);
  QTest::mouseClick(Button(&window, 1026), Qt::LeftButton);
  // Both presses must bring the link to connected before any window is opened; otherwise the
  // windows would have nothing to write to.
  QTRY_VERIFY_WITH_TIMEOUT(state.link.sensorConnected, kTimeoutMs);
  // Counts received frames whose text holds "10" at characters 3 and 4, the field this test treats
  // as marking a write.
  auto writesReceived = [&] {
    int n = 0;
    for (const QString& f : sim.ReceivedFrames())
      if (f.mid(3, 2) == QStringLiteral("10")) ++n;
    return n;
  };

  // Button ids of the main window that open each sensor window, with a name used in the failure
  // messages.
  const std::pair<int, const char*> openers[] = {
      {1036, "configuration"}, {1037, "factory information"}, {1038, "signal"}};
  for (const auto& [opener, name] : openers) {
    // Set only as the last step of the handler; the scope guard and the checks after the click
    // both depend on it.
    bool done = false;
    int othersOpened = 0;
    // The init-capture gives the lambda its own copy of the structured binding's name.
    WhenModalShows([&, name = name](QWidget* sensorWindow) {
      // If a check returns early, done stays false and the guard queues reject, so the modal
      // window still closes and the click below returns; it is queued so it runs after the handler
      // has left.
      const auto closeOnFailure = qScopeGuard([&] {
        if (!done) QMetaObject::invokeMethod(sensorWindow, "reject", Qt::QueuedConnection);
      });
      // An entry window or prompt a key opened is counted and closed again.
      QTimer closer;
      closer.setInterval(20);
      // Polls the active modal widget every 20 ms. Message boxes are left to MessageBoxAnswerer,
      // so only other dialogs are counted as opened by a key.
      QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (other && other != sensorWindow && !qobject_cast<QMessageBox*>(other)) {
          ++othersOpened;
          other->reject();
        }
      });
      closer.start();
      QVERIFY2(QTest::qWaitForWindowActive(sensorWindow), name);
      // A default or auto-default button would be pressed by Return wherever the focus is, so none
      // may be either.
      for (QPushButton* button : sensorWindow->findChildren<QPushButton*>())
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
      QVERIFY2(!qobject_cast<QAbstractButton*>(QApplication::focusWidget()), name);
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QWidget* focused = QApplication::focusWidget();
        // With no focus widget, the key goes to the window itself.
        QTest::keyClick(focused ? focused : sensorWindow, key);
        // A nonzero pendingWriteReg would mean the key queued a write.
        QVERIFY2(state.link.pendingWriteReg == 0, name);
      }
      // Waits three refresh periods so that a refresh-driven focus change or a late write has time
      // to appear.
      QTest::qWait(3 * CSensorWindow::kRefreshPeriodMs);
      QVERIFY2(sensorWindow->isVisible(), name);
      QVERIFY2(state.link.pendingWriteReg == 0, name);
      // Escape rejects the window, which ends its modal loop and lets the click below return.
      QTest::keyClick(sensorWindow, Qt::Key_Escape);
      done = true;
    });
    QTest::mouseClick(Button(&window, opener), Qt::LeftButton);
    QVERIFY2(done, name);
    QCOMPARE(othersOpened, 0);
    QTRY_VERIFY(window.isVisible());
  }
  // Checked on the simulator's side too: across all three windows, not one write frame reached it.
  QCOMPARE(writesReceived(), 0);
  QVERIFY2(!answers.texts.contains(QStringLiteral("操作成功")), qPrintable(answers.texts.join('|')));
}

void SensorWindowsTest::keyboardReachesAndPressesAButtonAcrossRefreshes() {
  // The windows are built directly on a fresh AppState, with no main window and no sensor, to test
  // the keyboard alone.
  const std::pair<const char*, std::function<CSensorWindow*(protocol::AppState&)>> windows[] = {
      {"configuration", [](protocol::AppState& s) { return new CSensorConfigDlg(s); }},
      {"signal", [](protocol::AppState& s) { return new CSensorSignalDlg(s); }},
      {"factory information", [](protocol::AppState& s) { return new CFactoryInfoDlg(s); }}};
  i18n::Translators translators;
  // Translators apply to the whole application, so Chinese is restored even when a check fails
  // part way through.
  const auto backToChinese = qScopeGuard([&] { translators.Apply(*qApp, i18n::Language::Chinese); });
  for (i18n::Language language : {i18n::Language::Chinese, i18n::Language::English}) {
    translators.Apply(*qApp, language);
    for (const auto& [windowName, make] : windows) {
      const QByteArray where =
          QByteArray(windowName) + (language == i18n::Language::English ? " (English)" : " (Chinese)");
      // Points into `where`, which lives for the whole loop body.
      const char* name = where.constData();
      protocol::AppState state;
      std::unique_ptr<CSensorWindow> window(make(state));
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window.get()));
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window.get()));
      // Every window fits a 1366x768 screen above a 40-pixel task bar.
      QVERIFY2(window->frameGeometry().width() <= 1366 && window->frameGeometry().height() <= 728, name);

      // Freshly opened, the first Tab moves the focus; Tab passes every control
      // once and reaches every button, which then shows its focus frame.
      window->RefreshTimer().stop();
      // Focus as the window placed it, before any Tab.
      QWidget* home = QApplication::focusWidget();
      // The callback runs at each stop and checks that an image button shows its focus cue while
      // it holds the focus.
      const QList<QWidget*> stops = TabStops(window.get(), [name](QWidget* at) {
        if (auto* button = qobject_cast<CImageButton*>(at))
          QVERIFY2(button->ShowsFocusCue(), qPrintable(QString::fromUtf8(name) + u' ' + button->objectName()));
      });
      // The first stop differing from the initial focus shows that the first Tab moved the focus.
      QVERIFY2(!stops.isEmpty() && stops.first() != home, name);
      for (QWidget* stop : stops)
        QVERIFY2(stops.count(stop) == 1, qPrintable(QString::fromUtf8(name) + u' ' + stop->objectName()));
      for (QAbstractButton* button : KeyboardButtons(window.get()))
        QVERIFY2(stops.contains(button), qPrintable(QString::fromUtf8(name) + u' ' + button->objectName()));
      // Stopped during the walk so a refresh could not move the focus in the middle; started again
      // for the refresh checks.
      window->RefreshTimer().start();

      // A caret in a value box still goes to the title label at the next refresh.
      auto* box = window->findChild<QLineEdit*>();
      QVERIFY2(box, name);
      // MouseFocusReason gives the box the focus as a click would.
      box->setFocus(Qt::MouseFocusReason);
      QSignalSpy first(&window->RefreshTimer(), &QTimer::timeout);
      QTRY_VERIFY_WITH_TIMEOUT(first.count() >= 1, 10 * CSensorWindow::kRefreshPeriodMs);
      // After one refresh, the focus has moved from the box to a label.
      QVERIFY2(qobject_cast<QLabel*>(QApplication::focusWidget()), name);

      // Tab walks to "返回" as an operator would.
      QWidget* back = ui::FindControl(window.get(), 58112);
      QVERIFY2(back, name);
      // At most 40 Tabs; if the back button is not reached by then, the check below fails.
      for (int i = 0; i < 40 && QApplication::focusWidget() != back; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget() == back, name);

      QSignalSpy refreshes(&window->RefreshTimer(), &QTimer::timeout);
      // Three refreshes must leave a button's focus alone, unlike a value box's.
      QTRY_VERIFY_WITH_TIMEOUT(refreshes.count() >= 3, 10 * CSensorWindow::kRefreshPeriodMs);
      QVERIFY2(QApplication::focusWidget() == back, name);

      // Space presses the focused button, which must close the window as rejected and mark the
      // child dialog as ended.
      QTest::keyClick(back, Qt::Key_Space);
      QTRY_VERIFY2(!window->isVisible(), name);
      QCOMPARE(window->result(), int(QDialog::Rejected));
      QCOMPARE(state.childDialogState, protocol::kChildDialogEnded);
    }
  }
}

void SensorWindowsTest::everyChangeReachesTheSensorAndShows() {
  const QDateTime started = QDateTime::currentDateTime();
  SimProcess sim;
  // `--filter 20` gives the configuration window a known first value to wait for.
  QVERIFY2(sim.Start(PortLink(1), {"--address", "1", "--steady", "--unit", "1", "--filter", "20"}),
           qPrintable(sim.Error()));
  protocol::AppState state;
  CMainDlg window(state);
  window.show();
  MessageBoxAnswerer answers;
  QTest::mouseClick(Button(&window, 1002), Qt::LeftButton);
  QTest::mouseClick(Button(&window, 1026), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(state.link.sensorConnected, kTimeoutMs);

  // Waits until the sensor received `frame`, echoed it, and the tool said so.
  auto roundTrip = [&](const protocol::RtuFrame& frame) {
    // Waits for three things in order: the sensor received the request, it sent the echo built
    // from bytes 0, 3 and 5 of the request, and the success message appeared exactly once.
    const QString expected = Frame(frame);
    QTRY_VERIFY_WITH_TIMEOUT(sim.ReceivedFrames().contains(expected), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(sim.SentFrames().contains(Frame(protocol::BuildWriteEcho(
                                 frame[0], frame[3], frame[5]))),
                             kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.count(QStringLiteral("操作成功")), 1, kTimeoutMs);
    // Cleared so the next round trip counts its own message from zero.
    answers.texts.clear();
    QVERIFY(state.link.pendingWriteReg == 0);
  };
  auto writesReceived = [&] {
    int n = 0;
    for (const QString& f : sim.ReceivedFrames())
      if (f.mid(3, 2) == QStringLiteral("10")) ++n;
    return n;
  };

  // ---- configuration window ----
  bool configDone = false;
  // Filled inside the handler and read by nothing after it; captured by reference.
  QString zeroBefore, zeroAfter, airAfter;
  WhenModalShows([&](QWidget* config) {
    // A failed check must not leave the window open and the test waiting.
    const auto closeOnFailure = qScopeGuard([&] {
      if (!configDone) QMetaObject::invokeMethod(config, "reject", Qt::QueuedConnection);
    });
    // The window has read the filter the simulator started with.
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1030)->text(), QStringLiteral("20"), kTimeoutMs);

    EnterValue(config, 1027, QStringLiteral("10"));
    roundTrip(protocol::WriteFilter(1, 10));
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1030)->text(), QStringLiteral("10"), kTimeoutMs);

    EnterValue(config, 1028, QStringLiteral("95.5"));
    roundTrip(protocol::WritePressure(1, 95.5f));
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1031)->text(), QStringLiteral("95.5"), kTimeoutMs);

    // The unit button toggles between units; from mg/L, it writes unit 0 and the box then shows %.
    QCOMPARE(Box(config, 1029)->text(), QStringLiteral("mg/L"));
    QTest::mouseClick(Button(config, 1026), Qt::LeftButton);
    roundTrip(protocol::WriteUnit(1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1029)->text(), QStringLiteral("%"), kTimeoutMs);

    // Kept so the factory restore can be shown to bring the zero point back to this value.
    zeroBefore = Box(config, 1032)->text();
    // Zero and air calibration each ask for two confirmations, and the restore asks for one.
    ConfirmPrompts(config, 1044, 2);
    roundTrip(protocol::StartZeroCal(1));
    QTRY_VERIFY_WITH_TIMEOUT(Box(config, 1032)->text() != zeroBefore, kTimeoutMs);
    zeroAfter = Box(config, 1032)->text();

    const QString airBefore = Box(config, 1033)->text();
    ConfirmPrompts(config, 1047, 2);
    roundTrip(protocol::StartAirCal(1));
    QTRY_VERIFY_WITH_TIMEOUT(Box(config, 1033)->text() != airBefore, kTimeoutMs);
    airAfter = Box(config, 1033)->text();

    ConfirmPrompts(config, 1048, 1);
    roundTrip(protocol::RestoreFactoryCal(1));
    // The restore brings back both the zero and the air value seen before the two calibrations.
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1032)->text(), zeroBefore, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1033)->text(), airBefore, kTimeoutMs);

    EnterValue(config, 1043, QStringLiteral("60"));
    roundTrip(protocol::WriteZeroCalValue(1, 60.0f));
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1032)->text(), QStringLiteral("60"), kTimeoutMs);

    EnterValue(config, 1045, QStringLiteral("28.125"));
    roundTrip(protocol::WriteAirCalValue(1, 28.125f));
    QTRY_COMPARE_WITH_TIMEOUT(Box(config, 1033)->text(), QStringLiteral("28.125"), kTimeoutMs);

    // A refused entry sends nothing.
    const int writes = writesReceived();
    // 100 is refused: OK leaves the entry open, button 2 closes it, and a message box gives the
    // allowed range.
    WhenModalShows([](QWidget* entry) {
      QLineEdit* box = Box(entry, 1029);
      box->selectAll();
      QTest::keyClicks(box, QStringLiteral("100"));
      QTest::mouseClick(Button(entry, 1), Qt::LeftButton);  // refused: the entry stays open
      QTRY_VERIFY(entry->isVisible());
      QTest::mouseClick(Button(entry, 2), Qt::LeftButton);
    }, config);
    QTest::mouseClick(Button(config, 1027), Qt::LeftButton);
    QTRY_COMPARE(answers.texts, QStringList{QStringLiteral("只能输入1到99之间的数值。")});
    answers.texts.clear();
    // Gives a write that was wrongly queued two seconds to reach the sensor before the count is
    // compared.
    QTest::qWait(2000);
    QCOMPARE(writesReceived(), writes);

    // The address change drops the connection once the sensor confirmed it.
    EnterValue(config, 1042, QStringLiteral("7"));
    // sensorConnected is already false when the entry window has closed.
    QVERIFY(!state.link.sensorConnected);
    roundTrip(protocol::WriteDeviceAddress(1, 7));
    QTest::keyClick(config, Qt::Key_Escape);
    configDone = true;
  });
  // The click returns only once the configuration window has closed.
  QTest::mouseClick(Button(&window, 1036), Qt::LeftButton);
  QVERIFY(configDone);
  QTRY_VERIFY(window.isVisible());
  // Back in the main window the return check rests; the write timer goes on.
  QVERIFY(!window.findChild<QTimer*>(QStringLiteral("returnTimer"))->isActive());
  QVERIFY(window.findChild<QTimer*>(QStringLiteral("writeTimer"))->isActive());
  QCOMPARE(state.childDialogState, 0);
  // Both status boxes show the disconnected texts after the address change.
  QCOMPARE(Box(&window, 1018)->text(), QStringLiteral("未连接"));
  QCOMPARE(Box(&window, 1031)->text(), QStringLiteral("无连接"));
  QVERIFY(!state.link.sensorConnected);

  // A new search finds the sensor at its new address.
  QTest::mouseClick(Button(&window, 1026), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(Box(&window, 1031)->text(), QStringLiteral("通信中"), kTimeoutMs);
  // The search found the sensor at 7, the address written above.
  QCOMPARE(state.link.currentAddress, 7);
  QCOMPARE(Box(&window, 1044)->text(), QStringLiteral("7"));

  // ---- factory information window ----
  bool factoryDone = false;
  // Every factory write now goes to address 7.
  WhenModalShows([&](QWidget* factory) {
    // A failed check must not leave the window open and the test waiting.
    const auto closeOnFailure = qScopeGuard([&] {
      if (!factoryDone) QMetaObject::invokeMethod(factory, "reject", Qt::QueuedConnection);
    });
    EnterValue(factory, 1026, QStringLiteral("12345678"));
    roundTrip(protocol::WriteSerialNumber(7, 12345678u));
    QTRY_COMPARE_WITH_TIMEOUT(Box(factory, 1030)->text(), QStringLiteral("12345678"), kTimeoutMs);

    EnterValue(factory, 1027, QStringLiteral("61.5"));
    roundTrip(protocol::WriteFactoryZeroCal(7, 61.5f));
    QTRY_COMPARE_WITH_TIMEOUT(Box(factory, 1031)->text(), QStringLiteral("61.5"), kTimeoutMs);

    EnterValue(factory, 1028, QStringLiteral("28.25"));
    roundTrip(protocol::WriteFactoryAirCal(7, 28.25f));
    QTRY_COMPARE_WITH_TIMEOUT(Box(factory, 1032)->text(), QStringLiteral("28.25"), kTimeoutMs);
    // Button 58112 is the back button, which closes this window.
    QTest::mouseClick(Button(factory, 58112), Qt::LeftButton);
    factoryDone = true;
  });
  QTest::mouseClick(Button(&window, 1037), Qt::LeftButton);
  QVERIFY(factoryDone);
  QTRY_VERIFY(window.isVisible());

  // ---- signal window: read-only, shows the sensor's optics ----
  bool signalDone = false;
  WhenModalShows([&](QWidget* signal) {
    // A failed check must not leave the window open and the test waiting.
    const auto closeOnFailure = qScopeGuard([&] {
      if (!signalDone) QMetaObject::invokeMethod(signal, "reject", Qt::QueuedConnection);
    });
    QVERIFY(!Box(signal, 1029)->text().isEmpty());
    // A nonzero value here shows the window read the sensor's optics.
    QVERIFY(Box(signal, 1032)->text().toUInt() > 0);
    QTest::keyClick(signal, Qt::Key_Escape);
    signalDone = true;
  });
  // Counted before the window opens, so that any write made while it was open would show.
  const int writes = writesReceived();
  QTest::mouseClick(Button(&window, 1038), Qt::LeftButton);
  QVERIFY(signalDone);
  QTRY_VERIFY(window.isVisible());
  QCOMPARE(writesReceived(), writes);
  // A read-only window raises no message box.
  QVERIFY(answers.texts.isEmpty());

  // ---- the records: every write confirmed, every calibration with its operator ----
  auto* records = window.findChild<RecordsHub*>();
  // The store writes in the background; this waits until everything queued so far is on disk.
  QVERIFY(records && records->Store());
  QVERIFY(records->Store()->WaitUntilWritten(30000));
  records::DatabaseTarget target;
  QString error;
  // An empty URL resolves to the default database target.
  QVERIFY2(records::ParseDatabaseUrl(QString(), &target, &error), qPrintable(error));
  // The database must be under XDG_DATA_HOME, set in main to this run's temporary folder.
  QVERIFY2(target.file.startsWith(qEnvironmentVariable("XDG_DATA_HOME")), qPrintable(target.file));
  records::RecordDatabase db;
  QVERIFY2(db.Open(target, &error), qPrintable(error));
  records::RecordFilter since;
  // Only records made since this test started are counted.
  since.since = started;
  const QList<records::WriteRecord> written = db.Writes(since, &error);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  // The writes in the order the test made them; commands 1, 2 and 3 are the zero calibration, the
  // air calibration and the factory restore.
  const struct {
    int address;
    int reg;
    const char* value;
  } expectedWrites[] = {
      {1, protocol::Filter, "10"},         {1, protocol::Pressure, "95.5"},       {1, protocol::Unit, "0"},
      {1, protocol::Command, "1"},         {1, protocol::Command, "2"},           {1, protocol::Command, "3"},
      {1, protocol::ZeroCalValue, "60"},   {1, protocol::AirCalValue, "28.125"},  {1, protocol::DeviceAddress, "7"},
      {7, protocol::SerialNumber, "12345678"}, {7, protocol::FactoryZeroCal, "61.5"},
      {7, protocol::FactoryAirCal, "28.25"},
  };
  QCOMPARE(written.size(), int(std::size(expectedWrites)));
  for (int i = 0; i < written.size(); ++i) {
    const records::WriteRecord& w = written[i];
    const QString where = QStringLiteral("write %1 (register %2)").arg(i).arg(w.reg);
    QCOMPARE(w.address, expectedWrites[i].address);
    QCOMPARE(w.reg, expectedWrites[i].reg);
    QCOMPARE(w.value, QString::fromLatin1(expectedWrites[i].value));
    QVERIFY2(w.outcome == records::WriteRecord::Confirmed, qPrintable(where + QStringLiteral(": ") + w.reason));
    // A confirmed write has a valid finish time no earlier than its queue time.
    QVERIFY2(w.finished.isValid() && w.finished >= w.queued, qPrintable(where));
  }
  // A calibration is written once a reading after it shows its effect.
  auto calibrations = [&] {
    // Calibrations are recorded only after a later reading, so each try flushes the store first.
    records->Store()->WaitUntilWritten(5000);
    return db.Calibrations(since, &error);
  };
  // Retried until all three calibrations are recorded.
  QTRY_COMPARE_WITH_TIMEOUT(calibrations().size(), 3, kTimeoutMs);
  const QList<records::CalibrationRecord> calibrated = calibrations();
  // The same order as commands 1, 2 and 3 above.
  const char* const kinds[] = {"zero", "air", "factory"};
  for (int i = 0; i < 3; ++i) {
    const records::CalibrationRecord& c = calibrated[i];
    QCOMPARE(c.kind, QString::fromLatin1(kinds[i]));
    QCOMPARE(c.address, 1);
    QCOMPARE(c.operatorName, records::Recorder::CurrentOperator());
    QVERIFY2(!c.stabilityText.isEmpty(), kinds[i]);
    // The "before" values were known for every calibration.
    QVERIFY2(!std::isnan(c.before.zeroCal) && !std::isnan(c.before.airCal), kinds[i]);
  }
  // The next command came before the sensor settled: no "after". The zero
  // point written right after the factory restore is not taken as that
  // restore's "after" either: it is unknown unless a settled reading came
  // before that write.
  QVERIFY(std::isnan(calibrated[0].after.zeroCal));
  // Passes if the restore's "after" is unknown, or is not the 60 written right after it.
  QVERIFY2(std::isnan(calibrated[2].after.zeroCal) || qAbs(calibrated[2].after.zeroCal - 60.0) > 1e-3,
           qPrintable(QString::number(calibrated[2].after.zeroCal)));
  QVERIFY(db.Readings(since, &error).size() >= 3);
}

int main(int argc, char* argv[]) {
  // Static so the folder outlives the test run; QTemporaryDir deletes it when destroyed.
  static QTemporaryDir runtimeDir;
  qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
  // The main window keeps records and reads their settings: in folders of
  // this run, never the user's.
  static QTemporaryDir userDir;
  // Set before QApplication is created, so anything that reads these at start-up already sees this
  // run's folders.
  qputenv("XDG_DATA_HOME", (userDir.path() + QStringLiteral("/data")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (userDir.path() + QStringLiteral("/config")).toLocal8Bit());
  QApplication app(argc, argv);
  // The windows get the same dialog look the application applies.
  CSensorToolApp::ApplyDialogLook(app);
  SensorWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "sensor_windows_test.moc"
