/*
 * Shows the newest entries of a TrafficLog in a table, with the log's counters above it.
 * TrafficModel keeps rows as a window of sequence numbers, from m_first for m_count rows, and
 * Refresh brings that window into line with the log: it removes rows whose entries left the ring,
 * then inserts rows for new entries. The window and its counters only change when
 * TrafficWindow::Refresh is called, so whoever feeds the log has to call it. Copying sends the
 * counter line and the selected rows, or every row, as tab-separated text.
 */
#include "views/traffic_window.h"

#include "controls/keyboard_reach.h"
#include "dialogs/dialog_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace views {

namespace {

// Green for verdicts that count as a good exchange and red for each listed fault verdict. Any
// other verdict gets a default, invalid QColor, so data() returns nothing and the view keeps its
// usual text colour.
QColor VerdictColour(Verdict verdict) {
  switch (verdict) {
    case Verdict::ReplyAccepted:
    case Verdict::WriteEcho: return QColor(18, 118, 18);
    case Verdict::CrcError:
    case Verdict::UnknownDevice:
    case Verdict::ForeignAddress:
    case Verdict::ExceptionReply:
    case Verdict::Incomplete:
    case Verdict::Noise:
    case Verdict::PortReset: return QColor(200, 17, 17);
    default: return {};
  }
}

}  // namespace

// ---------------------------------------------------------------- model

TrafficModel::TrafficModel(const TrafficLog& log, qint64 epochOffsetMs, QObject* parent)
    : QAbstractTableModel(parent), m_log(log), m_epochOffsetMs(epochOffsetMs) {
  Refresh();
}

// The model is a flat table: a valid parent asks for children, and there are none.
int TrafficModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }
int TrafficModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Row r stands for sequence m_first + r, which sits at offset seq - front().seq in the log. For
// example, with m_first 100, row 3 and front seq 98, that is entry 5. It returns null for rows out
// of range, or for an entry that left the ring before Refresh ran, so such a cell shows nothing.
const TrafficEntry* TrafficModel::EntryAt(int row) const {
  const auto& entries = m_log.Entries();
  if (row < 0 || row >= m_count || entries.empty()) return nullptr;
  const std::uint64_t seq = m_first + static_cast<std::uint64_t>(row);
  if (seq < entries.front().seq) return nullptr;
  const std::uint64_t at = seq - entries.front().seq;
  if (at >= entries.size()) return nullptr;
  return &entries[static_cast<std::size_t>(at)];
}

// Adding m_epochOffsetMs turns the entry's ms into ms since the epoch; only the local time of day
// is shown, to the millisecond, such as 13:05:07.042.
QString TrafficModel::TimeText(std::int64_t ms) const {
  const QTime t = QDateTime::fromMSecsSinceEpoch(m_epochOffsetMs + ms).time();
  return QString::asprintf("%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
}

// Tooltip and display share the same text, so a cell cut short by its column can still be read in
// full.
QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  const TrafficEntry* e = EntryAt(index.row());
  if (!e) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case TimeColumn: return TimeText(e->ms);
      case DirectionColumn: return ui::SensorText(DirectionText(e->direction));
      // Every frame opens with the slave address: after a switch the rows say
      // which sensor was asked and which one answered.
      case AddressColumn: return e->bytes.empty() ? QString() : QString::number(e->bytes.front());
      case BytesColumn: return QString::fromStdString(HexBytes(e->bytes));
      case VerdictColumn: return ui::SensorText(VerdictText(e->verdict));
      default: return {};
    }
  }
  // Only the verdict column is coloured, and only when VerdictColour gives a valid colour.
  if (role == Qt::ForegroundRole && index.column() == VerdictColumn) {
    const QColor c = VerdictColour(e->verdict);
    if (c.isValid()) return c;
  }
  // The raw verdict as an int, for any reader that needs the value rather than its text.
  if (role == Qt::UserRole) return static_cast<int>(e->verdict);
  return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display titles are set here; every other header question goes to the base
  // class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case TimeColumn: return tr("时间");
    case DirectionColumn: return tr("方向");
    case AddressColumn: return tr("地址");
    case BytesColumn: return tr("字节");
    case VerdictColumn: return tr("判定");
    default: return {};
  }
}

// Each change is wrapped in its begin/end pair, so attached views keep their selection and scroll
// position. For example, with m_first 100, m_count 50 and log seqs 120..154, rows 0..19 are
// removed (m_first 120, m_count 30). Then rows 30..34 are inserted for seqs 150..154.
void TrafficModel::Refresh() {
  const auto& entries = m_log.Entries();
  if (entries.empty()) {
    if (m_count > 0) {
      beginRemoveRows({}, 0, m_count - 1);
      m_count = 0;
      endRemoveRows();
    }
    // An emptied log leaves no rows, and row 0 will next stand for TotalEntries().
    m_first = m_log.TotalEntries();
    return;
  }
  const std::uint64_t logFirst = entries.front().seq;
  const std::uint64_t logEnd = entries.back().seq + 1;
  // Rows whose entries dropped out of the ring go first.
  if (logFirst > m_first && m_count > 0) {
    // The drop never exceeds the rows shown, even when the log moved past all of them.
    const int drop = static_cast<int>(std::min<std::uint64_t>(logFirst - m_first, static_cast<std::uint64_t>(m_count)));
    beginRemoveRows({}, 0, drop - 1);
    m_first += static_cast<std::uint64_t>(drop);
    m_count -= drop;
    endRemoveRows();
  }
  // When every row is gone, row 0 starts again at the log's oldest entry instead of at a sequence
  // number that no longer exists.
  if (m_count == 0) m_first = logFirst;
  const std::uint64_t shownEnd = m_first + static_cast<std::uint64_t>(m_count);
  if (logEnd > shownEnd) {
    const int add = static_cast<int>(logEnd - shownEnd);
    beginInsertRows({}, m_count, m_count + add - 1);
    m_count += add;
    endInsertRows();
  }
}

