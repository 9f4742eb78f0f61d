#pragma once
#include <QDialog>
#include <QIcon>
#include <memory>

class QLabel;

namespace Ui {
class CAboutDlg;
}

// "关于 Velloran": the application icon, the version line, the build's
// version and OK.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(const QIcon& appIcon, QWidget* parent = nullptr);
  ~CAboutDlg() override;

 private:
  void AddBuildVersion();

  std::unique_ptr<Ui::CAboutDlg> m_ui;
  QLabel* m_buildLabel = nullptr;
};
