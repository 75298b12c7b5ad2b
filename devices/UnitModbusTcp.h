#pragma once
// Byte routines of the Modbus TCP link to the PLC.

#include <QByteArray>
#include <QString>

namespace UnitModbusTcp {

// Writes a 16-bit value high byte first at index and index + 1 (the buffer
// grows when it is too short).
void PutWordBE(QByteArray& buffer, int index, int value);

// "0"/"1" for bits startBit to 7 of the byte, lowest first, at most count
// characters; empty when startBit is above 7.
QString ByteToBitString(unsigned char byte, int startBit, int count);

// The 12-byte read-coils request (function 01): header bytes 0-3, length 6,
// unit id, function, start address and coil count.
QByteArray ReadCoilsRequest(const QByteArray& header, unsigned char unitId, int start, int count);

inline constexpr unsigned char FunctionReadCoils = 0x01;
inline constexpr int HeaderLength = 7;     // transaction, protocol, length, unit
inline constexpr int MaxFrameLength = 260; // the longest Modbus TCP frame

} // namespace UnitModbusTcp
