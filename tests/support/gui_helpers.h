#pragma once
// Helpers for driving real windows offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers every message box that comes up while it lives: records its text and
// presses its default (OK) button, so modal boxes never block a test.
class MessageBoxAnswerer : public QObject {
 public:
  MessageBoxAnswerer() {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  QStringList texts;

  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == m_last) return;
    m_last = box;
    texts << box->text();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (!ok && !box->buttons().isEmpty()) ok = box->buttons().first();
    if (ok) ok->click();
  }

 private:
  QTimer m_timer;
  QPointer<QMessageBox> m_last;
};

// Runs `action` once the next modal window (other than a message box the
// answerer handles) is up; the window is passed in.
inline void WhenModalShows(std::function<void(QWidget*)> action, QWidget* except = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, action, except] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == except || qobject_cast<QMessageBox*>(modal)) return;
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start();
}

// Presses Tab in the active window until the focus comes back to the first
// place it went (at most `limit` presses); returns where it stopped after each
// press. A control that holds on to Tab shows up more than once;
// `atEachStop` looks at each place as it is reached.
inline QList<QWidget*> TabStops(QWidget* window, const std::function<void(QWidget*)>& atEachStop = {},
                                int limit = 150) {
  QList<QWidget*> stops;
  for (int i = 0; i < limit; ++i) {
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from ? from : window, Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (!stops.isEmpty() && now == stops.first()) break;
    if (atEachStop) atEachStop(now);
    stops << now;
  }
  return stops;
}

// The buttons of `window` an operator can press from the keyboard: shown,
// enabled and taking the focus from Tab.
inline QList<QAbstractButton*> KeyboardButtons(QWidget* window) {
  QList<QAbstractButton*> buttons;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->window() == window && b->isVisibleTo(window) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
      buttons << b;
  return buttons;
}
