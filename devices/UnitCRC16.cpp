#include "devices/UnitCRC16.h"

namespace UnitCRC16 {
namespace {

// The pair of 256-entry tables of the Modbus serial-line method: for each
// index the byte that enters the high and the low half of the register.
struct Tables {
    std::array<uint8_t, 256> hi{};
    std::array<uint8_t, 256> lo{};
};

constexpr Tables makeTables() {
    Tables t;
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
        t.lo[i] = static_cast<uint8_t>(crc & 0xFF);
        t.hi[i] = static_cast<uint8_t>(crc >> 8);
    }
    return t;
}

constexpr Tables kTables = makeTables();

// The standard value (low byte is sent first).
uint16_t standardCrc(const QByteArray& data) {
    uint8_t regLo = 0xFF;
    uint8_t regHi = 0xFF;
    for (const char c : data) {
        const uint8_t index = regLo ^ static_cast<uint8_t>(c);
        regLo = regHi ^ kTables.lo[index];
        regHi = kTables.hi[index];
    }
    return static_cast<uint16_t>((regHi << 8) | regLo);
}

} // namespace

uint16_t Crc16Modbus(const QByteArray& data) {
    const uint16_t crc = standardCrc(data);
    return static_cast<uint16_t>(((crc & 0xFF) << 8) | (crc >> 8));
}

void Crc16Bytes(const QByteArray& data, std::array<uint8_t, 2>& crc) {
    const uint16_t value = standardCrc(data);
    crc[0] = static_cast<uint8_t>(value & 0xFF);
    crc[1] = static_cast<uint8_t>(value >> 8);
}

QByteArray Crc16Bytes(const QByteArray& data) {
    std::array<uint8_t, 2> crc{};
    Crc16Bytes(data, crc);
    return QByteArray(reinterpret_cast<const char*>(crc.data()), 2);
}

} // namespace UnitCRC16
