/*
 * Prints one bill ticket at a time for a weighing entry and reports how it went. Print() either
 * queues a request while m_busy is set or runs printNow(), which picks the ticket through
 * ChooseBillTicket, fills a copy of the entry and hands it to the ticket port. The caller's
 * callback runs next, and a zero-delay timer then takes the following request from the queue.
 * PrintBeside() sets the same busy flag for tickets made elsewhere. Progress and failure texts go
 * through the talk port.
 */
#include "station/core/BillTicketPrint.h"

#include "backend/TicketEngine.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"

#include <exception>

namespace Station {

namespace {

int billFlag(const TVCarWeightInfo& entry) {
    return NumberFormat::toInt(entry.carFlag);
}

// Only the first text is trimmed, so the entry's code belongs there and the constant second.
bool sameCode(const QString& a, const QString& b) {
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// For example, a sale with flag 2 gives Load on the input printer with the arrival time; with flag
// 3 it gives StkOutSale on the output printer with the leaving time and a stock bill lookup.
TicketChoice ChooseBillTicket(const TVCarWeightInfo& entry) {
    TicketChoice c;
    const int flag = billFlag(entry);
    const bool sale = sameCode(entry.tableCode, UnitKestrom::TableCodeSale);
    const bool purchase = sameCode(entry.tableCode, UnitKestrom::TableCodePurchase);
    if (sameCode(entry.tableCode, UnitKestrom::TableCodeCarLog)) {
        c.ok = true; // a vehicle passing without goods gets no ticket
        return c;
    }
    // Here ok stays false, so printNow() treats the entry as a failed ticket, unlike the car log
    // case above, which succeeds silently.
    if ((!sale && !purchase) || flag < 2) {
        return c;
    }
    c.prints = true;
    if (flag == 2) {
        c.ticket = sale ? BillTicket::Load : BillTicket::Unload;
        c.printer = TicketPrinter::Input;
        // A pointer to member names the field without reading it; printNow() applies it to its own
        // copy.
        c.weighTime = &TVCarWeightInfo::carArriveWeightTime;
        return c;
    }
    c.printer = TicketPrinter::Output;
    c.weighTime = &TVCarWeightInfo::carLeaveWeightTime;
    if (sale) {
        c.ticket = BillTicket::StkOutSale;
        c.stockBill = StockBill::OutBySourceVoucherId;
    } else {
        c.ticket = BillTicket::StkInPurchase;
        if (entry.shipFlag == QLatin1String("0")) {
            c.stockBill = StockBill::InByArrivalBillNo;
        }
    }
    return c;
}

BillTicketPrint::BillTicketPrint(MainScreenState& core, TicketPort& tickets, TalkPort& talk, TimerPort& timers)
    : m_core(core), m_tickets(tickets), m_talk(talk), m_timers(timers) {}

void BillTicketPrint::Print(const TVCarWeightInfo& entry, bool reprint, Done done) {
    if (m_busy) {
        // The entry is copied into the request, so the caller's object may change or vanish before
        // its turn comes.
        m_queue.push_back(Request{entry, reprint, std::move(done)});
        return;
    }
    const bool ok = printNow(entry, reprint);
    // m_busy is already false here, so a callback that calls Print() gets its ticket at once,
    // ahead of the queue. Exceptions are caught so that the queue below still moves on.
    if (done) {
        try {
            done(ok);
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("PrintBillTicket: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            velkLogUnit::WriteErrorLog(QStringLiteral("PrintBillTicket: unknown error"));
        }
    }
    if (!m_busy && !m_queue.empty()) {
        std::weak_ptr<bool> alive = m_alive;
        // The timer lets the current call return before the next ticket starts, instead of nesting
        // one print inside another.
        m_timers.singleShot(0, [this, alive] {
            if (!alive.expired()) {
                runQueued();
            }
        });
    }
}

void BillTicketPrint::PrintReported(const TVCarWeightInfo& entry, bool reprint, Reported reported) {
    // Print() calls this straight after printNow(), so m_failure still belongs to this ticket,
    // even for one that had waited in the queue.
    Print(entry, reprint, [this, reported = std::move(reported)](bool ok) {
        if (reported) {
            reported(ok, ok ? QString() : m_failure);
        }
    });
}

bool BillTicketPrint::PrintBeside(const std::function<bool()>& print) {
    if (m_busy || !print) {
        return false;
    }
    m_busy = true;
    bool ok = false;
    try {
        ok = print();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("PrintBeside: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("PrintBeside: unknown error"));
    }
    // Reached after an exception too, since both handlers fall through; otherwise every later
    // ticket would stay queued.
    m_busy = false;
    if (!m_queue.empty()) {
        std::weak_ptr<bool> alive = m_alive;
        m_timers.singleShot(0, [this, alive] {
            if (!alive.expired()) {
                runQueued();
            }
        });
    }
    return ok;
}

void BillTicketPrint::runQueued() {
    // Another print may have started, or emptied the queue, before the timer fired. Returning
    // loses nothing, because the print that is running schedules the queue again when it ends.
    if (m_busy || m_queue.empty()) {
        return;
    }
    Request next = std::move(m_queue.front());
    m_queue.pop_front();
    Print(next.entry, next.reprint, std::move(next.done));
}

bool BillTicketPrint::printNow(const TVCarWeightInfo& entry, bool reprint) {
    m_failure.clear();
    if (entry.carArriveNo.trimmed().isEmpty()) {
        // The tickets are made out on the entry's weighing number: without it
        // the weighing stays recorded but its ticket fails like any other.
        TVCarWeightInfo copy = entry;
        copy.msg = NoWeighingNumberText;
        m_failure = copy.msg;
        reportFailure(copy);
        flashFailed();
        return false;
    }
    m_busy = true;
    TVCarWeightInfo copy = entry;
    copy.headPrintMode = m_core.excelOut ? QStringLiteral("ExcelOut") : QStringLiteral("PrintOut");
    copy.headPrintCompany = m_core.settings.printCompany.trimmed();
    showPanel(reprint ? ReprintingText : PrintingText);

    bool ok = false;
    bool failed = false;
    try {
        const TicketChoice choice = ChooseBillTicket(copy);
        if (!choice.prints) {
            ok = choice.ok;
            if (!ok) {
                copy.msg =
                    QStringLiteral("没有对应的小票(%1,%2)").arg(copy.tableCode.trimmed(), copy.carFlag.trimmed());
                failed = true;
            }
        } else {
            copy.printerName =
                choice.printer == TicketPrinter::Input ? m_core.settings.inputPrinter : m_core.settings.outputPrinter;
            // Reads the field that ChooseBillTicket named; weighTime is set on every path where
            // prints is true.
            copy.weighTime = copy.*choice.weighTime;
            if (reprint) {
                copy.reprintMark = TicketEngine::ReprintMark;
                copy.reprintTime = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            }
            if (choice.stockBill) {
                const QString& key = *choice.stockBill == StockBill::OutBySourceVoucherId ? copy.billId : copy.billNo;
                // When no stock bill is found the ticket is still printed, with stockBillNo as the
                // entry had it.
                if (const std::optional<QString> billNo = m_tickets.findStockBill(*choice.stockBill, key)) {
                    copy.stockBillNo = *billNo;
                }
            }
            ok = m_tickets.printBill(choice.ticket, copy);
            failed = !ok;
        }
    } catch (const std::exception& e) {
        copy.msg = QString::fromLocal8Bit(e.what());
        ok = false;
        failed = true;
    } catch (...) {
        copy.msg = QStringLiteral("unknown error");
        ok = false;
        failed = true;
    }
    m_busy = false;
    if (failed) {
        // A blank reason is replaced by the general text, so PrintReported() has something to hand
        // over for each failure.
        m_failure = copy.msg.trimmed().isEmpty() ? PrintFailedText : copy.msg.trimmed();
        reportFailure(copy);
        flashFailed();
    } else {
        hidePanel();
    }
    return ok;
}

void BillTicketPrint::reportFailure(const TVCarWeightInfo& copy) {
    const QString number = copy.carArriveNo.trimmed();
    // Without a weighing number the line is identified by the plate, as 车号: followed by carNo.
    const QString line = (number.isEmpty() ? QStringLiteral("车号:") + copy.carNo.trimmed() : number) +
                         QLatin1Char(' ') + PrintFailedText + QLatin1Char(':') + copy.msg;
    velkLogUnit::WriteErrorLog(line);
    m_talk.MemoLog(line);
}

void BillTicketPrint::showPanel(const QString& text) {
    ++m_panelShown;
    m_talk.ShowProgress(text);
}

void BillTicketPrint::hidePanel() {
    showPanel(QString());
}

void BillTicketPrint::flashFailed() {
    showPanel(PrintFailedText);
    // The number is taken after the text is shown. If it was 7 and another ticket has since raised
    // it to 8, the timer leaves the panel alone.
    const quint64 shown = m_panelShown;
    std::weak_ptr<bool> alive = m_alive;
    m_timers.singleShot(PrintFailedShowMs, [this, alive, shown] {
        if (!alive.expired() && m_panelShown == shown) {
            hidePanel();
        }
    });
}

} // namespace Station
