/*
 * Encrypts short texts for storage and opens them again, with keys derived from material that is
 * read once and then shared behind a mutex. protect draws a nonce, encrypts, and puts a tag over
 * nonce and cipher text. unprotect takes the same layout apart and checks the tag before it
 * decrypts. Both sides must agree on the sizes, the order of the parts and the derivation labels,
 * or texts already stored no longer open.
 */
#include "foundation/ProtectedText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <mutex>

namespace ProtectedText {
namespace {

constexpr int NonceSize = 16;
constexpr int TagSize = 32;

std::mutex g_lock;
QByteArray g_material; // empty: read from the machine

QByteArray machineMaterial() {
    // Held over the check and the fill, so that concurrent first calls settle on one value. The
    // mutex is not recursive: no caller may hold it already.
    std::lock_guard guard(g_lock);
    if (!g_material.isEmpty()) {
        return g_material;
    }
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray id = f.readAll().trimmed();
            if (!id.isEmpty()) {
                g_material = id;
                return g_material;
            }
        }
    }
    g_material = QByteArrayLiteral("weighstation-no-machine-id");
    return g_material;
}

// The purpose is the message and the machine material part of the key, so "encrypt" and
// "authenticate" give two unrelated keys. Changing either label or the suffix changes the keys of
// every stored text.
QByteArray derive(const char* purpose) {
    return QMessageAuthenticationCode::hash(QByteArray(purpose), machineMaterial() + "|weighstation-secret-v1",
                                            QCryptographicHash::Sha256);
}

QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// XORs data with the key stream of the nonce (HMAC-SHA256 of nonce | counter).
QByteArray crypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& data) {
    QByteArray out = data;
    QByteArray block;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i % 32 == 0) {
            // Each block covers 32 bytes, the size of a SHA-256 result: byte 40 uses counter 1 and
            // block[8]. The counter goes in with its high byte first. Since XOR undoes itself, the
            // same function encrypts and decrypts.
            const quint32 counter = static_cast<quint32>(i / 32);
            QByteArray input = nonce;
            input.append(static_cast<char>(counter >> 24));
            input.append(static_cast<char>(counter >> 16));
            input.append(static_cast<char>(counter >> 8));
            input.append(static_cast<char>(counter));
            block = hmac(key, input);
        }
        out[i] = static_cast<char>(out[i] ^ block[i % 32]);
    }
    return out;
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Differences are gathered over the whole length, so the time taken does not tell where the
    // first one lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace

QString protect(const QString& clear) {
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    // The generator fills whole 32-bit words, four for 16 bytes, so NonceSize must stay a multiple
    // of 4. A fresh nonce per call keeps the key stream from being reused.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(nonce.data()),
                                         reinterpret_cast<quint32*>(nonce.data() + NonceSize));
    const QByteArray cipher = crypt(derive("encrypt"), nonce, clear.toUtf8());
    const QByteArray tag = hmac(derive("authenticate"), nonce + cipher);
    return Prefix + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

bool isProtected(const QString& stored) {
    return stored.startsWith(Prefix);
}

std::optional<QString> unprotect(const QString& stored) {
    if (!isProtected(stored)) {
        return std::nullopt;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(Prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty clear text decodes to exactly 48 bytes and is valid; it comes back as an empty
    // string, which is distinct from nullopt.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize) {
        return std::nullopt;
    }
    const QByteArray& bytes = decoded.decoded;
    const QByteArray nonce = bytes.left(NonceSize);
    const QByteArray cipher = bytes.mid(NonceSize, bytes.size() - NonceSize - TagSize);
    const QByteArray tag = bytes.right(TagSize);
    if (!equalConstantTime(tag, hmac(derive("authenticate"), nonce + cipher))) {
        return std::nullopt;
    }
    return QString::fromUtf8(crypt(derive("encrypt"), nonce, cipher));
}

void setKeyMaterialForTests(const QByteArray& material) {
    // Empty material makes the next derivation read the machine's again.
    std::lock_guard guard(g_lock);
    g_material = material;
}

} // namespace ProtectedText
