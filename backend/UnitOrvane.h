#pragma once
// Program-wide state of the weighing back-end client: server address, login
// and token. User-interface thread only.

#include <QDateTime>
#include <QString>

namespace UnitOrvane {

inline QString PlatformUrl = QStringLiteral("http://127.0.0.1:26000/");
inline QString LoginUser = QStringLiteral("Admin");
inline QString LoginTissueId;
inline QString LoginTissueName;
inline QString LoginPwd;
inline QString Token;
inline QDateTime TokenExpire; // invalid = expired
inline QString NickName;

} // namespace UnitOrvane
