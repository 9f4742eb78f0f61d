#pragma once
#include <QSettings>

// The program's settings files (language, port bindings, the records
// database): readable by their owner only, in a folder only the owner can
// enter, as they may name servers and accounts. Every settings file of the
// tool is opened through this class so the rule holds for all of them.
class PrivateSettings : public QSettings {
 public:
  // The user's file "application" of the "sensortool" organisation, in the
  // native format, whatever the running program calls itself.
  explicit PrivateSettings(const QString& application);
  // Writes what changed, then narrows the file's mode (a rewrite may have
  // made it anew with the default one).
  ~PrivateSettings() override;
};
