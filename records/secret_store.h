#pragma once
#include <QObject>
#include <QString>
#include <functional>

#include "records/database_url.h"

// The records server's password in the desktop keyring (Secret Service,
// KWallet, the Windows credential store), never in a settings file. The
// keyring answers asynchronously: the window passes a callback and carries
// on; only the CLI, which has no window to keep alive, waits for it.
namespace records {

// Files `password` under the server's key (an empty one removes the entry).
// done(true) once the keyring holds it; done(false) where no keyring
// answers, and nothing is kept. done runs on `context`'s thread.
void StorePassword(const DatabaseTarget& target, const QString& password, QObject* context,
                   std::function<void(bool stored)> done);

// The server's password from the keyring; done with an empty text where
// there is none or no keyring answers.
void LoadPassword(const DatabaseTarget& target, QObject* context, std::function<void(const QString&)> done);

// LoadPassword for a program without a window: waits at most timeoutMs.
QString LoadPasswordWaiting(const DatabaseTarget& target, int timeoutMs);

// For a program without a window: the password from `passwordFile` (its
// first line) when given, else the one in the URL, else PGPASSWORD (libpq
// reads it itself), else, for the window's saved choice, the keyring.
// False with the reason in *error when the file cannot be read.
bool FillPassword(DatabaseTarget* target, bool savedChoice, const QString& passwordFile, QString* error);

}  // namespace records
