/*
 * Lists the machine's serial ports and lets the operator bind each port number from
 * kFirstPortNumber to kLastPortNumber to a listed adapter, a typed path or a network address.
 * ListSystemPorts gathers the ports with their by-id links and puts them in the order
 * OrderSystemPorts gives. The dialog shows them in a read-only table and builds one editable combo
 * box per number, whose item data holds the binding name rather than the shown text. ChosenBinding
 * reads a box back, ShowResolvedDevice shows where the number would lead now, and accept checks
 * network addresses before saving every number's binding.
 */
#include "app/port_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/dialog_support.h"
#include "serial/port_naming.h"
#include "transports/port_address.h"
#include "transports/transport_factory.h"

namespace {

// Column indices of the binding table; BindingColumnCount, 3, is passed as that table's column
// count.
enum BindingColumns { PortColumn, BindingColumn, DeviceColumn, BindingColumnCount };

// A function, not a constant: the text follows the language in use.
QString NoBinding() { return CPortSettingsDlg::tr("（自动）"); }

}  // namespace

// Maps each link's canonical target back to the link, so a port's device can find its by-id name;
// a device with no link gets an empty byIdName from the hash's default value.
QList<SystemPortEntry> ListSystemPorts(const QString& byIdFolder) {
  // by-id links point at the device; map the device back to its link.
  QHash<QString, QString> byIdOf;
  const QFileInfoList links = QDir(byIdFolder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& link : links) {
    const QString target = link.canonicalFilePath();
    // A link whose target cannot be resolved has an empty canonical path and is skipped; when two
    // links lead to one device, the one listed later replaces the earlier.
    if (!target.isEmpty()) byIdOf.insert(target, link.absoluteFilePath());
  }
  QList<SystemPortEntry> ports;
  const auto infos = QSerialPortInfo::availablePorts();
  for (const QSerialPortInfo& info : infos) {
    SystemPortEntry entry;
    entry.device = info.systemLocation();
    // The device path is resolved too, so a device path that is itself a link still matches the
    // targets; if resolving fails, the raw path is looked up.
    const QString canonical = QFileInfo(entry.device).canonicalFilePath();
    entry.byIdName = byIdOf.value(canonical.isEmpty() ? entry.device : canonical);
    entry.description = info.description();
    entry.manufacturer = info.manufacturer();
    entry.serialNumber = info.serialNumber();
    ports << entry;
  }
  // OrderSystemPorts sees only the device paths; each entry is then ranked by its position in the
  // returned list, e.g. with the order [ttyUSB0, ttyS0] the ttyS0 entry has index 1 and sorts
  // after ttyUSB0.
  const QStringList order = OrderSystemPorts([&] {
    QStringList devices;
    for (const SystemPortEntry& e : ports) devices << e.device;
    return devices;
  }());
  std::sort(ports.begin(), ports.end(), [&](const SystemPortEntry& a, const SystemPortEntry& b) {
    return order.indexOf(a.device) < order.indexOf(b.device);
  });
  return ports;
}

