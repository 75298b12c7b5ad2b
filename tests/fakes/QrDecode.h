#pragma once
// Reads the QR codes of a picture back, as the bytes they carry (no character
// set conversion), for checking what a ticket's code says.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace Fakes {

QList<QByteArray> decodeQrCodes(const QImage& image);
QList<QByteArray> decodeQrCodes(const QString& pictureFile);

} // namespace Fakes
