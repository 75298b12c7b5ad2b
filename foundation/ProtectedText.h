#pragma once
// Secrets kept in the station's settings files (camera passwords) in a
// protected form instead of the clear: encrypted and authenticated with a
// key bound to this machine, so that the file shows nothing and a copy on
// another machine cannot be read. Together with owner-only files.
//
// Form: "ENC1:" + Base64 of nonce (16 bytes) | cipher text | tag (32 bytes);
// HMAC-SHA256 in counter mode as the key stream, HMAC-SHA256 over nonce and
// cipher text as the tag.

#include <QByteArray>
#include <QString>

#include <optional>

namespace ProtectedText {

inline const QString Prefix = QStringLiteral("ENC1:");

QString protect(const QString& clear);

// True for a text in the protected form (by its prefix).
bool isProtected(const QString& stored);

// The clear text; nothing when the text is not in the protected form, was
// changed, or was protected on another machine.
std::optional<QString> unprotect(const QString& stored);

// The machine-bound key material (from /etc/machine-id); tests may set their own.
void setKeyMaterialForTests(const QByteArray& material);

} // namespace ProtectedText