CPortSettingsDlg::CPortSettingsDlg(const QList<SystemPortEntry>& ports, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("串口设置"));
  setObjectName(QStringLiteral("portSettings"));
  auto* layout = new QVBoxLayout(this);

  layout->addWidget(new QLabel(tr("本机的串口："), this));
  // Five columns, matching the five cells filled for each row below.
  m_portTable = new QTableWidget(static_cast<int>(ports.size()), 5, this);
  m_portTable->setObjectName(QStringLiteral("portTable"));
  m_portTable->setHorizontalHeaderLabels({tr("设备"), tr("by-id 名称"), tr("描述"),
                                          tr("制造商"), tr("序列号")});
  m_portTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_portTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One Tab stop: the arrow keys move between the cells, Tab goes on to the buttons.
  m_portTable->setTabKeyNavigation(false);
  m_portTable->verticalHeader()->hide();
  m_portTable->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < ports.size(); ++row) {
    const SystemPortEntry& p = ports[row];
    // The by-id column shows only the link's file name; the full path is in its tooltip.
    const QString cells[] = {p.device, QFileInfo(p.byIdName).fileName(), p.description, p.manufacturer,
                             p.serialNumber};
    for (int column = 0; column < 5; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (column == 1) item->setToolTip(p.byIdName);
      m_portTable->setItem(row, column, item);
    }
  }
  m_portTable->resizeColumnsToContents();
  m_portTable->setMinimumHeight(120);
  layout->addWidget(m_portTable);

  auto* intro = new QLabel(
      tr("为 COM1…COM15 选择设备（或输入设备路径）。绑定保存在本用户的设置中，"
                     "优先于端口目录中的链接；有 by-id 名称的适配器重新插拔后仍对应同一编号。"),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* network = new QLabel(tr("经网络连接：输入 tcp://主机:端口（MODBUS TCP 网关）或 "
                                "rtu+tcp://主机:端口（透传 RTU 帧的串口服务器）。"),
                             this);
  network->setObjectName(QStringLiteral("networkNote"));
  network->setWordWrap(true);
  layout->addWidget(network);

  // One row per port number: the number, its binding (a list of the ports
  // above, or any path or address typed in) and the device it leads to now.
  m_bindingTable = new QTableWidget(kLastPortNumber - kFirstPortNumber + 1, BindingColumnCount, this);
  m_bindingTable->setObjectName(QStringLiteral("bindingTable"));
  m_bindingTable->setHorizontalHeaderLabels({tr("端口"), tr("绑定"), tr("对应设备")});
  m_bindingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_bindingTable->setSelectionMode(QAbstractItemView::NoSelection);
  m_bindingTable->verticalHeader()->hide();
  m_bindingTable->horizontalHeader()->setSectionResizeMode(BindingColumn, QHeaderView::Stretch);
  m_bindingTable->horizontalHeader()->setSectionResizeMode(DeviceColumn, QHeaderView::ResizeToContents);
  // Read once for all numbers; when it is empty, no port-directory link is looked for.
  const QString portDirectory = PortDirectory();
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) {
    const int row = n - kFirstPortNumber;
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("bindingCOM%1").arg(n));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // No binding of the operator's: a link in the port directory, when there
    // is one, is named as what the number follows; nothing is saved for it.
    const QString link = portDirectory.isEmpty() ? QString() : PortLinkPath(portDirectory, n);
    const bool linked = !link.isEmpty() && QFileInfo(link).isSymLink();
    // The first entry's data is empty either way, so choosing it saves no binding; only its text
    // differs, naming the directory link when the number has one.
    box->addItem(linked ? tr("%1（端口目录）").arg(QDir::toNativeSeparators(link)) : NoBinding(), QString());
    for (const SystemPortEntry& p : ports) {
      const QString shown = p.description.isEmpty() ? p.BindingName()
                                                    : QStringLiteral("%1 — %2").arg(p.BindingName(), p.description);
      box->addItem(shown, p.BindingName());
    }
    const QString saved = SavedPortBinding(n);
    // An empty saved binding selects the first entry; otherwise the entry whose data equals the
    // saved name is selected, and -1 means no listed port carries it.
    int index = saved.isEmpty() ? 0 : box->findData(saved);
    if (index < 0) {
      // Bound to an adapter that is not plugged in now: keep it, say so.
      box->addItem(tr("%1（未连接）").arg(saved), saved);
      index = box->count() - 1;
    }
    box->setCurrentIndex(index);
    box->setAccessibleName(tr("COM%1 绑定").arg(n));
    auto* number = new QTableWidgetItem(QStringLiteral("COM%1").arg(n));
    m_bindingTable->setItem(row, PortColumn, number);
    m_bindingTable->setCellWidget(row, BindingColumn, box);
    m_bindingTable->setItem(row, DeviceColumn, new QTableWidgetItem);
    m_bindingBoxes << box;
    // Filled once now, then again on every text change, typing included, so the device column
    // follows the box as it is edited.
    ShowResolvedDevice(n);
    connect(box, &QComboBox::currentTextChanged, this, [this, n] { ShowResolvedDevice(n); });
  }
  m_bindingTable->resizeColumnToContents(PortColumn);
  m_bindingTable->resizeRowsToContents();
  layout->addWidget(m_bindingTable, 1);

  auto* permission = new QLabel(
      tr("打开串口时提示“没有权限”：串口设备属于 dialout 组，当前用户需加入该组。"
                     "请在终端执行\n    sudo usermod -aG dialout $USER\n然后注销并重新登录。"),
      this);
  permission->setObjectName(QStringLiteral("permissionNote"));
  permission->setWordWrap(true);
  permission->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(permission);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 720);
}

void CPortSettingsDlg::ShowResolvedDevice(int number) {
  // What opening the number would reach now: the binding chosen here, the
  // port directory's link or the system's port order when there is none.
  const QString binding = ChosenBinding(number);
  QString device;
  if (binding.contains(QLatin1String("://")))
    device = binding;
  else if (!binding.isEmpty())
    device = QFileInfo(binding).exists() ? QFileInfo(binding).canonicalFilePath() : QString();
  else
    device = ResolvePortName(number);
  // Rows run in number order, so the row is the number minus kFirstPortNumber.
  QTableWidgetItem* cell = m_bindingTable->item(number - kFirstPortNumber, DeviceColumn);
  cell->setText(device.isEmpty() ? tr("未找到设备") : QDir::toNativeSeparators(device));
}

QString CPortSettingsDlg::ChosenBinding(int number) const {
  // Numbers outside the table's range have no box and give no binding.
  if (number < kFirstPortNumber || number > kLastPortNumber) return QString();
  const QComboBox* box = m_bindingBoxes.at(number - 1);
  const QString typed = box->currentText().trimmed();
  // A listed entry stores its binding name, not the text it is shown with.
  const int listed = box->findText(typed);
  if (listed >= 0) return box->itemData(listed).toString();
  // Anything else is taken as a typed path or address, except the placeholder text itself, which
  // means no binding.
  return typed == NoBinding() ? QString() : typed;
}

void CPortSettingsDlg::accept() {
  // A network address typed wrong is said now, not when the port fails to open.
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) {
    const QString binding = ChosenBinding(n);
    // Only network bindings are checked here; device paths are not tested before saving.
    if (!binding.contains(QLatin1String("://"))) continue;
    const transports::PortSpecResult parsed = transports::ParsePortSpec(binding.toStdString());
    QString refusal;
    // A parse error gives its own text; a spec that parses as a serial port is refused too, since
    // only the two network forms are accepted here.
    if (parsed.error != transports::PortSpecError::None)
      refusal = transports::PortSpecErrorText(parsed.error);
    else if (parsed.spec.kind == transports::PortKind::Serial)
      refusal = tr("只支持 tcp://主机:端口 和 rtu+tcp://主机:端口");
    if (refusal.isEmpty()) continue;
    m_bindingBoxes.at(n - 1)->setFocus(Qt::OtherFocusReason);
    ui::ShowMessage(this, tr("COM%1：%2\n%3").arg(n).arg(binding, refusal));
    // Returning without calling QDialog::accept keeps the dialog open and saves no number at all,
    // not even the valid ones.
    return;
  }
  // Saving happens only after every network binding has passed, and covers every number, including
  // ones left without a binding.
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) SavePortBinding(n, ChosenBinding(n));
  QDialog::accept();
}
