#pragma once
// The card number of an NFC card as the card forms show and compare it.

#include <QString>

namespace flows {

// The card reader types the card's number as decimal digits. The number is
// the trimmed text read as a 64-bit integer, written in upper-case
// hexadecimal with at least 8 digits; a text that is not a number counts as
// 0. Numbers up to 2^64-1 are taken whole (cards carry unsigned numbers); a
// negative number is written as its 64-bit two's complement.
QString NfcCardNumber(const QString& typed);

} // namespace flows
