#pragma once
// CRC-16/MODBUS of the LED screen frames.

#include <QByteArray>

#include <array>
#include <cstdint>

namespace UnitCRC16 {

// The standard CRC-16/MODBUS (polynomial A001 reflected, start FFFF, no final
// XOR) with its two bytes swapped: the high byte of the result is the byte
// sent first ("123456789" gives 374B). Empty input gives FFFF.
uint16_t Crc16Modbus(const QByteArray& data);

// The two checksum bytes in sending order (low byte of the standard value first).
void Crc16Bytes(const QByteArray& data, std::array<uint8_t, 2>& crc);
QByteArray Crc16Bytes(const QByteArray& data);

} // namespace UnitCRC16
