/*
 * Makes a date and time box a single Tab stop by handing focus moves straight to QWidget, and lets
 * Esc and Close keys shut plain widget windows.
 */
#include "controls/keyboard_reach.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

DateTimeBox::DateTimeBox(const QDateTime& value, QWidget* parent) : QDateTimeEdit(value, parent) {}

bool DateTimeBox::focusNextPrevChild(bool next) {
  // Skip QDateTimeEdit's walk through its own sections.
  return QWidget::focusNextPrevChild(next);
}

namespace keyboard {

void CloseOnEscape(QWidget* window) {
  // Each shortcut is a child of the window, so it lives as long as the window does; the window
  // context fires it from any focused child.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
}

}  // namespace keyboard
