/*
 * Wraps small system services for the rest of the station: identifiers, registry values,
 * processes, digests, time stamps and speech. The routines keep no state of their own and need no
 * order of calls. A std::exception from the registry or from speech is caught here, offered to the
 * log and turned into False or an empty value. Overloads with an output parameter give the same
 * result as those that return it.
 */
#include "foundation/velkToolUnit.h"

#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "platform/process/Processes.h"
#include "platform/registry/Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <array>

namespace velkToolUnit {
namespace {

void logMachine(const QString& msg) {
    velkLogUnit::WriteLogFile(msg, RegistryLogName, true);
}

// The listed name may carry a path, so its last component is compared too: "/opt/x/Station"
// matches "station".
bool sameExeName(const Processes::ProcessInfo& p, const QString& exeName) {
    return p.exeName.compare(exeName, Qt::CaseInsensitive) == 0 ||
           QFileInfo(p.exeName).fileName().compare(exeName, Qt::CaseInsensitive) == 0;
}

// The text as 7-bit bytes: every character outside ASCII becomes "?".
QByteArray asciiFolded(const QString& s) {
    QByteArray out;
    out.reserve(s.size());
    // toUcs4 joins surrogate pairs, so a character beyond U+FFFF gives one "?" and not two.
    for (const char32_t c : s.toUcs4()) {
        out.append(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

QString md5(const QString& s) {
    // toHex writes small letters; Md5LowerHex returns them as they are and Md5Hex converts them
    // afterwards.
    return QString::fromLatin1(QCryptographicHash::hash(asciiFolded(s), QCryptographicHash::Md5).toHex());
}

} // namespace

QString NewGuidString() {
    const QUuid id = QUuid::createUuid();
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

QString NewGuidNoBraces() {
    const QUuid id = QUuid::createUuid();
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces).toUpper();
}

QString NewGuid32() {
    const QUuid id = QUuid::createUuid();
    return id.isNull() ? QString() : id.toString(QUuid::Id128).toUpper();
}

bool WriteRegistryValue(const QString& subKey, const QString& name, const QString& value) {
    try {
        Registry registry;
        // The root key ends with a backslash, so subKey comes without a leading one.
        const Registry::Result r = registry.writeString(RegistryRootKey + subKey, name, value);
        if (!r.ok()) {
            logMachine(QStringLiteral("写入注册表失败！") + r.error);
            return false;
        }
        logMachine(QStringLiteral("写入注册表成功！"));
        return true;
    } catch (const std::exception& e) {
        logMachine(QStringLiteral("写入注册表失败！") + QString::fromStdString(e.what()));
        return false;
    }
}

void ReadRegistryValue(const QString& subKey, const QString& name, QString& value) {
    // Cleared first, so that a missing key or a failed read cannot leave the caller's old text
    // looking like a registry value.
    value.clear();
    const QString keyPath = RegistryRootKey + subKey;
    try {
        const Registry registry;
        const Registry::Result r = registry.readString(keyPath, name);
        switch (r.status) {
        case Registry::Status::KeyMissing:
            return;
        case Registry::Status::Failed:
            logMachine(QStringLiteral("读取注册表失败！") + r.error);
            return;
        case Registry::Status::Ok:
        case Registry::Status::ValueMissing:
            value = r.value;
            logMachine(QStringLiteral("读取注册表成功！") + keyPath);
            return;
        }
    } catch (const std::exception& e) {
        logMachine(QStringLiteral("读取注册表失败！") + QString::fromStdString(e.what()));
    }
}

bool ProcessExists(const QString& exeName) {
    if (exeName.isEmpty()) {
        return false;
    }
    // The answer holds for the moment of the listing; a program may start or end right after it.
    for (const Processes::ProcessInfo& p : Processes::list()) {
        if (sameExeName(p, exeName)) {
            return true;
        }
    }
    return false;
}

bool KillProcessByName(const QString& exeName) {
    if (exeName.isEmpty()) {
        return false;
    }
    // On this system a bare name may belong to anybody's program: only the station's own
    // programs, those in its folder, are ended.
    const QString ownDir = QFileInfo(AppPaths::programDir()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist. Without a folder to compare
    // with, no process may be ended.
    if (ownDir.isEmpty()) {
        return false;
    }
    for (const Processes::ProcessInfo& p : Processes::list()) {
        // A process whose path is unknown cannot be shown to lie in the own folder, so it is
        // skipped even when its name matches.
        if (p.exePath.isEmpty() || !sameExeName(p, exeName)) {
            continue;
        }
        // The folder must be equal, not merely a parent: with /opt/st as the program folder,
        // /opt/st/a qualifies and /opt/st/bin/a does not. ownDir has its links resolved, so the
        // listed path has to be in that form to match.
        if (QFileInfo(p.exePath).absolutePath() != ownDir) {
            continue;
        }
        return Processes::terminate(p.pid);
    }
    return false;
}

void Md5Hex(const QString& s, QString& hex) {
    hex = md5(s).toUpper();
}
void Md5LowerHex(const QString& s, QString& hex) {
    hex = md5(s);
}
QString Md5Hex(const QString& s) {
    return md5(s).toUpper();
}
QString Md5LowerHex(const QString& s) {
    return md5(s);
}

QString RandomDigits(int n) {
    if (n < 2) {
        n = 6;
    }
    if (n > 9) {
        n = 9;
    }
    qint64 low = 1;
    // Raises low to 10 to the power n - 1: n = 6 gives 100000, and with high = 1000000 left out
    // the number has six digits and no leading zero.
    for (int i = 1; i < n; ++i) {
        low *= 10;
    }
    const qint64 high = low * 10; // exclusive
    return QString::number(QRandomGenerator::global()->bounded(low, high));
}

void RandomDigits(int n, QString& s) {
    s = RandomDigits(n);
}

QString UnixMillisUtc8() {
    const QDateTime local = Clock::now().toLocalTime();
    // The local wall time is relabelled as UTC without being shifted, and 28800000 ms, eight
    // hours, are taken off below. On a machine set to UTC+8 this is the true Unix time: 08:00
    // local becomes 08:00 UTC and then 00:00 UTC. In another zone the result follows the wall
    // clock, not the actual instant.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    return QString::number(wall.toMSecsSinceEpoch() - 28800000LL);
}

void UnixMillisUtc8(QString& s) {
    s = UnixMillisUtc8();
}

bool IsPrivateNetworkUrl(const QString& url) {
    QString s = url.trimmed().toLower();
    s.remove(QStringLiteral("https://"));
    s.remove(QStringLiteral("http://"));
    if (s.isEmpty()) {
        return false;
    }
    // The closing dot ends the number, so "10." does not match an address that begins with 100.
    static const std::array<QString, 4> prefixes = {QStringLiteral("10."), QStringLiteral("127."),
                                                    QStringLiteral("172."), QStringLiteral("192.168.")};
    for (const QString& p : prefixes) {
        if (s.startsWith(p)) {
            return true;
        }
    }
    return false;
}

bool SpeakText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return false;
    }
    try {
        Speech::Creation created = Speech::createEngine();
        // A missing engine is an ordinary result with its reason in created.error, while a thrown
        // error reaches the handler below; both are logged with the same words.
        if (!created.engine) {
            velkLogUnit::WriteLogTo(QStringLiteral("加载报错") + created.error, SpeechLogName);
            return false;
        }
        // SpeakWithVoice catches std::exception itself, so playback errors are logged there and
        // not as creation errors.
        return SpeakWithVoice(t, *created.engine);
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QStringLiteral("加载报错") + QString::fromStdString(e.what()), SpeechLogName);
        return false;
    }
}

bool SpeakWithVoice(const QString& text, SpeechEngine& voice) {
    // Trimmed again, because a caller with a voice of its own comes here without passing through
    // SpeakText.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return false;
    }
    try {
        const SpeechResult r = voice.speak(t);
        if (!r.ok) {
            velkLogUnit::WriteLogTo(QStringLiteral("播放报错") + r.error, SpeechLogName);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QStringLiteral("播放报错") + QString::fromStdString(e.what()), SpeechLogName);
        return false;
    }
}

} // namespace velkToolUnit
