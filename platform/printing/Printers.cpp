/*
 * Looks up print queues and submits PDF jobs through CUPS. Each lookup takes a fresh snapshot of
 * the destinations and frees it on leaving, so a queue may vanish between a successful exists and
 * a later printPdf. Printing does not look the queue up itself; it collects the options, submits
 * the file and passes on CUPS's own error text.
 */
#include "platform/printing/Printers.h"

#include <QByteArray>

#include <cups/cups.h>

#include <algorithm>

namespace Printers {

namespace {

// One snapshot of the destinations, freed on every path.
class Destinations final {
public:
    Destinations() { m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests); }
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    // Two owners would free the same array, so copying is barred.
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
        // An instance carries its queue's name with a separate set of options, so listing it would
        // repeat the name.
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

PrintResult printPdf(const QString& queue, const QString& pdfFile, const QString& title, int copies,
                     double paperWidthMm, double paperHeightMm) {
    PrintResult r;
    cups_option_t* options = nullptr;
    int count = 0;
    // cupsAddOption may move the array, so the pointer and the returned count are both carried
    // from call to call. Copies of 0 or less become 1.
    count = cupsAddOption("copies", QByteArray::number(std::max(copies, 1)).constData(), count, &options);
    // Both sizes must be positive, else no media option is sent; 80 by 200 gives
    // om_ticket_80.00x200.00mm.
    if (paperWidthMm > 0 && paperHeightMm > 0) {
        // A self-describing paper name; the scheduler picks the queue's paper of that size.
        const QByteArray media = "om_ticket_" + QByteArray::number(paperWidthMm, 'f', 2) + "x" +
                                 QByteArray::number(paperHeightMm, 'f', 2) + "mm";
        count = cupsAddOption("media", media.constData(), count, &options);
    }
    count = cupsAddOption("document-format", "application/pdf", count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), pdfFile.toLocal8Bit().constData(),
                                   title.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    // CUPS returns a job id, or 0 on failure; a positive id means the job was queued, not that it
    // has been printed.
    r.ok = job > 0;
    if (!r.ok) {
        r.error = QString::fromUtf8(cupsLastErrorString());
    }
    return r;
}

} // namespace Printers
