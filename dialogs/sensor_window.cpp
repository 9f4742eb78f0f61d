#include "dialogs/sensor_window.h"

#include "dialogs/dialog_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CSensorWindow::CSensorWindow(protocol::AppState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_state(state) {
  m_refreshTimer.setInterval(kRefreshPeriodMs);
  connect(&m_refreshTimer, &QTimer::timeout, this, [this] { Refresh(); });
  ui::MoveByBackground(this);
}

void CSensorWindow::StartRefreshTimer() { m_refreshTimer.start(); }

void CSensorWindow::ParkFocus(QLabel* label) {
  // A label takes no focus from the mouse or Tab, but it can hold it: keys then
  // go to the window (Esc leaves) and no box shows a caret. Only a caret in a
  // value box is moved: a button the operator reached with Tab keeps the focus,
  // and a screen reader hears no focus change at every refresh.
  QWidget* focused = focusWidget();
  if (focused != nullptr && focused != label && !qobject_cast<QLineEdit*>(focused)) return;
  if (focused != label) label->setFocus(Qt::OtherFocusReason);
}

void CSensorWindow::reject() {
  m_state.childDialogState = protocol::kChildDialogEnded;
  m_refreshTimer.stop();
  QDialog::reject();
}

void CSensorWindow::showEvent(QShowEvent* event) {
  // A dialog without a default button makes the first auto-default button of
  // its focus chain the default as it shows, and Return then presses it
  // wherever the focus is: here that is a button that writes to the sensor.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  // The window opens on its title, which writes nothing; the first Tab leaves it.
  if (auto* title = findChild<QLabel*>(QStringLiteral("titleLabel"))) title->setFocus(Qt::OtherFocusReason);
  QDialog::showEvent(event);
}

void CSensorWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter presses the button the operator moved the focus to, and nothing else.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && button->isVisible() && button->isEnabled()) button->click();
    return;
  }
  QDialog::keyPressEvent(event);
}
