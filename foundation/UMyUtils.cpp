/*
 * Keeps the forms' settings in an ini file under the program folder and decides, key by key, what
 * a numeric edit field accepts. A FormIniStore creates bin/ and loads the file while it is
 * constructed, and its value() calls then work on that copy; FormIniValue builds a fresh store for
 * a single call. Deleting spans two calls: mode 2 removes one key and leaves a mark, and the next
 * mode 0 read of that section erases the rest. NumberKeyRule shares nothing with the store and
 * depends only on its arguments.
 */
#include "foundation/UMyUtils.h"

#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"

#include <QDir>
#include <QFile>

namespace UMyUtils {

QString BinDir() {
    return AppPaths::inProgramDir(QStringLiteral("bin/"));
}

QString FormLayoutPath() {
    return BinDir() + QStringLiteral("FormLayout.ini");
}

QString GridsWidthPath() {
    return BinDir() + QStringLiteral("Gridswidth.ini");
}

void EnsureBinDir() {
    const QString dir = BinDir();
    // mkpath also succeeds when the folder already exists, so this may run before every store.
    if (!QDir().mkpath(dir)) {
        throw IniFile::Error("cannot create folder " + dir.toStdString());
    }
}

namespace {

// Called from the constructor's initializer list, so that bin/ exists before m_ini gets its path.
QString preparedFormLayoutPath() {
    EnsureBinDir();
    return FormLayoutPath();
}

// The file holds the back-end login: owner-only also when an older version or
// a copy by hand left it readable to others.
void makeOwnerOnly(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Qt may report the current user's ReadUser and WriteUser bits beside the owner bits, so they
    // are masked out too; any other bit, such as ReadGroup, leads to the change.
    if ((file.permissions() & ~(ownerOnly | QFile::ReadUser | QFile::WriteUser)) == QFile::Permissions()) {
        return;
    }
    if (!file.setPermissions(ownerOnly)) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormLayout.ini could not be made owner-only: ") +
                                   file.errorString());
    }
}

} // namespace

FormIniStore::FormIniStore() : m_ini(preparedFormLayoutPath(), MaxFormLayoutBytes) {
    m_ini.setOwnerOnly(true);
    m_ini.setSoleWriter(true);
    makeOwnerOnly(m_ini.path());
    if (m_ini.tooLarge()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormLayout.ini is larger than %1 bytes: not read, every setting "
                                                  "keeps its default, the file is left as it is")
                                       .arg(MaxFormLayoutBytes));
    }
}

bool FormIniStore::value(const QString& section, const QString& key, QString& value, int mode) {
    IniFile& ini = m_ini;
    const QString sec = section.toUpper();
    const QString k = key.toUpper();
    switch (mode) {
    case 0: {
        // The mark is tested before the key, so a marked section reads as missing even for a key
        // it still holds, and a mode 0 call can change the file.
        if (ini.readString(sec, DelFlagKey, QStringLiteral("0")).trimmed() == DelFlagValue) {
            ini.eraseSection(sec);
            return false;
        }
        if (!ini.valueExists(sec, k)) {
            return false;
        }
        value = ini.readString(sec, k, value).trimmed();
        return true;
    }
    case 1:
        ini.writeString(sec, k, value);
        return true;
    case 2:
        if (!ini.valueExists(sec, k)) {
            return false;
        }
        ini.deleteKey(sec, k);
        // With keys A and B in a section, deleting A leaves B in place for now; the next read of B
        // finds this mark, erases the section and returns False.
        ini.writeString(sec, DelFlagKey, DelFlagValue);
        return true;
    default:
        return false;
    }
}

bool FormIniValue(const QString& section, const QString& key, QString& value, int mode) {
    FormIniStore store;
    return store.value(section, key, value, mode);
}

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Decimals allowed by the number modes 2-8.
int allowedDecimals(int mode) {
    // Indexed by mode - 2, so the caller must have limited mode to 2..8: mode 5 gives 3, mode 8
    // gives 1000.
    static constexpr int decimals[] = {0, 1, 2, 3, 4, 5, 1000};
    return decimals[mode - 2];
}

} // namespace

QChar NumberKeyRule(const QString& rawText, int selStart, int selEnd, QChar key, int mode) {
    const QChar refused(0);
    if (key < QLatin1Char(' ')) {
        return key;
    }
    if (key == QLatin1Char('\'')) {
        return refused;
    }
    if (mode >= 20 && mode <= 29) {
        mode -= 20;
    }
    const QString text = rawText.trimmed();
    // P and M are 1-based with 0 for absent, while selStart and selEnd are 0-based: in "12.5" P is
    // 3, and the caret just behind the point is selStart 3.
    const int P = static_cast<int>(text.indexOf(QLatin1Char('.'))) + 1;
    const int M = static_cast<int>(text.indexOf(QLatin1Char('-'))) + 1;
    const int L = static_cast<int>(text.size());
    const bool sign = key == QLatin1Char('-');
    const bool point = key == QLatin1Char('.');

    if (mode == 0 || mode == 1) {
        if (mode == 0 && !(sign || isDigit(key) || isAsciiLetter(key) || key == QLatin1Char('_'))) {
            return refused;
        }
        if (selStart == 0 && (sign || point || key == QLatin1Char('_'))) {
            return refused;
        }
        return key;
    }
    if (mode >= 2 && mode <= 8) {
        const int D = allowedDecimals(mode);
        if (sign) {
            // A second minus passes only when a selection starting at the front replaces the
            // existing one.
            if (selStart > 0 || (M > 0 && selEnd == 0)) {
                return refused;
            }
            return key;
        }
        if (point) {
            if (mode == 2) {
                return refused;
            }
            // A second point passes only if the selection covers the first: in "12.5" selecting 2
            // to 3 passes, 3 to 4 is refused.
            if (P > 0 && (P <= selStart || P > selEnd)) {
                return refused;
            }
            if (M > 0 && selStart == 0 && selEnd > selStart) {
                return refused;
            }
            // A new point turns everything behind the selection into decimals: in "12345" with D =
            // 2, the caret at 2 leaves three and is refused, at 3 it passes.
            if (P == 0 && L - selEnd > D) {
                return refused;
            }
            return key;
        }
        if (isDigit(key)) {
            // Only digits typed behind the point are limited. "1.25" with D = 2 and the caret at 4
            // gives 4 - 0 - 2 = 2, so another digit is refused; with the last digit selected it
            // gives 1 and the key passes.
            if (P > 0 && P <= selStart && L - (selEnd - selStart) - P >= D) {
                return refused;
            }
            return key;
        }
        return refused;
    }
    // Mode 9 and any other mode: every printable key but the apostrophe.
    return key;
}

} // namespace UMyUtils
