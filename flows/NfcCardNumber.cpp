/*
 * Converts typed decimal text to padded hexadecimal: 255 becomes 000000FF, while -1 fails the
 * unsigned read and becomes sixteen F digits.
 */
#include "flows/NfcCardNumber.h"

namespace flows {

QString NfcCardNumber(const QString& typed)
{
    const QString text = typed.trimmed();
    bool ok = false;
    quint64 number = text.toULongLong(&ok, 10);
    if (!ok) {
        const qint64 negative = text.toLongLong(&ok, 10);
        number = ok ? static_cast<quint64>(negative) : 0;
    }
    return QString::number(number, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

} // namespace flows
