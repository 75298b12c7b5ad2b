/*
 * Keeps string values in one ini-style file and answers with a Result instead of throwing. A read
 * or write first normalises the key path, then refuses names the file format cannot carry, then
 * checks that the file is readable, and only then opens an IniFile on it. No content is cached
 * between calls, so each call works on the file as it is at that moment. The one shared state is
 * the path override, which the default constructor reads once.
 */
#include "platform/registry/Registry.h"

#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

// Guards g_pathOverride. A Registry copies the path when it is built, so a later setPathForTests()
// does not move existing objects.
std::mutex g_lock;
QString g_pathOverride;

bool hasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// A round trip through GBK: text that comes back different holds something the encoding cannot
// carry and would be altered in the file.
bool storableInGbk(const QString& s) {
    return Gbk::decode(Gbk::encode(s)) == s;
}

// Why a key path or value name cannot be kept in the file; empty when it can.
QString unstorableName(const QString& keyPath, const QString& name) {
    if (keyPath.isEmpty()) {
        return QStringLiteral("empty key path");
    }
    if (hasLineBreak(keyPath) || keyPath.contains(QLatin1Char(']')) || !storableInGbk(keyPath)) {
        return QStringLiteral("key path not storable: ") + keyPath;
    }
    const QString n = name.trimmed();
    // An equals sign would end the name early, and a leading semicolon or bracket would turn the
    // line into a comment or a section header.
    if (n.isEmpty() || hasLineBreak(n) || n.contains(QLatin1Char('=')) || n.startsWith(QLatin1Char(';')) ||
        n.startsWith(QLatin1Char('[')) || !storableInGbk(n)) {
        return QStringLiteral("value name not storable: ") + name;
    }
    return {};
}

// The file can be read, or does not exist yet (an empty registry).
QString unreadableFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    QFile f(path);
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read ") + path +
               (info.isDir() ? QString() : QStringLiteral(": ") + f.errorString());
    }
    return {};
}

Registry::Result failed(QString error) {
    return {Registry::Status::Failed, {}, std::move(error)};
}

} // namespace

QString Registry::defaultPath() {
    return QStringLiteral("/var/lib/weighstation/registry.ini");
}

QString Registry::path() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_pathOverride.isEmpty() ? defaultPath() : g_pathOverride;
}

void Registry::setPathForTests(const QString& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_pathOverride = path;
}

Registry::Registry() : m_path(path()) {}

Registry::Registry(QString path) : m_path(std::move(path)) {}

// A path of nothing but blanks and separators gives an empty text, which keyExists() answers with
// false and unstorableName() refuses.
QString Registry::normalizedKeyPath(const QString& keyPath) {
    QStringList parts;
    for (const QString& part : keyPath.split(QLatin1Char('\\'))) {
        const QString p = part.trimmed();
        if (!p.isEmpty()) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('\\'));
}

bool Registry::keyExists(const QString& keyPath) const {
    const QString key = normalizedKeyPath(keyPath);
    return !key.isEmpty() && unreadableFile(m_path).isEmpty() && IniFile(m_path).sectionExists(key);
}

Registry::Result Registry::readString(const QString& keyPath, const QString& name) const {
    const QString key = normalizedKeyPath(keyPath);
    if (const QString why = unstorableName(key, name); !why.isEmpty()) {
        return failed(why);
    }
    if (const QString why = unreadableFile(m_path); !why.isEmpty()) {
        return failed(why);
    }
    const IniFile ini(m_path);
    if (!ini.sectionExists(key)) {
        return {Status::KeyMissing, {}, {}};
    }
    if (!ini.valueExists(key, name)) {
        return {Status::ValueMissing, {}, {}};
    }
    // Values are written in quotes, which the read drops, so blanks and quotes survive.
    return {Status::Ok, ini.readString(key, name), {}};
}

Registry::Result Registry::writeString(const QString& keyPath, const QString& name, const QString& value) {
    const QString key = normalizedKeyPath(keyPath);
    if (const QString why = unstorableName(key, name); !why.isEmpty()) {
        return failed(why);
    }
    // A line break would spread the value over two lines of the file, and the second would be read
    // as an entry of its own.
    if (hasLineBreak(value) || !storableInGbk(value)) {
        return failed(QStringLiteral("value not storable"));
    }
    if (const QString why = unreadableFile(m_path); !why.isEmpty()) {
        return failed(why);
    }
    // Errors thrown while writing become Failed, so callers need to look only at the Result.
    try {
        IniFile ini(m_path);
        ini.writeString(key, name.trimmed(), QLatin1Char('"') + value + QLatin1Char('"'));
    } catch (const std::exception& e) {
        return failed(QString::fromStdString(e.what()));
    }
    return {Status::Ok, value, {}};
}
