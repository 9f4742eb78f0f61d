#include "records/database_url.h"

#include "serial/private_settings.h"

#include <algorithm>
#include <cctype>

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace records {

QString DatabaseTarget::Describe() const {
  if (kind == SQLite) return QDir::toNativeSeparators(file);
  // A host that starts with '/' is shown alone, without a port.
  const QString where = host.startsWith('/') ? host : QStringLiteral("%1:%2").arg(host).arg(port);
  return QStringLiteral("PostgreSQL %1@%2/%3").arg(user, where, database);
}

QString DefaultDatabaseFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/sensortool/records.sqlite");
}

namespace {

bool IsPostgresUrl(const QString& s) {
  return s.startsWith(QLatin1String("postgresql://")) || s.startsWith(QLatin1String("postgres://"));
}

QMutex g_passwordsLock;
// Keyed by PasswordKey. It lives only for the process and is never written to settings.
QHash<QString, QString> g_passwords;

}  // namespace

QString WithoutPassword(const QString& url) {
  QString s = url.trimmed();
  if (!IsPostgresUrl(s)) return s;
  const int start = s.indexOf(QLatin1String("://")) + 3;
  const int at = s.lastIndexOf('@');
  if (at >= start) {
    const int colon = s.indexOf(':', start);
    if (colon >= 0 && colon < at) s.remove(colon, at - colon);
  }
  // Query items named password= are then dropped, keeping the others in order. If none remain, the
  // '?' is dropped too.
  const qsizetype query = s.indexOf('?', std::max<qsizetype>(start, s.lastIndexOf('@') + 1));
  if (query < 0) return s;
  QStringList kept;
  for (const QString& item : s.mid(query + 1).split('&'))
    if (!item.startsWith(QLatin1String("password="))) kept << item;
  s.truncate(query);
  return kept.isEmpty() ? s : s + '?' + kept.join('&');
}

QString PasswordKey(const DatabaseTarget& target) {
  return QStringLiteral("%1@%2:%3/%4").arg(target.user, target.host).arg(target.port).arg(target.database);
}

void RememberPassword(const DatabaseTarget& target, const QString& password) {
  const QMutexLocker lock(&g_passwordsLock);
  // An empty password removes the stored entry instead of storing an empty one.
  if (password.isEmpty()) g_passwords.remove(PasswordKey(target));
  else g_passwords.insert(PasswordKey(target), password);
}

// Kept under a fixed name for the same reason as the default file.
QString SavedDatabaseUrl() {
  return PrivateSettings(QStringLiteral("records")).value(QStringLiteral("database")).toString();
}

void SaveDatabaseUrl(const QString& url) {
  PrivateSettings(QStringLiteral("records")).setValue(QStringLiteral("database"), WithoutPassword(url));
}

bool ChosenDatabase(const QString& given, DatabaseTarget* target, QString* error) {
  if (!ParseDatabaseUrl(given.isEmpty() ? SavedDatabaseUrl() : given, target, error)) return false;
  if (target->kind == DatabaseTarget::PostgreSQL && target->password.isEmpty()) {
    const QMutexLocker lock(&g_passwordsLock);
    // Runs only when the URL itself carried no password, so a password given in the URL wins over
    // the remembered one.
    target->password = g_passwords.value(PasswordKey(*target));
  }
  return true;
}

