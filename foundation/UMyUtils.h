#pragma once
// The forms' utility unit, its QtCore half: the keyed settings store on
// bin/FormLayout.ini, the paths of the settings files and the pure rule of the
// numeric key filter. The widget half (grid profiles, grid shortcuts, the key
// filter on edit fields and grid cells) lives in station/ui/UMyUtilsGrid.h.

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
