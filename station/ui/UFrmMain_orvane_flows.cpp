// The main screen's card, transfer and ship flows of lane A: the station's
// names for the dispatcher and its sub-flows, forwarding to flows::LaneAFlows,
// and the hidden flow buttons with the forms they open.

#include "station/ui/UFrmMain_orvane.h"

#include "backend/UnitOrvane.h"
#include "flows/LaneAFlows.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "station/core/LaneWeighing.h"
#include "station/core/Prompts.h"
#include "station/core/TransferTicketPrint.h"
#include "station/ui/SlotGuard.h"
#include "station/ui/UFrmBaseClassWeigh.h"
#include "station/ui/UFrmNFCMaterialCar.h"
#include "station/ui/UFrmNfc.h"
#include "station/ui/UFrmNfcCheck.h"
#include "station/ui/UFrmNfcShip.h"
#include "station/ui/UFrmPelta2_ShipOutside.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

using StationUi::guarded;

// The hidden flow buttons' place in the list bar.
constexpr int kFlowButtonWidth = 110;
constexpr int kFlowButtonHeight = 70;
constexpr int kFlowButtonFontPixels = 25;
// Paired by index with the buttons array in WireFlows. The steps of 160 leave a gap of 50 beside
// each button: the first one spans 260 to 370 and the next starts at 420.
constexpr int kFlowButtonLefts[] = {260, 420, 580, 740, 900, 1060};

// A card form opens for an admitted truck the lane has not weighed yet.
bool cardFormMayOpen(TFrmMain_orvane& form, const Station::Lane& lane) {
    // A plate of blanks alone counts as no plate. The refusals are spoken here, so callers just
    // return on False.
    if (lane.admittedPlate.trimmed().isEmpty()) {
        form.AnnounceLane(QStringLiteral("未识别到车牌号,无法绑定NFC"), Station::AnnounceBothLanes);
        return false;
    }
    // Trimmed and compared without regard to case, which is looser than the plain == the other
    // flow buttons use on the phase.
    if (lane.phase.trimmed().compare(Station::PhaseDone, Qt::CaseInsensitive) == 0) {
        form.AnnounceLane(QStringLiteral("已完成！无需重复刷卡"), Station::AnnounceBothLanes);
        return false;
    }
    return true;
}

// A sub-flow of lane A run by its flows; False while they are not wired.
template <typename... Params, typename... Args>
bool toLaneA(flows::LaneAFlows* f, bool (flows::LaneAFlows::*flow)(Params...), Args&... args) {
    // The null test comes first, so the member pointer is never called on nothing. The arguments
    // travel as references to the caller's own objects, so what a flow writes into a weighing or
    // card record reaches the caller. False therefore means either not wired or the flow's own
    // False.
    return f != nullptr && (f->*flow)(args...);
}

} // namespace

// LaneAFlows is given a pointer to tickets, so the order matters: members are destroyed in
// reverse, and laneA goes before the tickets it points to. The struct sits on the heap behind
// m_flows, which keeps that address fixed.
struct TFrmMain_orvane::FlowParts {
    Station::TransferTicketPrint tickets;
    std::unique_ptr<flows::LaneAFlows> laneA;
};