namespace {

// Percent decoding that leaves a '%' not followed by two hex digits as it
// is, so a password such as "100%zz" typed unencoded survives.
QString DecodeUserPart(const QString& text) {
  const QByteArray in = text.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      out += static_cast<char>(QByteArray(in.constData() + i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return QString::fromUtf8(out);
}

bool ParsePostgres(const QString& rest, DatabaseTarget* t, QString* error) {
  // rest = [user[:password]@][host][:port]/database[?key=value&...]
  // The user part ends at the last '@': a password typed without percent
  // encoding may hold '/', ':', '?', '#' or '@' itself, and none of it may be
  // taken for a host, a port or a database.
  QString path = rest;
  QString userInfo;
  bool hasUserInfo = false;
  // Splitting at the last '@' keeps an unencoded '@' inside a password in the user part.
  if (const int at = path.lastIndexOf('@'); at >= 0) {
    userInfo = path.left(at);
    path = path.mid(at + 1);
    hasUserInfo = true;
  }
  QString query;
  if (const int q = path.indexOf('?'); q >= 0) {
    query = path.mid(q + 1);
    path.truncate(q);
  }
  const int slash = path.indexOf('/');
  if (slash < 0 || slash == path.size() - 1) {
    *error = QStringLiteral("连接串缺少数据库名：postgresql://用户@主机:端口/数据库");
    return false;
  }
  QString authority = path.left(slash);
  t->database = QUrl::fromPercentEncoding(path.mid(slash + 1).toUtf8());
  if (hasUserInfo) {
    const int colon = userInfo.indexOf(':');
    // With no ':' the index is -1 and left() returns the whole user part, so there is a user name
    // but no password.
    t->user = DecodeUserPart(userInfo.left(colon));
    if (colon >= 0) t->password = DecodeUserPart(userInfo.mid(colon + 1));
  }
  QString portText;
  // An authority starting with '[' is not split, so no port is taken from it.
  if (const int colon = authority.lastIndexOf(':'); colon >= 0 && !authority.startsWith('[')) {
    portText = authority.mid(colon + 1);
    authority.truncate(colon);
  }
  t->host = QUrl::fromPercentEncoding(authority.toUtf8());
  const QUrlQuery params(query);
  // Query parameters are applied last and override the host, port, user, password and database
  // from the body of the URL.
  for (const auto& [key, value] : params.queryItems(QUrl::FullyDecoded)) {
    if (key == QLatin1String("host")) t->host = value;
    else if (key == QLatin1String("port")) portText = value;
    else if (key == QLatin1String("user")) t->user = value;
    else if (key == QLatin1String("password")) t->password = value;
    else if (key == QLatin1String("dbname")) t->database = value;
  }
  if (!portText.isEmpty()) {
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
      // Not quoted: without an '@' a "user:password" reads as "host:port".
      *error = QStringLiteral("端口无效：应为 1 到 65535 之间的数");
      return false;
    }
    t->port = port;
  }
  // An empty host becomes localhost. With no port text, the port keeps DatabaseTarget's default.
  if (t->host.isEmpty()) t->host = QStringLiteral("localhost");
  return true;
}

}  // namespace

bool ParseDatabaseUrl(const QString& text, DatabaseTarget* target, QString* error) {
  DatabaseTarget t;
  const QString s = text.trimmed();
  if (s.isEmpty()) {
    t.file = DefaultDatabaseFile();
  } else if (IsPostgresUrl(s)) {
    t.kind = DatabaseTarget::PostgreSQL;
    // Only the part after "://" is passed on, so both scheme spellings parse alike.
    if (!ParsePostgres(s.mid(s.indexOf(QLatin1String("://")) + 3), &t, error)) return false;
  } else if (s.startsWith(QLatin1String("sqlite://"))) {
    t.file = QUrl::fromPercentEncoding(s.mid(9).toUtf8());
    if (t.file.isEmpty()) {
      *error = QStringLiteral("SQLite 连接串缺少文件路径：sqlite:///路径/records.sqlite");
      return false;
    }
  } else if (s.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive)) {
    // Not quoted: what follows may be a password.
    *error = QStringLiteral("PostgreSQL 连接串应以 postgresql:// 开头");
    return false;
  } else if (s.contains(QLatin1String("://"))) {
    *error = QStringLiteral("不支持的数据库：%1（可用 postgresql://… 或 SQLite 文件路径）").arg(s.left(s.indexOf(':')));
    return false;
  } else {
    // Any other text is taken as a SQLite file path as given.
    t.file = s;
  }
  *target = t;
  return true;
}

DatabaseTarget SavedDatabaseTarget() {
  DatabaseTarget target;
  QString error;
  // An unparseable saved URL falls back to the default SQLite file, and the error is discarded.
  if (!ChosenDatabase(QString(), &target, &error)) ParseDatabaseUrl(QString(), &target, &error);
  return target;
}

}  // namespace records
