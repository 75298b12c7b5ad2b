/*
 * Parses an ini file into memory, answers reads from that copy and writes the whole text back
 * after a change. The constructors load the file; a write method refreshes the copy, edits it and
 * calls save(). Lines that are not key=value are kept as entries with an empty key, so comments
 * and blank lines survive a rewrite in place. Reads do not touch the file, so changes made
 * elsewhere show only after reload() or a write through this object.
 */
#include "platform/ini/IniFile.h"

#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Blanks inside the quotes are kept: a value of "  a " in quotes gives "  a ". Unequal quotes, or
// a single quote character alone, stay as they are.
QString unquote(QString v) {
    v = v.trimmed();
    if (v.size() >= 2) {
        QChar f = v.front();
        QChar l = v.back();
        if ((f == QLatin1Char('"') && l == QLatin1Char('"')) || (f == QLatin1Char('\'') && l == QLatin1Char('\''))) {
            v = v.mid(1, v.size() - 2);
        }
    }
    return v;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) { reload(); }

// A negative limit becomes 0, which means no limit.
IniFile::IniFile(QString path, qint64 maxBytes) : m_path(std::move(path)), m_maxBytes(qMax<qint64>(0, maxBytes)) {
    reload();
}

void IniFile::refresh() {
    if (!m_soleWriter) {
        reload();
    }
}

void IniFile::reload() {
    // The old copy goes first, so a file that cannot be opened leaves an empty one.
    m_head.clear();
    m_sections.clear();
    m_tooLarge = false;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    // One byte beyond the limit is enough to tell: with a limit of 100, reading 101 bytes shows
    // that the file is too large without loading the rest.
    const QByteArray bytes = m_maxBytes > 0 ? f.read(m_maxBytes + 1) : f.readAll();
    if (m_maxBytes > 0 && bytes.size() > m_maxBytes) {
        m_tooLarge = true;
        return;
    }
    const QString text = Gbk::decode(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (i == lines.size() - 1 && line.isEmpty()) {
            break; // the newline that ends the last line
        }
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            // For "[Net]" the closing bracket is at index 4, so three characters from index 1 are
            // taken.
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            m_sections.push_back(std::move(s));
            continue;
        }
        Entry e;
        const int eq = line.indexOf(QLatin1Char('='));
        // A line that starts with "=" or ";" is kept whole, without a key.
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            e.key = line.left(eq).trimmed();
            // Kept untrimmed, so blanks and quotes go back to the file unchanged; readString
            // cleans them.
            e.raw = line.mid(eq + 1);
        } else {
            e.raw = line;
        }
        if (m_sections.empty()) {
            m_head.push_back(std::move(e));
        } else {
            m_sections.back().entries.push_back(std::move(e));
        }
    }
}

// When a name occurs twice, the first section wins. The pointer holds only until m_sections
// changes.
const IniFile::Section* IniFile::findSection(const QString& name) const {
    const QString n = name.trimmed();
    for (const Section& s : m_sections) {
        if (sameName(s.name, n)) {
            return &s;
        }
    }
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

// The first matching key wins. A key that is present with an empty value gives an empty string,
// not the default; a default that is used is unquoted as well.
QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    if (const Section* s = findSection(section)) {
        const QString k = key.trimmed();
        for (const Entry& e : s->entries) {
            if (!e.key.isEmpty() && sameName(e.key, k)) {
                return unquote(e.raw);
            }
        }
    }
    return unquote(defaultValue);
}

// A missing key reads as empty, which does not convert, so missing, malformed ("12kg") and
// out-of-range values all give the default.
int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString& section, const QString& key) const {
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            if (!e.key.isEmpty() && sameName(e.key, key.trimmed())) {
                return true;
            }
        }
    }
    return false;
}

QStringList IniFile::sections() const {
    QStringList out;
    for (const Section& s : m_sections) {
        out << s.name;
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            if (!e.key.isEmpty()) {
                out << e.key;
            }
        }
    }
    return out;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // Must come before findSection, because a reload empties m_sections and would leave the
    // pointer dangling.
    refresh();
    Section* s = findSection(section);
    if (!s) {
        Section fresh;
        fresh.name = section.trimmed();
        m_sections.push_back(std::move(fresh));
        // Taken after the push_back, which may move the sections.
        s = &m_sections.back();
    }
    const QString k = key.trimmed();
    bool done = false;
    for (Entry& e : s->entries) {
        if (!e.key.isEmpty() && sameName(e.key, k)) {
            // Stored as given, with no quotes added, so blanks around the value are trimmed when
            // it is read.
            e.raw = value;
            done = true;
            break;
        }
    }
    if (!done) {
        // New keys go after the last key of the section, before trailing blank lines.
        auto pos = s->entries.end();
        // With a=1, b=2 and two blank lines, the new key lands after b=2. A comment line stops the
        // walk back, so the key goes below it.
        while (pos != s->entries.begin() && std::prev(pos)->key.isEmpty() && std::prev(pos)->raw.trimmed().isEmpty()) {
            --pos;
        }
        s->entries.insert(pos, Entry{k, value});
    }
    save();
}

// Removes every section of that name, not just the first, and writes only if one was there.
void IniFile::eraseSection(const QString& section) {
    refresh();
    const QString n = section.trimmed();
    const auto before = m_sections.size();
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, n); });
    if (m_sections.size() != before) {
        save();
    }
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    refresh();
    if (Section* s = findSection(section)) {
        const auto before = s->entries.size();
        // Duplicates of the key go too, but only within the first section of that name.
        std::erase_if(s->entries, [&](const Entry& e) { return !e.key.isEmpty() && sameName(e.key, key.trimmed()); });
        if (s->entries.size() != before) {
            save();
        }
    }
}

void IniFile::save() const {
    // The copy of an oversized file is empty, so writing it would wipe out the file.
    if (m_tooLarge) {
        throw Error(m_path.toStdString() + " is larger than " + std::to_string(m_maxBytes) +
                    " bytes: not read, and not rewritten");
    }
    QString text;
    auto put = [&text](const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            text += e.key.isEmpty() ? e.raw : e.key + QLatin1Char('=') + e.raw;
            text += QLatin1String("\r\n");
        }
    };
    put(m_head);
    for (const Section& s : m_sections) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        put(s.entries);
    }
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw Error("cannot create folder " + info.absolutePath().toStdString());
    }
    // The text goes to a temporary file that replaces the target at commit(); leaving by an
    // exception before that keeps the old file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw Error("cannot write " + m_path.toStdString() + ": " + out.errorString().toStdString());
    }
    if (m_ownerOnly) {
        // Applied to the temporary file before any text goes in, and carried along by the rename.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    out.write(Gbk::encode(text));
    // An earlier failed write also makes commit() fail, so the write above needs no check of its
    // own.
    if (!out.commit()) {
        throw Error("cannot write " + m_path.toStdString() + ": " + out.errorString().toStdString());
    }
}
