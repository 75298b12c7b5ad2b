// The main screen's weighing: the station's names for the pre-check, the
// snapshots, the bill weighing, the weigh timers and buttons and the bill
// tickets, forwarding to the lanes' weighing in the core.

#include "station/ui/UFrmMain_orvane.h"

#include "foundation/velkLogUnit.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "station/core/BillTicketPrint.h"
#include "station/core/LaneControl.h"
#include "station/core/LaneWeighing.h"
#include "station/ui/WeighingPortsReal.h"
#include "station/ui/SlotGuard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace {

using StationUi::guarded;

} // namespace

// The widgets the weigh and reprint buttons touch.
class TFrmMain_orvane::WeighingScreen final : public Station::WeighingScreenPort {
public:
    // The screen keeps only a reference to the form, so it must not outlive it; it lives inside
    // WeighingParts, which the form holds.
    explicit WeighingScreen(TFrmMain_orvane& form) : m_form(form) {}

    // Lane 2 picks lane B's button and any other number lane A's, the same rule as in weighing().
    // For example, lane 2 with passwordButton true and visible false hides BtnWeightPasswordB.
    void setWeighButtonVisible(int lane, bool passwordButton, bool visible) override {
        QPushButton* b = lane == 2 ? (passwordButton ? m_form.BtnWeightPasswordB : m_form.BtnWeightB)
                                   : (passwordButton ? m_form.BtnWeightPasswordA : m_form.BtnWeightA);
        b->setVisible(visible);
    }
    void setReprintButtonVisible(int lane, bool visible) override {
        (lane == 2 ? m_form.BtnPrintBDB : m_form.BtnPrintBDA)->setVisible(visible);
    }
    void focusPlateField(int lane) override {
        (lane == 2 ? m_form.edt_carNo_output : m_form.edt_carNo_input)->setFocus();
    }
    void showMessage(const QString& text) override { m_form.ShowOkMessage(text); }
    void reload() override { m_form.ReloadConfiguration(); }
    bool loadDeviceRecordAgain() override { return m_form.LoadDeviceRecordAgain(); }
    void laneChanged(int lane) override { m_form.ShowLaneState(lane); }
    // The repaint draws the new text at once instead of at the next turn of the event loop, so the
    // operator sees it even while the caller goes on working.
    void messageChanged() override {
        m_form.edt_msg->setText(m_form.m_core.messageText);
        m_form.edt_msg->repaint();
    }

private:
    TFrmMain_orvane& m_form;
};

// Owns what the weighing needs besides the form. Members are destroyed in reverse order of
// declaration, so the lanes go first; they are given pointers to the print, the screen and the
// snapshots, and must stay declared after them.
struct TFrmMain_orvane::WeighingParts {
    explicit WeighingParts(TFrmMain_orvane& form) : screen(form) {}
    ~WeighingParts() {
        // The program ends: an office still starting gives up.
        if (warmUpStarted) {
            // Only StartOfficeWarmUp sets the flag, so a form that did not ask for the office
            // skips this call.
            Spreadsheet::finishOfficeWarmUp();
        }
    }
    // The lanes hold pointers to members of this object, so it must stay where it was built.
    // Deleting the copies rules out implicit moves as well.
    WeighingParts(const WeighingParts&) = delete;
    WeighingParts& operator=(const WeighingParts&) = delete;

    Station::MonitorSnapshots snapshots;
    Station::BillTicketRoutines tickets;
    WeighingScreen screen;
    std::unique_ptr<Station::BillTicketPrint> print;
    // Index 0 is lane A and index 1 lane B; both are null until WireWeighing has got past its port
    // check.
    std::array<std::unique_ptr<Station::LaneWeighing>, 2> lanes;
    bool warmUpStarted = false;
};

// Creates the parts on first use, so WireWeighing and StartOfficeWarmUp may come in either order.
// Code that only asks whether the weighing is there looks at m_weighing instead and creates
// nothing.
TFrmMain_orvane::WeighingParts& TFrmMain_orvane::weighingParts() {
    if (!m_weighing) {
        m_weighing = std::make_shared<WeighingParts>(*this);
    }
    return *m_weighing;
}