// Builds lane A's flows on the given weighing, screen and ticket office, then places and connects
// their buttons. It can run again: the parts and connections are kept, while the office and the
// flows object are replaced. The weighing and the screen are passed on by reference or pointer,
// not owned here.
void TFrmMain_orvane::WireFlows(Station::LaneWeighing& laneA, Station::WeighingScreenPort& screen,
                                Station::BillTicketPrint* office) {
    if (!m_flows) {
        m_flows = std::make_shared<FlowParts>();
    }
    m_flows->tickets.setOffice(office);
    flows::FlowPorts ports;
    ports.tickets = &m_flows->tickets;
    ports.screen = &screen;
    // On a second wiring this destroys the former flows object, so a pointer obtained earlier from
    // laneAFlows() must not be kept across the call.
    m_flows->laneA = std::make_unique<flows::LaneAFlows>(laneA, ports);

    // The order here decides the place on the bar, as entry i takes kFlowButtonLefts[i]. A further
    // button needs an entry in both arrays and a higher loop bound.
    QPushButton* const buttons[] = {BtnNFC, BtnBaseClassWeigh, BtnNFCShip, BtnNFCCheck, BtnShipOutside2, BtnRepeat};
    for (int i = 0; i < 6; ++i) {
        QFont font = buttons[i]->font();
        font.setPixelSize(kFlowButtonFontPixels);
        buttons[i]->setFont(font);
        // Only the left edge and the size are set; the top stays where the form's layout put it.
        buttons[i]->setGeometry(kFlowButtonLefts[i], buttons[i]->y(), kFlowButtonWidth, kFlowButtonHeight);
    }
    // UniqueConnection keeps a repeated wiring from adding a second connection, which would run
    // the handler twice for one click. It works with member function pointers like these, not with
    // lambdas.
    connect(BtnNFC, &QPushButton::clicked, this, &TFrmMain_orvane::BtnNFCClick, Qt::UniqueConnection);
    connect(BtnBaseClassWeigh, &QPushButton::clicked, this, &TFrmMain_orvane::BtnBaseClassWeighClick,
            Qt::UniqueConnection);
    connect(BtnNFCShip, &QPushButton::clicked, this, &TFrmMain_orvane::BtnNFCShipClick, Qt::UniqueConnection);
    connect(BtnNFCCheck, &QPushButton::clicked, this, &TFrmMain_orvane::BtnNFCCheckClick, Qt::UniqueConnection);
    connect(BtnShipOutside2, &QPushButton::clicked, this, &TFrmMain_orvane::BtnShipOutside2Click,
            Qt::UniqueConnection);
    connect(BtnRepeat, &QPushButton::clicked, this, &TFrmMain_orvane::BtnRepeatClick, Qt::UniqueConnection);
    // The raw pointer may be captured below because the callback is stored in the very object it
    // points to and is replaced along with it.
    flows::LaneAFlows* f = m_flows->laneA.get();
    // Lets the flows open a form without knowing the widget classes. The call blocks until the
    // form closes and answers whether the weighing was done; meanwhile the form hands its weighing
    // back to ShipOutsideGrossLaneA, with done carrying the result to the form.
    f->openShipOutsideForm = [this, f](const QString& plate, const QString& caption) {
        TFrmPelta2_ShipOutside form(
            [f](const TOVBaseWeight& weigh, const TPT2WhDeliver& deliver, flows::ShipOutsideDone done) {
                f->ShipOutsideGrossLaneA(weigh, deliver, std::move(done));
            },
            this);
        form.edt_carNo->setText(plate);
        form.lbl_inputPlate->setText(caption);
        form.exec();
        return form.weighDone();
    };
}

flows::LaneAFlows* TFrmMain_orvane::laneAFlows() {
    return m_flows ? m_flows->laneA.get() : nullptr;
}

void TFrmMain_orvane::RecordWeighLaneA(const QString& arriveType, const QString& nfcId, const QString& nfcUuid,
                                       const QString& isTare, TITNFCMaterial* card, bool strict,
                                       std::function<void(bool)> done) {
    // Without flows the caller still gets its answer: done is called with False before this
    // returns. An empty done is allowed.
    flows::LaneAFlows* f = laneAFlows();
    if (f == nullptr) {
        velkLogUnit::WriteErrorLog(QStringLiteral("RecordWeighLaneA: the flows are not wired"));
        if (done) {
            done(false);
        }
        return;
    }
    // The truck is taken at the moment of the call, so the weighing is tied to the one on the lane
    // now.
    f->RecordWeighLaneA(f->CurrentTruck(), arriveType, nfcId, nfcUuid, isTare, card, strict, std::move(done));
}

bool TFrmMain_orvane::IsInternalPlate(const QString& plate) {
    return flows::IsInternalPlate(plate);
}

void TFrmMain_orvane::CheckDeliveryNote(const QString& plate, const QString& tMark, bool speak, QString& answer) {
    // Cleared first, so that an unwired call leaves an empty answer and not the caller's earlier
    // text.
    answer.clear();
    if (flows::LaneAFlows* f = laneAFlows()) {
        f->CheckDeliveryNote(plate, tMark, speak, answer);
    }
}

bool TFrmMain_orvane::InsideWeighArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::InsideWeighArriveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::InsideWeighLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::InsideWeighLeaveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::CarIronArriveLaneA(TOVBaseWeight& weigh, TITWhDeliver& deliver, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::CarIronArriveLaneA, weigh, deliver, strict);
}

bool TFrmMain_orvane::ScrapLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::ScrapLeaveLaneA, weigh, detail, strict);
}

bool TFrmMain_orvane::ShipIronArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::ShipIronArriveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::ShipIronLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::ShipIronLeaveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::ShipSaleArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::ShipSaleArriveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::ShipSaleLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::ShipSaleLeaveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::InsideIssueArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::InsideIssueArriveLaneA, weigh, card, strict);
}

bool TFrmMain_orvane::InsideIssueLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict) {
    return toLaneA(laneAFlows(), &flows::LaneAFlows::InsideIssueLeaveLaneA, weigh, card, strict);
}

