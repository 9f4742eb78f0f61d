/*
 * Loads, saves and updates the device table file on disk. Loading reads the whole file and hands
 * its text to DeviceTable::FromText; a missing file or a text that is not a table gives an empty
 * table. Saving goes through QSaveFile, so the old file stays until commit succeeds. Updating
 * takes a lock file, reloads, applies the caller's change and saves only when the lock was taken.
 */
#include "link/device_table_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace sensorlink {

QString DeviceTablePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/sensortool/devices.tsv");
}

protocol::DeviceTable LoadDeviceTable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Read whole: an over-long line is passed over, not the end of the table.
  const QByteArray text = file.readAll();
  int overlong = 0;
  protocol::DeviceTable table =
      protocol::DeviceTable::FromText(text.toStdString(), &overlong).value_or(protocol::DeviceTable{});
  if (overlong > 0)
    qWarning("%s: %d line(s) longer than %zu bytes skipped", qUtf8Printable(path), overlong,
             protocol::DeviceTable::kMaxLineBytes);
  return table;
}

bool SaveDeviceTable(const protocol::DeviceTable& table, const QString& path, QString* error) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  const std::string text = table.ToText();
  // A short write or a failed commit leaves the old file in place.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool UpdateDeviceTable(const QString& path, const std::function<void(protocol::DeviceTable&)>& change,
                       protocol::DeviceTable* merged, QString* error) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QLockFile lock(path + QStringLiteral(".lock"));
  // A lock left by a crashed run is taken over once it is this old.
  lock.setStaleLockTime(10000);
  // Waits up to 5000 ms. The load and the change below still run without the lock, so `merged` is
  // filled, but nothing is saved.
  const bool locked = lock.tryLock(5000);
  protocol::DeviceTable table = LoadDeviceTable(path);
  change(table);
  if (merged) *merged = table;
  if (!locked) {
    if (error) *error = QStringLiteral("locked: %1").arg(lock.fileName());
    return false;
  }
  return SaveDeviceTable(table, path, error);
}

}  // namespace sensorlink
