#pragma once
#include <QString>
#include <functional>

#include "protocol/device_table.h"

namespace sensorlink {

// Where the device table lives between runs: beside the records, in the
// user's data folder, so the window and the command line share one table.
QString DeviceTablePath();

// The table saved at `path`; empty when there is none yet or the file is not
// a device table (it is then left alone, not overwritten by a load).
protocol::DeviceTable LoadDeviceTable(const QString& path = DeviceTablePath());

// Writes the table whole or not at all (a crash mid-write keeps the old
// file). False with the system's reason in `error`.
bool SaveDeviceTable(const protocol::DeviceTable& table, const QString& path, QString* error);

// Applies `change` to the table as saved at `path` now and saves the result,
// holding the table's lock meanwhile: the window and the command line may
// both be adding sensors, and neither may write back a table that misses
// what the other added. The merged table goes to `merged` (when not null)
// even if it could not be saved. False with the reason in `error`.
bool UpdateDeviceTable(const QString& path, const std::function<void(protocol::DeviceTable&)>& change,
                       protocol::DeviceTable* merged, QString* error);

}  // namespace sensorlink
