#pragma once
// The forms' utility unit, its QtCore half: the keyed settings store on
// bin/FormLayout.ini, the paths of the settings files and the pure rule of the
// numeric key filter. The widget half (grid profiles, grid shortcuts, the key
// filter on edit fields and grid cells) lives in station/ui/UMyUtilsGrid.h.

#include "platform/ini/IniFile.h"

#include <QChar>
#include <QString>

namespace UMyUtils {

// Marker key of a FormLayout.ini section and the value that dooms it: a section
// holding "!@#DelFlag" = "!@#123" is erased at its next read.
inline const QString DelFlagKey = QStringLiteral("!@#DelFlag");
inline const QString DelFlagValue = QStringLiteral("!@#123");

// <program>/bin/ (with the trailing "/"), and the two settings files in it.
QString BinDir();
QString FormLayoutPath();
QString GridsWidthPath();

// Creates bin/ when it is missing; throws IniFile::Error when it cannot.
void EnsureBinDir();

// The largest settings file that is read; a real one holds a few kilobytes.
inline constexpr qint64 MaxFormLayoutBytes = 1024 * 1024;

// The settings store. Section and key are stored upper-cased.
//  mode 0 read:   True and the trimmed value when the key exists (value stays
//                 unchanged otherwise); a section marked for erasing is erased
//                 and the read returns False.
//  mode 1 write:  writes value as it stands (untrimmed); the mark stays. True.
//  mode 2 delete: deletes an existing key and marks its section; False when the
//                 key does not exist (and no mark is written).
//  other modes:   False.
// File errors propagate as IniFile::Error. The file is written owner-only: it
// holds the back-end login password.
bool FormIniValue(const QString& section, const QString& key, QString& value, int mode);

// The same store for a pass over many keys (LoadSaveSettings): the file is
// read once, when the store is made, and every key is answered from that copy;
// each write still reaches the file at once. Making the store also makes an
// existing file owner-only. A file larger than MaxFormLayoutBytes is refused
// with a line in the error log: it reads as empty (every setting keeps its
// default) and writes throw IniFile::Error, so it stays as it is. Throws
// IniFile::Error when bin/ cannot be created.
class FormIniStore final {
public:
    FormIniStore();
    // FormIniValue's modes.
    bool value(const QString& section, const QString& key, QString& value, int mode);
    bool refused() const { return m_ini.tooLarge(); }

private:
    IniFile m_ini;
};

// The rule of the numeric key filter, free of widgets: `text` is the field's
// text (trimmed here), selStart/selEnd the 0-based selection (selEnd =
// selStart + selection length). Returns `key`, or QChar(0) when it is refused.
// Modes 0-9 (the grid modes 20-29 give the same rules as mode - 20):
//  0 identifiers ("-", digits, letters, "_"), 1 any printable key, both with no
//  leading "-", "_" or "."; 2-8 numbers with 0, 1, 2, 3, 4, 5 or 1000 decimals;
//  9 every printable key. Control keys always pass, the apostrophe never does.
// Other modes let every key but the apostrophe pass.
QChar NumberKeyRule(const QString& text, int selStart, int selEnd, QChar key, int mode);

} // namespace UMyUtils
