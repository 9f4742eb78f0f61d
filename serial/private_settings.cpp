#include "serial/private_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void NarrowFolder(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

PrivateSettings::PrivateSettings(const QString& application)
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("sensortool"), application) {
  // Before the first write, so the file never sits in a folder others can read.
  NarrowFolder(fileName());
}

PrivateSettings::~PrivateSettings() {
  sync();
  if (QFile::exists(fileName())) QFile::setPermissions(fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
