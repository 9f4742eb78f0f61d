/*
 * Keeps the device table saved between runs on show in a six-column list, runs a bus scan over the
 * main window's link and lets the operator connect to, remove or export an entry. Every change
 * goes through UpdateTable, which merges it into the saved file and redraws the list from the
 * merged result held in m_table. BusScan's Progress, SensorFound and Finished signals drive the
 * progress bar, the table and the summary line. StartScan and OnFinished announce a scan's start
 * and end through ScanRunning; hiding the window cancels any scan.
 */
#include "app/bus_scan_window.h"

#include <QHideEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/dialog_support.h"
#include "link/bus_scan.h"
#include "link/device_table_file.h"
#include "protocol/display_rules.h"
#include "records/reading_record.h"

namespace {

// Column order matches the header labels and the cells array in ShowTable; ColumnCount is the
// column count, not a column.
enum Column { AddressColumn, SerialColumn, VersionColumn, DoColumn, UnitColumn, FoundAtColumn, ColumnCount };

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Local time with its offset, so a table read in another time zone still tells when.
QString LocalTimeText() { return records::IsoTime(QDateTime::currentDateTime()); }

}  // namespace

// The scan gets LocalTimeText as its clock, so each found entry's foundAt carries local time with
// its offset.
CBusScanWindow::CBusScanWindow(sensorlink::SensorLink& link, std::function<QString(std::uint8_t)> connectTo,
                               QWidget* parent)
    : QDialog(parent), m_scan(new sensorlink::BusScan(link, LocalTimeText, this)), m_connectTo(std::move(connectTo)) {
  setObjectName(QStringLiteral("busScanWindow"));
  setWindowTitle(tr("设备管理"));
  auto* layout = new QVBoxLayout(this);

  m_list = new QTableWidget(0, ColumnCount, this);
  m_list->setObjectName(QStringLiteral("deviceList"));
  m_list->setHorizontalHeaderLabels({tr("地址"), tr("序列号"), tr("软件版本"), tr("DO"), tr("单位"), tr("发现时间")});
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  // One Tab stop: the arrow keys move between the cells, Tab goes on to the buttons.
  m_list->setTabKeyNavigation(false);
  m_list->verticalHeader()->hide();
  m_list->horizontalHeader()->setStretchLastSection(true);
  m_list->installEventFilter(this);
  layout->addWidget(m_list);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("scanProgress"));
  layout->addWidget(m_progress);
  // What the last scan did, once it has ended.
  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("scanSummary"));
  m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_summary);

  auto* buttons = new QHBoxLayout;
  auto addButton = [&](const QString& text, const char* name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    // With auto-default off, Enter does not press a button; on the list the event filter turns
    // Enter into a connection instead.
    button->setAutoDefault(false);
    buttons->addWidget(button);
    return button;
  };
  m_scanButton = addButton(tr("扫描"), "scanButton");
  m_cancelButton = addButton(tr("取消"), "cancelScanButton");
  m_connectButton = addButton(tr("连接"), "connectButton");
  m_removeButton = addButton(tr("删除"), "removeButton");
  m_saveAsButton = addButton(tr("保存…"), "saveAsButton");
  buttons->addStretch(1);
  QPushButton* close = addButton(tr("关闭"), "closeButton");
  layout->addLayout(buttons);

  connect(m_scanButton, &QPushButton::clicked, this, &CBusScanWindow::StartScan);
  // Cancel goes straight to the scan object; the window learns of the end only through Finished.
  connect(m_cancelButton, &QPushButton::clicked, m_scan, &sensorlink::BusScan::Cancel);
  connect(m_connectButton, &QPushButton::clicked, this, &CBusScanWindow::ConnectToSelected);
  connect(m_list, &QTableWidget::cellDoubleClicked, this, &CBusScanWindow::ConnectToSelected);
  connect(m_removeButton, &QPushButton::clicked, this, &CBusScanWindow::RemoveSelected);
  connect(m_saveAsButton, &QPushButton::clicked, this, &CBusScanWindow::SaveAs);
  connect(close, &QPushButton::clicked, this, &QDialog::close);

  connect(m_scan, &sensorlink::BusScan::Progress, this, [this](int asked, int total, std::uint8_t address) {
    m_progress->setRange(0, total);
    m_progress->setValue(asked);
    m_asked = asked;
    // Address 0 means no address is being asked. For example, asked 5 of total 10 at address 17
    // shows "5 / 10（地址 17）", because %v and %m are the bar's value and maximum.
    m_progress->setFormat(address == 0 ? tr("%v / %m") : tr("%v / %m（地址 %1）").arg(address));
  });
  connect(m_scan, &sensorlink::BusScan::SensorFound, this, [this](const protocol::DeviceEntry& entry) {
    // Kept at once: a scan cut short by a closed window still keeps what it found.
    UpdateTable([&entry](protocol::DeviceTable& table) { table.Put(entry); });
  });
  connect(m_scan, &sensorlink::BusScan::Finished, this, &CBusScanWindow::OnFinished);

  m_choosePath = [this] {
    return QFileDialog::getSaveFileName(this, tr("保存设备表"), QString(), tr("文本文件 (*.txt);;所有文件 (*)"));
  };
  // Hides the progress bar and the cancel button until a scan starts.
  ShowScanning(false);
  ReloadTable();
  resize(620, 360);
}

void CBusScanWindow::SetScanRange(std::uint8_t first, std::uint8_t last) {
  m_first = first;
  m_last = last;
}

bool CBusScanWindow::Scanning() const { return m_scan->Running(); }

