/*
 * Turns Unicode text into code page 936 bytes and back through iconv, with UTF-8 as the form on
 * the Unicode side. Both directions share one conversion loop and tell it how to step over bad
 * input; empty input returns before a converter is opened. Length and cutting count encoded bytes,
 * not characters.
 */
#include "platform/text/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace Gbk {
namespace {

// Converts with iconv; an input sequence the target cannot hold is replaced
// by "?" and the walk goes on after it.
QByteArray convert(const char* to, const char* from, const QByteArray& in, int badStep) {
    iconv_t cd = iconv_open(to, from);
    // Without a converter the input comes back unchanged, so encode then yields UTF-8 bytes.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return in;
    }
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<qsizetype>(sizeof(buf) - dstLeft));
        if (rc != static_cast<size_t>(-1)) {
            break;
        }
        // The buffer is full, but iconv has moved src past what it converted, so the next round
        // goes on from there.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL: skip one source character and put "?" instead.
        out.append('?');
        size_t step = 1;
        if (badStep == 0) { // UTF-8 source: skip the whole sequence
            unsigned char c = static_cast<unsigned char>(*src);
            step = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        }
        // A broken sequence may announce more bytes than are left: a final 0xE4 asks for 3 and
        // gets 1. Without the limit srcLeft would wrap around.
        step = std::min(step, srcLeft);
        src += step;
        srcLeft -= step;
        // Puts the converter back into its initial state after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray encode(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return convert("CP936", "UTF-8", text.toUtf8(), 0);
}

QString decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    return QString::fromUtf8(convert("UTF-8", "CP936", bytes, 1));
}

int byteLength(const QString& text) { return static_cast<int>(encode(text).size()); }

QByteArray cutAtCharBoundary(const QByteArray& bytes, int maxBytes) {
    if (maxBytes <= 0) {
        return {};
    }
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    int i = 0;
    int lastEnd = 0;
    while (i < bytes.size()) {
        // Characters of 2, 1 and 2 bytes cut at 4: the ends are 2, 3 and 5, so 3 bytes stay.
        int len = isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + len > maxBytes) {
            break;
        }
        i += len;
        lastEnd = i;
    }
    return bytes.left(lastEnd);
}

} // namespace Gbk
