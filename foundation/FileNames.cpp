/*
 * Replaces characters one for one, so a part keeps its length and different inputs can end up as
 * the same name.
 */
#include "foundation/FileNames.h"

namespace FileNames {

QString SafeFileNamePart(const QString& part) {
    QString out;
    out.reserve(part.size());
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        const bool unsafe = u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' ||
                            u == '"' || u == '<' || u == '>' || u == '|';
        out.append(unsafe ? QLatin1Char('_') : c);
    }
    // Only a whole part of dots is special; "a..b" stays as it is.
    if (out == QLatin1String(".")) {
        return QStringLiteral("_");
    }
    if (out == QLatin1String("..")) {
        return QStringLiteral("__");
    }
    return out;
}

} // namespace FileNames