void CBusScanWindow::ReloadTable() {
  // While a scan runs, m_table is kept current by UpdateTable, and re-reading the file here is
  // skipped.
  if (Scanning()) return;
  m_table = sensorlink::LoadDeviceTable();
  ShowTable();
}

bool CBusScanWindow::StartScan() {
  // Start refuses while a write is pending; nothing is reset then, and the last summary stays.
  if (!m_scan->Start(m_first, m_last)) {
    ui::ShowMessage(this, tr("有未完成的写入，请等它完成后再扫描总线。"));
    return false;
  }
  m_asked = 0;
  m_scanClock.start();
  m_summary->clear();
  ShowScanning(true);
  emit ScanRunning(true);
  return true;
}

void CBusScanWindow::OnFinished(bool cancelled) {
  // For example, 3 found, 40 asked and 12345 ms elapsed reads "3 台传感器，扫描 40 个地址，用时 12.3 秒". The
  // count is what the scan reports as found, not the table's size.
  const QString summary = tr("%1 台传感器，扫描 %2 个地址，用时 %3 秒")
                              .arg(static_cast<int>(m_scan->Found().size()))
                              .arg(m_asked)
                              .arg(static_cast<double>(m_scanClock.elapsed()) / 1000.0, 0, 'f', 1);
  m_summary->setText(cancelled ? tr("扫描已取消：%1").arg(summary) : summary);
  ShowScanning(false);
  emit ScanRunning(false);
}

void CBusScanWindow::ShowScanning(bool scanning) {
  m_progress->setVisible(scanning);
  m_cancelButton->setVisible(scanning);
  // Saving stays enabled during a scan and writes the table as it stands.
  for (QPushButton* b : {m_scanButton, m_connectButton, m_removeButton}) b->setEnabled(!scanning);
}

void CBusScanWindow::ShowTable() {
  // Read before the rows are rebuilt, so the same address is selected again after the redraw,
  // wherever its row moved.
  const std::uint8_t selected = SelectedAddress();
  const auto& entries = m_table.Entries();
  m_list->setRowCount(static_cast<int>(entries.size()));
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    const protocol::DeviceEntry& e = entries[static_cast<std::size_t>(row)];
    const QString cells[ColumnCount] = {QString::number(e.address),
                                        QString::number(e.serialNumber),
                                        Utf8(protocol::FormatG6(protocol::VersionShown(e.softwareVersion))),
                                        e.readingKnown ? Utf8(protocol::FormatG6(protocol::DoValueShown(e.doValue)))
                                                       : tr("未知"),
                                        e.readingKnown ? QString::fromUtf8(protocol::UnitText(e.unit)) : tr("未知"),
                                        Utf8(e.foundAt)};
    for (int column = 0; column < ColumnCount; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Every cell carries the address, and SelectedAddress reads it from the address column's
      // item rather than parsing the text.
      item->setData(Qt::UserRole, e.address);
      m_list->setItem(row, column, item);
    }
    if (e.address == selected) m_list->selectRow(row);
  }
  m_list->resizeColumnsToContents();
}

void CBusScanWindow::UpdateTable(const std::function<void(protocol::DeviceTable&)>& change) {
  // Applied to the table as saved now, not to the one read when the window
  // opened: the command line may have added sensors meanwhile.
  QString error;
  // The in-memory table and the list are refreshed even when saving fails; only the error message
  // shows that the file was not written.
  const bool saved = sensorlink::UpdateDeviceTable(sensorlink::DeviceTablePath(), change, &m_table, &error);
  ShowTable();
  if (!saved) ui::ShowMessage(this, tr("设备表无法保存：%1").arg(error));
}

std::uint8_t CBusScanWindow::SelectedAddress() const {
  const auto rows = m_list->selectionModel()->selectedRows();
  // 0 doubles as "nothing selected", so callers ignore a row whose address is 0.
  if (rows.isEmpty()) return 0;
  return static_cast<std::uint8_t>(m_list->item(rows.first().row(), AddressColumn)->data(Qt::UserRole).toUInt());
}

void CBusScanWindow::ConnectToSelected() {
  const std::uint8_t address = SelectedAddress();
  // Connecting during a scan would share the line with the scan's probes.
  if (address == 0 || Scanning()) return;
  // An empty string means the main window connected; the window stays open.
  const QString refused = m_connectTo(address);
  if (!refused.isEmpty()) ui::ShowMessage(this, refused);
}

void CBusScanWindow::RemoveSelected() {
  const std::uint8_t address = SelectedAddress();
  // Nothing is written when the address is not in the table.
  if (address == 0 || !m_table.Find(address)) return;
  UpdateTable([address](protocol::DeviceTable& table) { table.Remove(address); });
}

void CBusScanWindow::SaveAs() {
  const QString path = m_choosePath();
  // An empty path means the operator cancelled the file dialog.
  if (path.isEmpty()) return;
  QString error;
  // Writes the in-memory table to the chosen file; the saved device table itself is not changed.
  if (!sensorlink::SaveDeviceTable(m_table, path, &error))
    ui::ShowMessage(this, tr("设备表无法保存：%1").arg(error));
}

void CBusScanWindow::hideEvent(QHideEvent* event) {
  // The line goes back to the main window: a scan does not run on unseen.
  m_scan->Cancel();
  // The scan is cancelled before the base handler runs, whether the window was closed or only
  // hidden.
  QDialog::hideEvent(event);
}

bool CBusScanWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ConnectToSelected();
      // Consuming the key keeps the dialog from handling Enter itself.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
