#include "platform/platecam/PlateCameraSdk.h"

#include "platform/text/Gbk.h"

#include <algorithm>

namespace PlateCamera {

QByteArray fitText(const QByteArray& text, int bufferSize) {
    if (bufferSize <= 1) {
        return {};
    }
    const qsizetype zero = text.indexOf('\0');
    const QByteArray head = zero < 0 ? text : text.left(zero);
    return Gbk::cutAtCharBoundary(head, bufferSize - 1);
}

void copyText(std::span<char> buffer, const QByteArray& text) {
    if (buffer.empty()) {
        return;
    }
    std::fill(buffer.begin(), buffer.end(), '\0');
    const QByteArray fitted = fitText(text, static_cast<int>(buffer.size()));
    std::copy(fitted.begin(), fitted.end(), buffer.begin());
}

} // namespace PlateCamera