void TFrmMain_orvane::BtnNFCClick() {
    guarded("BtnNFCClick", [this] {
        flows::LaneAFlows* f = laneAFlows();
        // The port is fetched through m_station, so the lanes must exist by now. The forms take it
        // by reference, hence the null test before one is built.
        Station::TalkPort* talk = laneControl(1).ports().talk;
        if (f == nullptr || talk == nullptr) {
            return;
        }
        const Station::Lane& lane = m_core.input;
        // A copy, whereas lane refers to the live state, which can change while the modal form
        // runs its event loop. The log line after the form thus names the truck the click was made
        // for.
        const QString plate = lane.admittedPlate.trimmed();
        if (!cardFormMayOpen(*this, lane)) {
            return;
        }
        const QString reading = lane.weightValue.trimmed();
        // A reading equal to the minimum passes. With minWeight 100, "80" is refused and announced
        // together with the 100, while "100" goes on.
        if (NumberFormat::toDouble(reading) < m_core.minWeight) {
            AnnounceLane(reading + QStringLiteral("当前重量低于最小值") + QString::number(m_core.minWeight),
                         Station::AnnounceBothLanes);
            return;
        }
        if (!PrecheckLaneA(QString())) {
            return;
        }
        // Exactly "1" selects the material form; any other text, an empty one included, opens
        // TFrmNFC. The value is read at each click.
        if (UnitOrvane::OVConfig_enableNFCMaterialCar.configName == QLatin1String("1")) {
            TFrmNFCMaterialCar form(*f, *talk, this);
            form.edt_carNo->setText(lane.admittedPlate);
            form.lbl_inputPlate->setText(lane.phase);
            form.exec();
            if (form.weighDone()) {
                velkLogUnit::WriteLogTo(QStringLiteral("内转物料刷卡过磅完成 车号:") + plate,
                                        QStringLiteral("cardWeighLaneA"));
            }
        } else {
            TFrmNFC form(*f, *talk, this);
            form.setPlate(plate);
            form.setCaption(lane.phase.trimmed());
            form.exec();
        }
        edt_carNo_input->setFocus();
    });
}

// Unlike the card buttons, this handler itself marks the lane finished after the form, and so must
// make sure that the truck is still the same.
void TFrmMain_orvane::BtnBaseClassWeighClick() {
    guarded("BtnBaseClassWeighClick", [this] {
        flows::LaneAFlows* f = laneAFlows();
        Station::TalkPort* talk = laneControl(1).ports().talk;
        if (f == nullptr || talk == nullptr) {
            return;
        }
        Station::Lane& lane = m_core.input;
        if (lane.phase.trimmed() == Station::PhaseDone) {
            AnnounceLane(QStringLiteral("已完成！无需重复写"), Station::AnnounceBothLanes);
            return;
        }
        const QString plate = lane.admittedPlate.trimmed();
        if (plate.isEmpty()) {
            AnnounceLane(QStringLiteral("未识别到车牌号,无法写班次皮重"), Station::AnnounceBothLanes);
            return;
        }
        const QString reading = lane.weightValue.trimmed();
        if (NumberFormat::toDouble(reading) < m_core.minWeight) {
            AnnounceLane(reading + QStringLiteral("当前重量低于最小值") + QString::number(m_core.minWeight),
                         Station::AnnounceBothLanes);
            return;
        }
        // Steady means that all three readings hold the same text. "1520", "1520", "1500" is
        // refused, and so is "1520" beside "1520.0", because no numbers are compared here.
        if (lane.weightValue.compare(lane.weightValue2, Qt::CaseInsensitive) != 0 ||
            lane.weightValue.compare(lane.weightValue3, Qt::CaseInsensitive) != 0) {
            AnnounceLane(reading + QStringLiteral("地磅重量未稳定,请稍等"), Station::AnnounceBothLanes);
            return;
        }
        // The tare is the weight on the scale now: only of a truck standing
        // wholly on it, and not while the truck weighed before a forced
        // admission may still be there.
        if (!PrecheckLaneA(QString())) {
            return;
        }
        // Remembered before the form opens, since the lane may receive another truck while the
        // form is up; IsCurrent compares against it afterwards.
        const flows::LaneATruck truck = f->CurrentTruck();
        TFrmBaseClassWeigh form(*f, *talk, this);
        form.setPlate(plate);
        form.setCaption(lane.phase.trimmed());
        form.setWeight(NumberFormat::format(NumberFormat::toDouble(reading), QStringLiteral("0.####")));
        form.exec();
        // Both conditions are needed: a saved tare for a truck that has left must not mark its
        // successor as done.
        if (form.weighDone() && f->IsCurrent(truck)) {
            lane.done = true;
            lane.phase = Station::PhaseDone;
            laneControl(1).TruckWeighed();
            UnitOrvane_BaseWeight::OVClearBaseWeight(m_core.inputBaseWeight);
            // Comes last so that the widgets show the finished phase set above.
            ShowLaneState(1);
        } else {
            // Reached when nothing was saved and also when the truck changed. In the second case
            // the tare stays saved, the lane is left untouched and the log names the earlier
            // plate.
            if (form.weighDone()) {
                velkLogUnit::WriteLogTo(QStringLiteral("班次皮重已保存,地磅A已换车 车号:") + plate,
                                        QStringLiteral("cardWeighLaneA"));
            }
            edt_carNo_input->setFocus();
        }
    });
}

