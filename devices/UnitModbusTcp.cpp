/*
 * Builds read-coils requests with their words high byte first and turns single coil bytes into
 * text, keeping no state between calls.
 */
#include "devices/UnitModbusTcp.h"

namespace UnitModbusTcp {

void PutWordBE(QByteArray& buffer, int index, int value) {
    if (index < 0) {
        return;
    }
    if (buffer.size() < index + 2) {
        buffer.resize(index + 2, '\0');
    }
    // 0x1234 is stored as 0x12, 0x34; bits above the lowest 16 are dropped.
    buffer[index] = static_cast<char>((value >> 8) & 0xFF);
    buffer[index + 1] = static_cast<char>(value & 0xFF);
}

QString ByteToBitString(unsigned char byte, int startBit, int count) {
    QString text;
    for (int bit = qMax(startBit, 0); bit <= 7 && text.size() < count; ++bit) {
        text.append((byte >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0'));
    }
    return text;
}

QByteArray ReadCoilsRequest(const QByteArray& header, unsigned char unitId, int start, int count) {
    QByteArray request(12, '\0');
    // A header shorter than four bytes leaves the remaining ones zero.
    for (int i = 0; i < 4 && i < header.size(); ++i) {
        request[i] = header[i];
    }
    // Six bytes follow the length word: unit, function, start and count.
    PutWordBE(request, 4, 6);
    request[6] = static_cast<char>(unitId);
    request[7] = static_cast<char>(FunctionReadCoils);
    PutWordBE(request, 8, start);
    PutWordBE(request, 10, count);
    return request;
}

} // namespace UnitModbusTcp
