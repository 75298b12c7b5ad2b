#include "foundation/velkToolUnit_image.h"

namespace velkToolUnit_image {

bool DownloadUrlToStream(const QString& url, QByteArray& stream) {
    (void)url;
    stream.clear();
    return false;
}

} // namespace velkToolUnit_image
