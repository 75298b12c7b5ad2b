/*
 * Fits GBK texts into fixed-size buffers and supplies the default, waiting form of a posted
 * capture. Both text helpers end a text at its first zero byte and keep room for a terminator. The
 * capture runs trigger on local buffers, then trims what they hold before handing it to the
 * callback on the same thread.
 */
#include "platform/platecam/PlateCameraSdk.h"

#include "platform/text/Gbk.h"

#include <algorithm>
#include <array>
#include <vector>

namespace PlateCamera {

QByteArray fitText(const QByteArray& text, int bufferSize) {
    if (bufferSize <= 1) {
        return {};
    }
    const qsizetype zero = text.indexOf('\0');
    const QByteArray head = zero < 0 ? text : text.left(zero);
    // With bufferSize 4, three bytes remain, which take one two-byte character and not half of a
    // second.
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

bool PlateCameraSdk::postTrigger(Handle handle, std::function<void(const Capture& capture)> done) {
    std::array<char, CapturePlateBuffer> plate{};
    std::array<char, CaptureColourBuffer> colour{};
    std::vector<char> picture(CapturePictureBuffer);
    std::array<char, 128> result{};
    int pictureLength = 0;
    Capture capture;
    capture.result = trigger(handle, plate, colour, picture, pictureLength, result);
    // One is added because fitText reserves a byte for the zero: 17 leaves room for all 16.
    capture.plate = fitText(QByteArray(plate.data(), plate.size()), CapturePlateBuffer + 1);
    capture.colour = fitText(QByteArray(colour.data(), colour.size()), CaptureColourBuffer + 1);
    capture.picture = QByteArray(picture.data(), std::clamp(pictureLength, 0, CapturePictureBuffer));
    if (done) {
        done(capture);
    }
    return true;
}

} // namespace PlateCamera
