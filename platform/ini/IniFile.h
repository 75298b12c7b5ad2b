#pragma once
// Ini files with the semantics of the Windows profile routines the station
// was written against:
//  - section and key names are compared without regard to case;
//  - a value read is trimmed and one pair of surrounding quotes is dropped;
//  - a missing file reads as defaults;
//  - every write reaches the file at once (temporary file, then rename);
//  - the text is GBK with CR LF line ends.
// Write failures throw IniFile::Error; reads never throw.

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

class IniFile final {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    explicit IniFile(QString path);
    // A file larger than maxBytes is not read: it reads as empty, tooLarge()
    // says so, and every write throws Error, so that the file stays as it is.
    IniFile(QString path, qint64 maxBytes);

    const QString& path() const { return m_path; }
    bool tooLarge() const { return m_tooLarge; }

    // Files that hold secrets are written readable by the owner only.
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    // A write re-reads the file first (another object may have written it),
    // unless this object is its sole writer for a while: then writes change
    // the copy read last and save it, so that a pass over many keys reads the
    // file once.
    void setSoleWriter(bool soleWriter) { m_soleWriter = soleWriter; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    void writeString(const QString& section, const QString& key, const QString& value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    // Re-reads the file (another object may have written it).
    void reload();

private:
    struct Entry {
        QString key; // empty for a line that is not key=value (comment, blank)
        QString raw; // the value as it stands in the file, or the whole line
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    void save() const;

    void refresh();

    QString m_path;
    qint64 m_maxBytes = 0; // 0: no limit
    bool m_tooLarge = false;
    bool m_ownerOnly = false;
    bool m_soleWriter = false;
    std::vector<Entry> m_head; // lines before the first section
    std::vector<Section> m_sections;
};
