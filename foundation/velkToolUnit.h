#pragma once
// Small routines the station's subsystems share: GUID texts, the station's
// registry values, finding and ending a program, MD5 digests, random digits,
// Unix milliseconds, the private-address test and single test utterances.

#include "platform/speech/SpeechEngine.h"

#include <QString>

namespace velkToolUnit {

// Every registry value of the station lives below this key path.
inline const QString RegistryRootKey = QStringLiteral("SOFTWARE\\VelkERP\\");
// Log of the registry routines, written whatever the debug switch says.
inline const QString RegistryLogName = QStringLiteral("machine");
// Log of the speech routines (follows the debug switch).
inline const QString SpeechLogName = QStringLiteral("SAPI_SpVoice");

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; empty when no GUID can be made.
QString NewGuidString();
// The same without braces (36 characters): the form of the device identity.
QString NewGuidNoBraces();
// The same without braces and hyphens (32 characters): picture file names.
QString NewGuid32();

// Writes value as the value name under RegistryRootKey + subKey, creating the key.
// Logs "写入注册表成功！" or "写入注册表失败！" with the error text under "machine".
bool WriteRegistryValue(const QString& subKey, const QString& name, const QString& value);
// Clears value, then reads it from RegistryRootKey + subKey. A missing key logs nothing;
// an existing key logs "读取注册表成功！" and the key path (value stays empty when the value is missing).
void ReadRegistryValue(const QString& subKey, const QString& name, QString& value);

// True when a running process has exeName as its executable name (compared without case).
bool ProcessExists(const QString& exeName);
// Ends the first process of that executable name whose executable lies in the program's
// folder; processes elsewhere are never ended. False when none matched or it could not be ended.
bool KillProcessByName(const QString& exeName);

// MD5 of the text folded to 7-bit characters (each other character counts as "?"),
// as 32 upper-case or lower-case hexadecimal digits.
void Md5Hex(const QString& s, QString& hex);
void Md5LowerHex(const QString& s, QString& hex);
QString Md5Hex(const QString& s);
QString Md5LowerHex(const QString& s);

// A random number of exactly n digits (n below 2 counts as 6, above 9 as 9).
void RandomDigits(int n, QString& s);
QString RandomDigits(int n);

// Milliseconds from 1970-01-01 00:00:00 to the local time of Clock::now(), less eight hours.
void UnixMillisUtc8(QString& s);
QString UnixMillisUtc8();

// True when the address, trimmed and without its "http://" or "https://", starts with
// "10.", "127.", "172." or "192.168." (case of the scheme ignored); host names never count.
bool IsPrivateNetworkUrl(const QString& url);

// Speaks the trimmed text through a new speech engine and waits until it is spoken.
// A blank text returns False at once; a failed creation logs "加载报错" under "SAPI_SpVoice".
bool SpeakText(const QString& text);
// Speaks the trimmed text through voice and waits; a failure logs "播放报错" under "SAPI_SpVoice".
bool SpeakWithVoice(const QString& text, SpeechEngine& voice);

} // namespace velkToolUnit
