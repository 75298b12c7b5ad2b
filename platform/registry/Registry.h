#pragma once
// The station's machine-wide values: string values by key path (for example
// "SOFTWARE\VelkERP\qpegGamhfgf") in one ini-style file shared by every
// program of the station on this machine. A key path is a section, a value
// name a key; both are compared without regard to case, like the keys and
// values they stand for. Values are kept exactly as written (blanks and quotes
// included). "Key missing" and "value missing" are told apart.

#include <QString>

class Registry final {
public:
    enum class Status {
        Ok,           // read or written
        KeyMissing,   // no such key path
        ValueMissing, // the key path exists, the value does not
        Failed,       // the file could not be read or written, or a name is not storable; see error
    };

    struct Result {
        Status status = Status::Failed;
        QString value; // the value read (empty unless status is Ok)
        QString error; // what went wrong (only with Failed)
        bool ok() const { return status == Status::Ok; }
    };

    // /var/lib/weighstation/registry.ini
    static QString defaultPath();
    // The file every Registry() uses: defaultPath() unless tests moved it.
    static QString path();
    // Tests keep the machine's file untouched; an empty path restores the default.
    static void setPathForTests(const QString& path);

    Registry();
    explicit Registry(QString path);

    const QString& filePath() const { return m_path; }

    Result readString(const QString& keyPath, const QString& name) const;
    // Creates the key path when missing.
    Result writeString(const QString& keyPath, const QString& name, const QString& value);
    bool keyExists(const QString& keyPath) const;

    // "a\\b\\" and "A\b" name the same key; blanks and doubled separators are dropped.
    static QString normalizedKeyPath(const QString& keyPath);

private:
    QString m_path;
};
