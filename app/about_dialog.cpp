#include "app/about_dialog.h"

#include <QLabel>
#include <algorithm>

#include "dialogs/dialog_support.h"
#include "sensortool_version.h"
#include "ui_about_dialog.h"

CAboutDlg::CAboutDlg(const QIcon& appIcon, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont dialogFont;
  dialogFont.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")});
  dialogFont.setPointSize(9);
  setFont(dialogFont);
  ui::ApplyDialogUnits(this, 235, 55);
  m_ui->iconLabel->setPixmap(appIcon.pixmap(QSize(32, 32)));
  AddBuildVersion();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::AddBuildVersion() {
  // The build's own version on a line of its own under the product's, which
  // stays as it is: what an operator reads out to a support call.
  m_buildLabel = new QLabel(tr("程序版本 %1").arg(QStringLiteral(SENSORTOOL_VERSION)), this);
  m_buildLabel->setObjectName(QStringLiteral("buildVersionLabel"));
  m_buildLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const QRect product = m_ui->versionLabel->geometry();
  const int gap = product.top() - m_ui->okButton->geometry().top();
  m_buildLabel->setGeometry(product.left(), product.bottom() + 1, product.width(), m_buildLabel->sizeHint().height());
  // The licence text below it, as tall as its lines need at its width; the
  // box grows to hold it with the margin it has at the top.
  QLabel* licence = m_ui->licenceLabel;
  const int top = std::max(licence->y(), m_buildLabel->geometry().bottom() + 1 + gap / 2);
  licence->setGeometry(licence->x(), top, licence->width(), licence->heightForWidth(licence->width()));
  setFixedSize(width(), std::max(height(), licence->geometry().bottom() + 1 + m_ui->okButton->y()));
}