// Builds the ticket print and both lanes' weighing, then connects buttons and timers. Both lanes
// share one print, which uses the talk and timer ports of lane A. It may be called again: the
// objects are replaced and the connections are not doubled.
void TFrmMain_orvane::WireWeighing(Station::LaneControl& laneA, Station::LaneControl& laneB, QTimer* weighTimerA,
                                   QTimer* weighTimerB) {
    Station::LanePorts& ports = laneA.ports();
    // The print is built from references to both ports, so a null one ends the wiring here. On a
    // first call the lanes then stay null, and the forwarding methods below answer with false or
    // do nothing.
    if (ports.talk == nullptr || ports.timers == nullptr) {
        velkLogUnit::WriteErrorLog(QStringLiteral("WireWeighing: the lanes have no talk or timer port"));
        return;
    }
    WeighingParts& parts = weighingParts();
    // On a repeated call the old lanes must go before the print is replaced, because they still
    // point to the old one.
    parts.lanes = {};
    parts.print = std::make_unique<Station::BillTicketPrint>(m_core, parts.tickets, *ports.talk, *ports.timers);
    const Station::WeighingPorts weighingPorts{&parts.snapshots, &parts.screen, parts.print.get()};
    parts.lanes[0] = std::make_unique<Station::LaneWeighing>(laneA, weighingPorts);
    parts.lanes[1] = std::make_unique<Station::LaneWeighing>(laneB, weighingPorts);
    // Only lane A's weighing is handed to the flows; lane B has no part in them here.
    WireFlows(*parts.lanes[0], parts.screen, parts.print.get());

    // UniqueConnection refuses a second identical connection, so after a repeated wiring one click
    // still starts one weighing. It works with member function pointers but not with lambdas, so
    // these slots have to remain methods.
    connect(BtnWeightA, &QPushButton::clicked, this, &TFrmMain_orvane::BtnWeightAClick, Qt::UniqueConnection);
    connect(BtnWeightB, &QPushButton::clicked, this, &TFrmMain_orvane::BtnWeightBClick, Qt::UniqueConnection);
    connect(BtnWeightPasswordA, &QPushButton::clicked, this, &TFrmMain_orvane::BtnWeightPasswordAClick,
            Qt::UniqueConnection);
    connect(BtnWeightPasswordB, &QPushButton::clicked, this, &TFrmMain_orvane::BtnWeightPasswordBClick,
            Qt::UniqueConnection);
    connect(BtnPrintBDA, &QPushButton::clicked, this, &TFrmMain_orvane::BtnPrintBDAClick, Qt::UniqueConnection);
    connect(BtnPrintBDB, &QPushButton::clicked, this, &TFrmMain_orvane::BtnPrintBDBClick, Qt::UniqueConnection);
    // Either weigh timer may be null; that lane then gets no ticks from here, while its buttons
    // still work.
    if (weighTimerA != nullptr) {
        connect(weighTimerA, &QTimer::timeout, this, &TFrmMain_orvane::inputTimerTimer, Qt::UniqueConnection);
    }
    if (weighTimerB != nullptr) {
        connect(weighTimerB, &QTimer::timeout, this, &TFrmMain_orvane::outputTimerTimer, Qt::UniqueConnection);
    }
}

// Asks for the office program once per form. The zero timer delays the start until control is back
// in the event loop, and it is dropped if the form is destroyed before that.
void TFrmMain_orvane::StartOfficeWarmUp() {
    WeighingParts& parts = weighingParts();
    if (parts.warmUpStarted) {
        return;
    }
    // Set now and not in the timer's callback, so that a second call before the timer fires
    // returns early.
    parts.warmUpStarted = true;
    // After the window has been drawn; the office starts on a thread of its own.
    QTimer::singleShot(0, this, [] {
        // The callback captures nothing of the form, so it may still run after the form is gone.
        // An empty error text means success and is not logged.
        Spreadsheet::warmUpOffice([](const QString& error) {
            if (!error.isEmpty()) {
                velkLogUnit::WriteErrorLog(QStringLiteral("打印软件启动失败:") + error);
            }
        });
    });
}

// Returns null in two cases: no parts exist yet, or StartOfficeWarmUp created them before the
// lanes were wired. Callers must therefore check the result each time. Lane 2 gives index 1; any
// other number gives index 0.
Station::LaneWeighing* TFrmMain_orvane::weighing(int lane) {
    if (!m_weighing) {
        return nullptr;
    }
    return m_weighing->lanes[lane == 2 ? 1 : 0].get();
}

// A lane that is not wired fails the pre-check, so the caller does not go on to weigh on it.
bool TFrmMain_orvane::PrecheckLaneA(const QString& arriveType) {
    Station::LaneWeighing* w = weighing(1);
    return w != nullptr && w->PrecheckLane(arriveType);
}

