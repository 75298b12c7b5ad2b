#pragma once
// The station's screen font: 宋体, with fallbacks that carry the same
// characters on Linux.

#include <QFont>
#include <QStringList>

inline QFont stationFont(int pixelSize, bool bold = false) {
    static const QStringList families{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}