// One line of clipboard text: each column's display text, joined by tabs.
QString TrafficModel::RowText(int row) const {
  QStringList cells;
  for (int c = 0; c < ColumnCount; ++c) cells << data(index(row, c), Qt::DisplayRole).toString();
  return cells.join(QLatin1Char('\t'));
}

// ---------------------------------------------------------------- window

TrafficWindow::TrafficWindow(const TrafficLog& log, qint64 epochOffsetMs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log) {
  // Qt::Window makes the widget a separate top-level window even though it has a parent.
  setObjectName(QStringLiteral("trafficWindow"));
  setWindowTitle(tr("通信监视"));
  keyboard::CloseOnEscape(this);
  resize(860, 520);

  m_model = new TrafficModel(log, epochOffsetMs, this);
  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("trafficTable"));
  m_table->setModel(m_model);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One Tab stop: the arrow keys move between the rows, Tab goes on to the buttons.
  m_table->setTabKeyNavigation(false);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->verticalHeader()->setVisible(false);
  // Rows are only as tall as one line of text plus 4 px, which fits more frames on screen.
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
  m_table->setWordWrap(false);
  // A fixed-width font keeps the hex byte columns lined up from row to row.
  m_table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_table->horizontalHeader()->setSectionResizeMode(TrafficModel::TimeColumn, QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setSectionResizeMode(TrafficModel::DirectionColumn, QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setSectionResizeMode(TrafficModel::AddressColumn, QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setSectionResizeMode(TrafficModel::BytesColumn, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(TrafficModel::VerdictColumn, QHeaderView::ResizeToContents);

  m_counters = new QLabel(this);
  m_counters->setObjectName(QStringLiteral("countersLabel"));
  m_counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_follow = new QCheckBox(tr("自动滚动"), this);
  m_follow->setObjectName(QStringLiteral("followBox"));
  // Following is on from the start, so the newest frame stays in view.
  m_follow->setChecked(true);
  m_copy = new QPushButton(tr("复制到剪贴板"), this);
  m_copy->setObjectName(QStringLiteral("copyButton"));
  connect(m_copy, &QPushButton::clicked, this, &TrafficWindow::CopyToClipboard);

  auto* bottom = new QHBoxLayout;
  // The capacity label takes the spare width (stretch 1), which pushes the follow box and the copy
  // button to the right.
  bottom->addWidget(new QLabel(tr("最多保留 %1 条").arg(log.Capacity()), this), 1);
  bottom->addWidget(m_follow);
  bottom->addWidget(m_copy);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_counters);
  layout->addWidget(m_table, 1);
  layout->addLayout(bottom);

  // Fills the table and counters once, so the window does not open empty.
  Refresh();
}

// All counters on one line. The same text heads every copy to the clipboard.
QString TrafficWindow::CountersText() const {
  const TrafficCounters& c = m_log.Counters();
  return tr("轮询 %1   应答 %2   校验错误 %3   超时 %4   复位 %5   未知设备 %6   写入 %7   回显 %8   "
                        "异常应答 %9   噪声 %10   其他地址 %11")
      .arg(c.polls)
      .arg(c.replies)
      .arg(c.crcErrors)
      .arg(c.timeouts)
      .arg(c.resets)
      .arg(c.unknownDevices)
      .arg(c.writes)
      .arg(c.echoes)
      .arg(c.exceptions)
      .arg(c.noise)
      .arg(c.foreignAddresses) +
         // A scan's questions apart from the polls: its silent addresses are no timeouts.
         tr("   扫描询问 %1（无应答 %2，不计入超时）").arg(c.probes).arg(c.silentProbes);
}

void TrafficWindow::Refresh() {
  m_model->Refresh();
  m_counters->setText(CountersText());
  // Scrolling happens only while the window is visible and following is checked, so a user reading
  // older rows is not pulled away from them.
  if (m_follow->isChecked() && isVisible()) m_table->scrollToBottom();
}

// selectedRows() lists rows in the order they were selected, so they are sorted to copy in table
// order. With nothing selected, every row is copied. The counter line comes first and the text
// ends with a newline.
void TrafficWindow::CopyToClipboard() {
  QList<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows << index.row();
  std::sort(rows.begin(), rows.end());
  if (rows.isEmpty())
    for (int r = 0; r < m_model->rowCount(); ++r) rows << r;
  QStringList lines{CountersText()};
  for (int r : rows) lines << m_model->RowText(r);
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

}  // namespace views