bool TFrmMain_orvane::PrecheckLaneB(const QString& arriveType) {
    Station::LaneWeighing* w = weighing(2);
    return w != nullptr && w->PrecheckLane(arriveType);
}

// Without a wired lane, done gets false before this method returns, so a caller waiting for the
// answer is not left hanging. An empty done is allowed on that path.
void TFrmMain_orvane::UploadSnapshotsA(std::function<void(bool)> done) {
    if (Station::LaneWeighing* w = weighing(1)) {
        w->UploadSnapshots(std::move(done));
    } else if (done) {
        done(false);
    }
}

void TFrmMain_orvane::UploadSnapshotsB(std::function<void(bool)> done) {
    if (Station::LaneWeighing* w = weighing(2)) {
        w->UploadSnapshots(std::move(done));
    } else if (done) {
        done(false);
    }
}

// The answer comes through done, as with the snapshots: a lane that is not wired reports false at
// once, otherwise the lane's weighing takes over the callback.
void TFrmMain_orvane::BillWeighLaneA(const QString& arriveType, bool check, std::function<void(bool)> done) {
    if (Station::LaneWeighing* w = weighing(1)) {
        w->BillWeighLane(arriveType, check, std::move(done));
    } else if (done) {
        done(false);
    }
}

void TFrmMain_orvane::BillWeighLaneB(const QString& arriveType, bool check, std::function<void(bool)> done) {
    if (Station::LaneWeighing* w = weighing(2)) {
        w->BillWeighLane(arriveType, check, std::move(done));
    } else if (done) {
        done(false);
    }
}

// Goes straight to the shared print, so no lane number is needed. If the print is not wired, the
// same reason is written to the log and handed to done, before this method returns.
void TFrmMain_orvane::PrintBillTicket(const TVCarWeightInfo& entry, bool reprint,
                                      Station::BillTicketPrint::Reported done) {
    if (m_weighing && m_weighing->print) {
        m_weighing->print->PrintReported(entry, reprint, std::move(done));
        return;
    }
    const QString reason = QStringLiteral("PrintBillTicket: the ticket print is not wired");
    velkLogUnit::WriteErrorLog(reason);
    if (done) {
        done(false, reason);
    }
}

// The input timer belongs to lane A and the output timer to lane B. A tick that finds no wired
// lane does nothing.
void TFrmMain_orvane::inputTimerTimer() {
    guarded("inputTimerTimer", [this] {
        if (Station::LaneWeighing* w = weighing(1)) {
            w->WeighTimerTick();
        }
    });
}

void TFrmMain_orvane::outputTimerTimer() {
    guarded("outputTimerTimer", [this] {
        if (Station::LaneWeighing* w = weighing(2)) {
            w->WeighTimerTick();
        }
    });
}

// The lane is looked up at each click and not stored, so a click after a repeated wiring reaches
// the new object.
void TFrmMain_orvane::BtnWeightAClick() {
    guarded("BtnWeightAClick", [this] {
        if (Station::LaneWeighing* w = weighing(1)) {
            w->BtnWeightClick();
        }
    });
}

void TFrmMain_orvane::BtnWeightBClick() {
    guarded("BtnWeightBClick", [this] {
        if (Station::LaneWeighing* w = weighing(2)) {
            w->BtnWeightClick();
        }
    });
}

// The password button has its own entry in the lane's weighing, apart from the plain weigh button;
// the lane decides what follows.
void TFrmMain_orvane::BtnWeightPasswordAClick() {
    guarded("BtnWeightPasswordAClick", [this] {
        if (Station::LaneWeighing* w = weighing(1)) {
            w->BtnWeightPasswordClick();
        }
    });
}

void TFrmMain_orvane::BtnWeightPasswordBClick() {
    guarded("BtnWeightPasswordBClick", [this] {
        if (Station::LaneWeighing* w = weighing(2)) {
            w->BtnWeightPasswordClick();
        }
    });
}

// Reprinting also goes through the lane and not directly to PrintBillTicket, as this method does
// not know which entry to print.
void TFrmMain_orvane::BtnPrintBDAClick() {
    guarded("BtnPrintBDAClick", [this] {
        if (Station::LaneWeighing* w = weighing(1)) {
            w->BtnPrintBDClick();
        }
    });
}

void TFrmMain_orvane::BtnPrintBDBClick() {
    guarded("BtnPrintBDBClick", [this] {
        if (Station::LaneWeighing* w = weighing(2)) {
            w->BtnPrintBDClick();
        }
    });
}
