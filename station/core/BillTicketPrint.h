#pragma once
// The bill ticket print of the main screen, one for the station: chooses the
// ticket of a weighing entry by its table code and bill flag, fills the print
// settings of a copy of the entry (printer, mode, title, weighing time,
// reprint mark), looks up the stock bill a second-weighing ticket names and
// prints it. The entry itself is never changed.
//
// One ticket at a time: a ticket asked for while another is being made (the
// office lets window messages run, so the other lane's weighing may finish
// meanwhile) is printed right after it.

#include "backend/UnitKestrom.h"
#include "station/core/MainScreenState.h"
#include "station/core/StationPorts.h"
#include "station/core/WeighingPorts.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace Station {

inline const QString PrintingText = QStringLiteral("正在打印,请稍等...");
inline const QString ReprintingText = QStringLiteral("正在补打,请稍等...");
inline const QString PrintFailedText = QStringLiteral("打印失败");
inline const QString NoWeighingNumberText = QStringLiteral("单据没有进场称重单号,无法打印");
inline constexpr int PrintFailedShowMs = 500;

// Which ticket an entry gets and how it is set up.
enum class TicketPrinter { None, Input, Output }; // "inputPrinter", "outputPrinter"

struct TicketChoice {
    bool prints = false; // False: no ticket (see ok)
    bool ok = false;     // the result when nothing is printed
    BillTicket ticket = BillTicket::Load;
    TicketPrinter printer = TicketPrinter::None;
    QString TVCarWeightInfo::*weighTime = nullptr;
    std::optional<StockBill> stockBill; // looked up first when set
};

// By table code (without regard to case) and bill flag (carFlag as an
// integer, 0 when no number); a purchase looks up its stock-in bill only when
// it went by road (shipFlag "0").
TicketChoice ChooseBillTicket(const TVCarWeightInfo& entry);

class BillTicketPrint final {
public:
    using Done = std::function<void(bool)>;
    // The result with the reason of a failure (empty when the ticket came out).
    using Reported = std::function<void(bool ok, const QString& reason)>;

    BillTicketPrint(MainScreenState& core, TicketPort& tickets, TalkPort& talk, TimerPort& timers);

    // PrintBillTicket: done (when given) receives the result, at once when no
    // other ticket is being made, else once this one has been printed. An
    // entry without weighing number (carArriveNo) is a failed ticket.
    void Print(const TVCarWeightInfo& entry, bool reprint, Done done = {});
    // Print, reporting the reason of a failure as well.
    void PrintReported(const TVCarWeightInfo& entry, bool reprint, Reported reported);

    // Another ticket of the station (the flows') under the same rule: print
    // runs at once and its result is returned; bill tickets asked for
    // meanwhile come out right after it. A ticket cannot wait inside the
    // window messages of the one being made, so while one is, print is not
    // run and the result is False.
    bool PrintBeside(const std::function<bool()>& print);

    bool busy() const { return m_busy; }

private:
    struct Request {
        TVCarWeightInfo entry;
        bool reprint = false;
        Done done;
    };

    bool printNow(const TVCarWeightInfo& entry, bool reprint);
    void reportFailure(const TVCarWeightInfo& copy);
    void showPanel(const QString& text);
    void flashFailed();
    void hidePanel();
    void runQueued();

    MainScreenState& m_core;
    TicketPort& m_tickets;
    TalkPort& m_talk;
    TimerPort& m_timers;
    bool m_busy = false;
    QString m_failure; // why the ticket whose done runs failed
    std::deque<Request> m_queue;
    quint64 m_panelShown = 0; // counts what the panel was given, so a late hide leaves a newer text alone
    // Timers that fire after this object is gone find it expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Station
