// What keeps the tool windows usable from the keyboard alone: every control
// is one Tab stop, and Esc closes a window that is not a dialog.
#pragma once

#include <QDateTimeEdit>

class QWidget;

// A date and time box that is a single Tab stop. A plain QDateTimeEdit moves
// from section to section on Tab (six stops for a date and a time) before it
// lets the focus go; here Tab leaves it, and the arrow keys still move between
// its sections and change them.
class DateTimeBox : public QDateTimeEdit {
 public:
  explicit DateTimeBox(const QDateTime& value, QWidget* parent = nullptr);

 protected:
  bool focusNextPrevChild(bool next) override;
};

namespace keyboard {

// Esc and the desktop's Close keys (Ctrl+W) close `window`, as they close a
// dialog. For tool windows that are plain widgets.
void CloseOnEscape(QWidget* window);

}  // namespace keyboard
