#include "platform/printing/Printers.h"

#include <cups/cups.h>

namespace Printers {

namespace {

// One snapshot of the destinations, freed on every path.
class Destinations final {
public:
    Destinations() { m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests); }
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    int count() const { return m_count; }
    const cups_dest_t& at(int i) const { return m_dests[i]; }

private:
    cups_dest_t* m_dests = nullptr;
    int m_count = 0;
};

} // namespace

QStringList names() {
    QStringList out;
    Destinations dests;
    for (int i = 0; i < dests.count(); ++i) {
        const cups_dest_t& d = dests.at(i);
        if (d.instance == nullptr) {
            out << QString::fromUtf8(d.name);
        }
    }
    out.sort();
    return out;
}

QString defaultName() {
    Destinations dests;
    for (int i = 0; i < dests.count(); ++i) {
        const cups_dest_t& d = dests.at(i);
        if (d.is_default) {
            return QString::fromUtf8(d.name);
        }
    }
    return {};
}

bool exists(const QString& name) {
    return !name.isEmpty() && names().contains(name);
}

} // namespace Printers