void TFrmMain_orvane::BtnNFCShipClick() {
    guarded("BtnNFCShipClick", [this] {
        flows::LaneAFlows* f = laneAFlows();
        Station::TalkPort* talk = laneControl(1).ports().talk;
        if (f == nullptr || talk == nullptr) {
            return;
        }
        const Station::Lane& lane = m_core.input;
        const QString plate = lane.admittedPlate.trimmed();
        if (!cardFormMayOpen(*this, lane)) {
            return;
        }
        // Neither the minimum weight nor a steady reading is tested in this handler, unlike in the
        // shift tare; only the plate, the phase and this pre-check can stop it.
        if (!PrecheckLaneA(QString())) {
            return;
        }
        TFrmNFCShip form(*f, *talk, this);
        form.setPlate(plate);
        form.setCaption(lane.phase.trimmed());
        form.exec();
        edt_carNo_input->setFocus();
    });
}

// Needs only the talk port: the form opens without a truck on the lane and before the flows are
// wired.
void TFrmMain_orvane::BtnNFCCheckClick() {
    Station::TalkPort* talk = laneControl(1).ports().talk;
    if (talk == nullptr) {
        return;
    }
    // The button hides itself while its form is open.
    BtnNFCCheck->setVisible(false);
    BtnNFCCheck->repaint();
    // Gives the hiding a chance to reach the screen before the form opens. Other waiting events
    // are handled here too, so other slots may run at this point.
    QCoreApplication::processEvents();
    guarded("BtnNFCCheckClick", [this, talk] {
        TFrmNFCCheck form(*talk, this);
        form.exec();
    });
    BtnNFCCheck->setVisible(true);
    BtnNFCCheck->repaint();
}

void TFrmMain_orvane::BtnShipOutside2Click() {
    flows::LaneAFlows* f = laneAFlows();
    const Station::Lane& lane = m_core.input;
    if (f == nullptr || lane.phase.trimmed() == Station::PhaseDone) {
        return;
    }
    if (lane.admittedPlate.trimmed().isEmpty()) {
        AnnounceLane(QStringLiteral("未识别到车牌号,无法外船过磅"), Station::AnnounceBothLanes);
        return;
    }
    BtnShipOutside2->setVisible(false);
    BtnShipOutside2->setEnabled(false);
    BtnShipOutside2->repaint();
    // Stays False if the guarded body ends before the flow answers, which then counts as a
    // refusal.
    bool done = false;
    guarded("BtnShipOutside2Click", [f, &done] { done = f->ShipOutsideLaneA(QString(), true); });
    // After a refusal the button comes back a moment later, so a second touch
    // is not taken for a new one.
    QTimer::singleShot(done ? 0 : 100, BtnShipOutside2, [button = BtnShipOutside2] {
        // The button is also the timer's context object, so this does not run if the button is
        // destroyed first. Even with a delay of 0 it runs from the event loop, after this handler
        // has returned.
        button->setVisible(true);
        button->setEnabled(true);
        button->repaint();
    });
}

void TFrmMain_orvane::BtnRepeatClick() {
    flows::LaneAFlows* f = laneAFlows();
    if (f == nullptr || m_core.input.phase.trimmed() == Station::PhaseDone) {
        return;
    }
    BtnRepeat->setVisible(false);
    BtnRepeat->repaint();
    // The button is hidden for the length of this call, so a nested event loop cannot start the
    // flow a second time from it. An empty plate is not tested here and goes on to the flow.
    guarded("BtnRepeatClick", [this, f] { f->RepeatWeighLaneA(m_core.arriveTypeCarRepeat, QString(), true); });
    BtnRepeat->setVisible(true);
    BtnRepeat->repaint();
}
