/*
 * Tests the sensor calibration window, which is built over a shared AppState. Each test stores a
 * polled reply with PutReply, constructs CSensorConfigDlg over that state, and checks what the
 * window shows and what it queues. Boxes and buttons are found by numeric control id through Box
 * and Button, and presses go through ClickControl. A click that opens a modal blocks until the
 * modal closes, so the ModalScript that answers it is started before the click. Refreshing is
 * observed through RefreshTimer, and writes are checked as frames in state.link.pendingWrite, with
 * their start register in pendingWriteReg.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

#include "dialogs/calibration_prompts.h"
#include "dialogs/sensor_config_dialog.h"
#include "dialogs/value_entry_dialogs.h"
#include "modal_script.h"
#include "test_support.h"

using protocol::RegisterBlock;

namespace {

// Differs from the 200 held in the DeviceAddress register of TypicalBlock, so the first byte of a
// queued frame shows which of the two addresses a write used.
constexpr std::uint8_t kPolled = 5;  // the address the tool polls

// Values carry more digits than the boxes show, so the cutting rules are visible: -1.237 is shown
// as -1.23 and 12.349 as 12.34.
RegisterBlock TypicalBlock() {
  RegisterBlock block;
  block.SetFloat(protocol::DoValue, 8.5f);
  block.SetFloat(protocol::Temperature, -1.237f);
  block.SetFloat(protocol::PhaseDiff, 45.678f);
  block.regs[protocol::DeviceType] = 2;
  block.regs[protocol::Unit] = 0;
  block.regs[protocol::Filter] = 10;
  block.SetFloat(protocol::Pressure, 0.29f);
  block.SetFloat(protocol::ZeroCalValue, 12.349f);
  block.SetFloat(protocol::AirCalValue, 123.4567f);
  block.regs[protocol::DeviceAddress] = 200;
  return block;
}

// Marks the link connected at kPolled and stores the block as the reply from that address; a
// dialog built over the state decodes that reply at once.
protocol::AppState StateWith(const RegisterBlock& block) {
  protocol::AppState state;
  state.link.currentAddress = kPolled;
  state.link.sensorConnected = true;
  PutReply(state, block, kPolled);
  return state;
}

// A missing box yields a text naming its id, so the comparison fails with a readable value instead
// of dereferencing null.
QString BoxText(CSensorConfigDlg& dialog, int id) {
  QLineEdit* box = dialog.Box(id);
  return box ? box->text() : QStringLiteral("<no box %1>").arg(id);
}

// Waits for `ticks` more ticks of the window's refresh timer.
bool WaitForRefreshes(CSensorWindow& window, int ticks) {
  // The spy counts only timeouts after this call; allowing 3 s per tick leaves ample room over the
  // 900 ms interval.
  QSignalSpy spy(&window.RefreshTimer(), &QTimer::timeout);
  return WaitUntil([&] { return spy.count() >= ticks; }, 3000 * ticks);
}

}  // namespace

// Floats are cut, not rounded, to the digits each box keeps; unit 0 shows a percent sign.
TEST(SensorConfig, FirstDisplayShowsTheDecodedReplyWithTheDisplayRules) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  // Before any timer tick: the construction already decoded the reply.
  EXPECT_EQ(BoxText(dialog, 1029), "%");
  EXPECT_EQ(BoxText(dialog, 1030), "10");
  EXPECT_EQ(BoxText(dialog, 1031), "0.29") << "0.29 is held as 0.2899999917: the sent digits are cut, not the binary value";
  // 12.349 with two decimals kept gives 12.34, not 12.35.
  EXPECT_EQ(BoxText(dialog, 1032), "12.34");
  // This field keeps three decimals: 123.4567 gives 123.456.
  EXPECT_EQ(BoxText(dialog, 1033), "123.456");
  EXPECT_EQ(BoxText(dialog, 1034), "45.67");
  EXPECT_EQ(BoxText(dialog, 1035), "-1.23");
  EXPECT_EQ(BoxText(dialog, 1036), "200");
  // Box 1037 is left empty at construction.
  EXPECT_EQ(BoxText(dialog, 1037), "");

  // A second block covers the edge cases: unit 1, a NaN, an infinity and the largest 16-bit filter
  // value.
  RegisterBlock other = TypicalBlock();
  other.regs[protocol::Unit] = 1;
  other.SetFloat(protocol::AirCalValue, 1234.5678f);
  other.SetU32(protocol::ZeroCalValue, 0xFFFFFFFFu);  // a NaN
  other.SetFloat(protocol::Pressure, std::numeric_limits<float>::infinity());
  // Shown as 65535, so the register is read unsigned.
  other.regs[protocol::Filter] = 65535;
  protocol::AppState second = StateWith(other);
  CSensorConfigDlg again(second);
  EXPECT_EQ(BoxText(again, 1029), "mg/L");
  // A value above 1000 in this field is shown as 1234.57.
  EXPECT_EQ(BoxText(again, 1033), "1234.57");
  EXPECT_EQ(BoxText(again, 1032), "—") << "a NaN is no reading";
  EXPECT_EQ(BoxText(again, 1031), "—") << "nor is an infinity";
  EXPECT_EQ(BoxText(again, 1030), "65535");
  // Unit 2 also shows mg/L. A new dialog is built because only construction or a timer tick
  // decodes the stored reply.
  other.regs[protocol::Unit] = 2;
  PutReply(second, other, kPolled);
  CSensorConfigDlg third(second);
  EXPECT_EQ(BoxText(third, 1029), "mg/L");
}

TEST(SensorConfig, RefreshesEvery900MsAndFreezesWhileTheCrcIsBad) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  dialog.show();
  // The timer runs as soon as the window is shown.
  EXPECT_TRUE(dialog.RefreshTimer().isActive());
  EXPECT_EQ(dialog.RefreshTimer().interval(), 900);

  RegisterBlock next = TypicalBlock();
  next.regs[protocol::Filter] = 33;
  next.SetFloat(protocol::Temperature, 25.256f);
  next.regs[protocol::Unit] = 1;
  // Storing a new reply changes nothing until the next tick decodes it.
  PutReply(state, next, kPolled);
  EXPECT_EQ(BoxText(dialog, 1030), "10") << "nothing changes between ticks";
  EXPECT_TRUE(WaitUntil([&] { return BoxText(dialog, 1030) == "33"; }));
  // 25.256 is cut to 25.25.
  EXPECT_EQ(BoxText(dialog, 1035), "25.25");
  EXPECT_EQ(BoxText(dialog, 1029), "mg/L");

  // A bad CRC freezes every box, however many ticks pass.
  next.regs[protocol::Filter] = 44;
  next.SetFloat(protocol::Temperature, 30.0f);
  next.regs[protocol::DeviceAddress] = 7;
  PutReply(state, next, kPolled);
  // Waiting for two full ticks with the flag set shows that the freeze lasts past one skipped
  // tick.
  state.link.crcError = true;
  ASSERT_TRUE(WaitForRefreshes(dialog, 2));
  EXPECT_EQ(BoxText(dialog, 1030), "33");
  EXPECT_EQ(BoxText(dialog, 1035), "25.25");
  EXPECT_EQ(BoxText(dialog, 1036), "200");

  // Clearing the flag lets the next tick decode the reply stored during the freeze.
  state.link.crcError = false;
  EXPECT_TRUE(WaitUntil([&] { return BoxText(dialog, 1030) == "44"; }));
  // A whole value is shown without trailing zeros: 30.0 gives 30.
  EXPECT_EQ(BoxText(dialog, 1035), "30");
  EXPECT_EQ(BoxText(dialog, 1036), "7");
  EXPECT_EQ(BoxText(dialog, 1037), "") << "the status box is never written";
}

// A refresh tick takes the focus away from a box and gives it to the title label.
TEST(SensorConfig, RefreshParksTheFocusOnTheTitle) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  dialog.show();
  dialog.activateWindow();
  // The window must be active, because focusWidget reports only the focus of the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* title = dialog.findChild<QLabel*>(QStringLiteral("titleLabel"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString::fromUtf8("传感器标定"));
  dialog.Box(1030)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), dialog.Box(1030));
  EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == title; }));
}

TEST(SensorConfig, ControlsFontsAndColours) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  dialog.show();
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);

  struct ButtonCase {
    int id;
    const char* text;
  };
  // Every listed button must exist. Only the refresh button 1025 is hidden, which the visibility
  // check below depends on.
  for (const ButtonCase& b : {ButtonCase{1026, "更改"}, {1027, "配置"}, {1028, "配置"},
                              {1042, "配置"}, {1043, "更改"}, {1045, "更改"}, {1044, "零点标定"},
                              {1047, "空气标定"}, {1048, "恢复出厂标定"}, {58112, "返回"},
                              {1025, "刷新"}}) {
    CImageButton* button = dialog.Button(b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.id;
    EXPECT_EQ(button->isVisible(), b.id != 1025) << b.id;
    ExpectPromptColours(button);
  }

  const QColor back(65, 206, 241);
  for (int id : {1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036}) {
    QLineEdit* box = dialog.Box(id);
    ASSERT_NE(box, nullptr) << id;
    EXPECT_TRUE(box->isReadOnly()) << id;
    EXPECT_EQ(box->font(), dialog.BoxFont()) << id;
    EXPECT_EQ(box->palette().color(QPalette::Base), back) << id;
    // The phase box 1034 and the temperature box 1035 use a warmer text colour than the other
    // value boxes.
    const QColor text = (id == 1034 || id == 1035) ? QColor(177, 87, 27) : QColor(87, 67, 75);
    EXPECT_EQ(box->palette().color(QPalette::Text), text) << id;
  }
  // The value font: a 55-pixel cell, far above the window's own font.
  EXPECT_GE(QFontMetrics(dialog.BoxFont()).height(), 50);
  EXPECT_LE(QFontMetrics(dialog.BoxFont()).height(), 60);
  // Box 1037 does not use the value font.
  EXPECT_NE(dialog.Box(1037)->font(), dialog.BoxFont());
  EXPECT_TRUE(dialog.Box(1037)->isReadOnly());
  // Never written, so not shown as an empty, unlabelled box.
  EXPECT_TRUE(dialog.Box(1037)->isHidden());

  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // Only direct children are checked; widgets inside the boxes have no names of their own.
    if (w->parentWidget() != &dialog) continue;  // the boxes' own inner widgets
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
}

// The unit button writes 1 when the unit register is 0 and 0 otherwise, to the address shown in
// box 1036.
TEST(SensorConfig, UnitButtonTogglesAndAddressesTheShownDeviceAddress) {
  struct Case {
    std::uint16_t unit;
    std::uint8_t written;
  };
  // 0x0100 is 256, not 0, so it counts as a non-percent unit and is toggled to 0 like 1 and 2.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{0x0100, 0}}) {
    RegisterBlock block = TypicalBlock();
    block.regs[protocol::Unit] = c.unit;
    protocol::AppState state = StateWith(block);
    CSensorConfigDlg dialog(state);
    dialog.show();
    ASSERT_TRUE(ClickControl(&dialog, 1026));
    // Register 32 shows 200: the write goes to 200, not to the polled 5.
    const protocol::RtuFrame expected =
        Sealed({200, 0x10, 0x00, 18, 0x00, 0x01, 0x02, 0x00, c.written});
    EXPECT_EQ(state.link.pendingWrite, expected) << c.unit;
    EXPECT_EQ(state.link.pendingWriteReg, 18);
    // A second press before the next reply queues the very same bytes.
    ASSERT_TRUE(ClickControl(&dialog, 1026));
    EXPECT_EQ(state.link.pendingWrite, expected) << c.unit;
    EXPECT_TRUE(dialog.isVisible()) << "the window stays open";
  }
}

// While frozen, box 1036 still shows 200 although the stored reply says 77, and the unit write
// follows the box.
TEST(SensorConfig, UnitButtonUsesTheAddressTheBoxShowsWhileFrozen) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  dialog.show();
  RegisterBlock changed = TypicalBlock();
  changed.regs[protocol::DeviceAddress] = 77;
  PutReply(state, changed, kPolled);
  state.link.crcError = true;
  ASSERT_TRUE(WaitForRefreshes(dialog, 1));
  ASSERT_EQ(BoxText(dialog, 1036), "200");
  ASSERT_TRUE(ClickControl(&dialog, 1026));
  EXPECT_EQ(state.link.pendingWrite.at(0), 200);
}

TEST(SensorConfig, ChangeButtonsOpenTheRightEntryWithTheRightKind) {
  struct Case {
    int button;
    bool integer;
    int kind;
    const char* typed;
    protocol::RtuFrame frame;
    std::uint8_t reg;
  };
  const Case cases[] = {
      {1027, true, 0, "10", Sealed({kPolled, 0x10, 0, 19, 0, 1, 2, 0, 10}), 19},
      {1042, true, 2, "7", Sealed({kPolled, 0x10, 0, 32, 0, 1, 2, 0, 7}), 32},
      {1028, false, 1, "100", Sealed({kPolled, 0x10, 0, 20, 0, 2, 4, 0x00, 0x00, 0x42, 0xC8}), 20},
      {1043, false, 2, "10", Sealed({kPolled, 0x10, 0, 22, 0, 2, 4, 0x00, 0x00, 0x41, 0x20}), 22},
      {1045, false, 3, "10", Sealed({kPolled, 0x10, 0, 24, 0, 2, 4, 0x00, 0x00, 0x41, 0x20}), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    protocol::AppState state = StateWith(TypicalBlock());
    // Seeded with -1, so a kind the window never set cannot pass for kind 0.
    state.entryKind = -1;
    CSensorConfigDlg dialog(state);
    dialog.show();
    QString opened;
    // Stays -2 if the script never ran.
    int kindSeen = -2;
    QString boxOnOpen;
    ModalScript script;
    // Answers whichever dialog opens over the window: it records its class and the kind, types
    // into its box 1029, and presses control 1 to accept.
    script.On<QDialog>([&](QWidget* w) {
      opened = QString::fromLatin1(w->metaObject()->className());
      kindSeen = state.entryKind;
      auto* box = ui::Control<QLineEdit>(w, 1029);
      if (!box) return;
      boxOnOpen = box->text();
      box->setText(QString::fromLatin1(c.typed));
      ClickControl(w, 1);
    }, &dialog);
    script.Start();
    ASSERT_TRUE(ClickControl(&dialog, c.button));
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(opened, c.integer ? "CIntInputDlg" : "CValueInputDlg");
    EXPECT_EQ(kindSeen, c.kind);
    EXPECT_EQ(boxOnOpen, "0") << "the entry opens showing 0, not the current value";
    EXPECT_EQ(state.link.pendingWrite, c.frame);
    EXPECT_EQ(state.link.pendingWriteReg, c.reg);
    EXPECT_TRUE(dialog.isVisible());
  }
}

TEST(SensorConfig, CalibrationButtonsRunTheirPromptsWhileTheWindowKeepsRefreshing) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  dialog.show();

  // Zero calibration; the temperature keeps updating under the prompt.
  bool refreshedUnderPrompt = false;
  {
    ModalScript script;
    // A new reply is stored while the prompt is open, and the test waits for the temperature box
    // to show it, so the timer must keep ticking under the modal.
    script.On<CZeroCalDlg>([&](QWidget* w) {
      RegisterBlock warmer = TypicalBlock();
      warmer.SetFloat(protocol::Temperature, 21.5f);
      PutReply(state, warmer, kPolled);
      refreshedUnderPrompt = WaitUntil([&] { return BoxText(dialog, 1035) == "21.5"; });
      ClickControl(w, 1);
    });
    // Zero calibration opens a waiting dialog after its prompt.
    script.On<CZeroCalWaitDlg>([](QWidget* w) { ClickControl(w, 1); });
    script.Start();
    ASSERT_TRUE(ClickControl(&dialog, 1044));
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_TRUE(refreshedUnderPrompt);
  // Register 0x22 (34) receives a command: 1 starts zero calibration, 2 air calibration and 3 a
  // factory reset.
  EXPECT_EQ(state.link.pendingWrite, Sealed({kPolled, 0x10, 0, 0x22, 0, 1, 2, 0, 1}));
  EXPECT_EQ(state.link.pendingWriteReg, 34);

  {
    ModalScript script;
    script.On<CAirCalDlg>([](QWidget* w) { ClickControl(w, 1); });
    script.On<CAirCalWaitDlg>([](QWidget* w) { ClickControl(w, 1); });
    script.Start();
    ASSERT_TRUE(ClickControl(&dialog, 1047));
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(state.link.pendingWrite, Sealed({kPolled, 0x10, 0, 0x22, 0, 1, 2, 0, 2}));

  {
    ModalScript script;
    // A factory reset has a single prompt and no waiting dialog.
    script.On<CFactoryResetDlg>([](QWidget* w) { ClickControl(w, 1); });
    script.Start();
    ASSERT_TRUE(ClickControl(&dialog, 1048));
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(state.link.pendingWrite, Sealed({kPolled, 0x10, 0, 0x22, 0, 1, 2, 0, 3}));

  // Cancelled sequences leave the last command as it was.
  {
    ModalScript script;
    // Control 2 cancels at the first prompt, so no waiting dialog opens and nothing is queued.
    script.On<CZeroCalDlg>([](QWidget* w) { ClickControl(w, 2); });
    script.Start();
    ASSERT_TRUE(ClickControl(&dialog, 1044));
    ModalScript second;
    second.On<CFactoryResetDlg>([](QWidget* w) { ClickControl(w, 2); });
    second.Start();
    ASSERT_TRUE(ClickControl(&dialog, 1048));
    EXPECT_TRUE(second.Finished());
  }
  // Still holds the factory reset frame from before the two cancelled sequences.
  EXPECT_EQ(state.link.pendingWrite, Sealed({kPolled, 0x10, 0, 0x22, 0, 1, 2, 0, 3}));
  EXPECT_TRUE(dialog.isVisible());
}

TEST(SensorConfig, ReturnAndEscapeEndTheWindowForTheMainWindow) {
  {
    protocol::AppState state = StateWith(TypicalBlock());
    CSensorConfigDlg dialog(state);
    ModalScript script;
    // The script presses Return while exec is running; the window then closes as rejected and
    // leaves 9 in childDialogState.
    script.On<CSensorConfigDlg>([](QWidget* w) { ClickControl(w, 58112); });
    script.Start();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(state.childDialogState, 9);
    // Closing stops the refresh timer.
    EXPECT_FALSE(dialog.RefreshTimer().isActive());
  }
  {
    protocol::AppState state = StateWith(TypicalBlock());
    CSensorConfigDlg dialog(state);
    ModalScript script;
    script.On<CSensorConfigDlg>([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    script.Start();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(state.childDialogState, 9);
  }
}

TEST(SensorConfig, WindowIsDraggedByItsBackground) {
  protocol::AppState state = StateWith(TypicalBlock());
  CSensorConfigDlg dialog(state);
  dialog.move(100, 100);
  dialog.show();
  const QPoint start = dialog.pos();
  // A point in the left margin, where no child widget would take the press.
  const QPoint local(5, dialog.height() / 2);  // left margin, no control there
  ASSERT_EQ(dialog.childAt(local), nullptr);
  const QPoint global = dialog.mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&dialog, &press);
  QMouseEvent move(QEvent::MouseMove, local + QPoint(40, 25), global + QPoint(40, 25),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, local + QPoint(40, 25), global + QPoint(40, 25),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &release);
  // The window moves by exactly the mouse's offset from the press point.
  EXPECT_EQ(dialog.pos(), start + QPoint(40, 25));
  // After the release, moving the mouse no longer moves the window.
  QMouseEvent after(QEvent::MouseMove, local + QPoint(90, 90), global + QPoint(90, 90),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &after);
  EXPECT_EQ(dialog.pos(), start + QPoint(40, 25));
}
