#pragma once
// The card, transfer and ship weighings of lane A: the dispatcher that records
// a weighing of lane A as a weighing record of the weighing back-end (entry or
// exit, with or without a card), the internal-transfer vehicle flows it
// routes to, and the rules they share (shift tare, a card's prior use, the
// internal plate, the plate's delivery note).
//
// The flows work on lane A's state in the core (plate, phase, inputDone, the
// readings, the weight taken, curtains, entry camera, snapshot addresses, the
// lane visit, the message line, inputBaseWeight) and reach the driver through
// the lane's talk and plate cameras: the LED of the entry camera and the exit
// barrier the lane's own OpenExitGate opens (none for a typed plate).
//
// Every back-end call lets window messages run, so the lane can move on
// meanwhile: the dispatcher holds the truck (plate and lane visit) it was
// called for and checks it after every call; a flow whose truck has gone
// changes nothing of the lane. One lane visit records at most one entry.

#include "flows/CardWeighing.h"
#include "flows/ShipOutsideForm.h"
#include "station/core/LaneWeighing.h"
#include "station/core/TransferTicketPrint.h"
#include "station/core/WeighingPorts.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_WhDeliver.h"
#include "transfer/UnitPelta2_WhDeliver.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace flows {

struct FailedLinks;

// The texts the dispatcher and the flows show.
inline const QString AlreadyWeighedText = QStringLiteral("已过磅,发送打印成功,请拿好小票,请离开");
inline const QString UnknownProjectText = QStringLiteral("未知系统 无法过磅");
inline const QString LaneBusyText = QStringLiteral("地磅正在称重,请稍等后重试");
inline const QString TruckChangedText = QStringLiteral("车辆已变更,本次未过磅,请重新刷卡");
inline const QString LinkFailedText = QStringLiteral("(关联其他系统失败,已记录,请联系现场人员补录)");
inline const QString SnapshotFailedText = QStringLiteral("上传图片失败");
inline const QString UpdateUnknownText = QStringLiteral("上次出场过磅未收到结果,请联系现场人员核对");

// The internal plate prefix, found anywhere in the upper-cased, trimmed plate.
bool IsInternalPlate(const QString& plate);

// The first element of result.list of an internal-transfer answer as a
// delivery note; False when there is none.
bool DeliveryNoteFromAnswer(const QString& answer, TITWhDeliver& deliver);

// What the flows reach beyond lane A's own ports.
struct FlowPorts {
    Station::FlowTicketPort* tickets = nullptr;
    Station::WeighingScreenPort* screen = nullptr;
};

class LaneAFlows final : public CardWeighing {
public:
    using Done = std::function<void(bool)>;

    LaneAFlows(Station::LaneWeighing& laneA, FlowPorts ports);
    ~LaneAFlows() override;

    // ---- CardWeighing ----
    LaneATruck CurrentTruck() const override;
    bool IsCurrent(const LaneATruck& truck) const override;
    void SetFormOpen(quint64 visit, bool open) override;
    // The weighing of a card completes before it returns. One without a card
    // first takes the lane's snapshots: its result goes to the other
    // overload's done; this one then returns False while it is still running.
    bool RecordWeighLaneA(const LaneATruck& truck, const QString& arriveType, const QString& nfcId,
                          const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict) override;
    QString Message() const override;
    bool PrintTicket(Station::FlowTicket ticket, const Station::FlowTicketRecords& records) override {
        return printTicket(ticket, records);
    }

    // The dispatcher: done receives True when a weighing was saved (or a
    // lost answer turned out to have saved this visit's entry) and after a
    // card exit whose sub-flow succeeded. done is called exactly once.
    void RecordWeighLaneA(const LaneATruck& truck, const QString& arriveType, const QString& nfcId,
                          const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict, Done done);

    // The plate's printed delivery note that waits for its gross weighing:
    // answer is the back-end's answer text then, else empty.
    void CheckDeliveryNote(const QString& plate, const QString& tMark, bool speak, QString& answer);

    // The sub-flows (the weighing record comes filled by the dispatcher;
    // each leaves its outcome in weigh.msg).
    bool InsideWeighArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool InsideWeighLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool CarIronArriveLaneA(TOVBaseWeight& weigh, TITWhDeliver& deliver, bool strict);
    bool ScrapLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool strict);

    // The shift tare of a card entry: mode 1 (gross only) or 2 (gross and the
    // shift's tare in one save, the leave side filled), or a refusal in msg.
    enum class EntryMode { GrossOnly, WithShiftTare, Refused };
    EntryMode ShiftTareMode(TOVBaseWeight& weigh);
    // The card's prior use: False (with msg) when the card already carries a
    // first weighing or the look-up failed.
    bool CardUnused(TOVBaseWeight& weigh, const QString& lookupFailedText);

    // The message line: set to the trimmed text and shown at once.
    void SetMessage(const QString& text);

    // ---- ship cards of both phases and phase-2 vehicle cards ----
    bool ShipIronArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool ShipIronLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool ShipSaleArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool ShipSaleLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool InsideIssueArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool InsideIssueLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    // The shift tare of these entries with the shift it came from; a tare
    // equal to the gross counts when equalCounts is set.
    EntryMode ShiftTareOf(TOVBaseWeight& weigh, TITBaseClassWeigh& shift, bool equalCounts);
    // True (with msg saying so) when the truck of the running dispatch has left.
    bool TruckLeft(TOVBaseWeight& weigh, const QString& where);
    // The failed link steps of a weighing that stands, to the FailLog; True.
    bool ReportLinks(TOVBaseWeight& weigh, const FailedLinks& links);
    // The phase-2 gross entry saved under its phase-2 record id and linked to
    // it, then done: False with msg set when it was not saved, True when the
    // truck left lane A meanwhile (the caller reports the links), empty to go on.
    std::optional<bool> SavePhaseTwoGross(TOVBaseWeight& weigh, FailedLinks& links, const QString& id,
                                          const QString& saveFailed, const QString& savedStep,
                                          const QString& linkStep);
    // The card marked used in the phase-2 back-end, a failure a link step with
    // this request; False when the truck left lane A meanwhile.
    bool MarkPhaseTwoCardStep(TOVBaseWeight& weigh, const TITNFCMaterial& card, FailedLinks& links,
                              const QString& request);

    // ---- phase-2 exits, the re-weighing, outside ships, the inside issue ----
    // The exits by the first detail line; detailsReply is the whole answer of
    // the detail query (every goods line of the weighing).
    bool ReceiptLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool strict);
    bool SalePickupLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool strict,
                              const QString& detailsReply);
    bool StockTransferLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool strict,
                                 const QString& detailsReply);
    // The plate's warehouse transfer of the day before that may be re-weighed.
    bool FindRepeatSourceLaneA(TOVBaseWeight& query);
    // The re-weighing of a loaded truck; reports by announcement, always False.
    bool RepeatWeighLaneA(const QString& arriveType, const QString& extra, bool strict);
    // The outside-ship button: the form for a first weighing, the dispatcher
    // for the second.
    bool ShipOutsideLaneA(const QString& arriveType, bool flag);
    // The first weighing of weigh.carNo for the chosen delivery: done receives
    // once whether it was recorded and the weighing with its outcome in msg.
    // It goes on by itself once the lane's pictures are uploaded (done then
    // comes after the call has returned), lane A held for the visit meanwhile.
    void ShipOutsideGrossLaneA(const TOVBaseWeight& weigh, const TPT2WhDeliver& deliver, ShipOutsideDone done);
    bool ShipOutsideLeaveLaneA(TOVBaseWeight& weigh, bool strict);
    bool InsideIssueLaneA(const QString& arriveType, TOVBaseWeight& weigh, bool strict);
    // Opens the outside-ship form for lane A's plate and caption; True when
    // it recorded a weighing. Set by the main screen.
    std::function<bool(const QString& plate, const QString& caption)> openShipOutsideForm;

private:
    bool saleExit(bool pickup, TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, const QString& detailsReply);
    struct Repeat;
    void repeatAfterSnapshots(const std::shared_ptr<Repeat>& repeat);
    // The outside ship's first weighing once its pictures are in.
    bool shipOutsideGross(TOVBaseWeight& weigh, TPT2WhDeliver& deliver, const LaneATruck& truck);
    // Lane A's bill weighing runs: the driver is told to wait (message line
    // and speech), the refusal logged with where; True then.
    bool billWeighingRuns(const QString& where);
    // The device record holds no weighbridge number (not loaded from the
    // back-end yet): no weighing may be recorded, the refusal is logged with
    // where; True then. The caller tells the driver BackendMissingText.
    bool deviceRecordMissing(const QString& where);
    // A saved weighing whose ticket failed: what, who reprints it, then the ticket's reason.
    static void printFailed(TOVBaseWeight& weigh, const QString& what,
                            const QString& reprintBy = QStringLiteral("管理员"));
    // The ticket of a saved weighing dated printTime; weigh.msg says what
    // succeeded and whether its ticket was printed.
    void printSaved(TOVBaseWeight& weigh, const QString& printTime, Station::FlowTicket ticket,
                    Station::FlowTicketRecords records, const QString& what);
    // The lane's snapshot addresses as a weighing's image list.
    static QString imageList(const Station::Lane& l);
    bool m_repeatRunning = false;

    struct Visit;
    struct Run;

    Station::LaneControl& control() { return m_weighing.control(); }
    Station::Lane& lane() { return m_weighing.control().lane(); }
    const Station::Lane& lane() const { return m_weighing.control().lane(); }
    Station::MainScreenState& core() { return m_weighing.control().core(); }

    // The truck of the running dispatch is still lane A's.
    bool stillOn(const QString& where);
    void memo(const QString& text);
    void speak(const QString& text);
    void led(const QString& text);
    void announce(const QString& text, int lane);
    // Message line, LED and speech; the message line's repaint comes first.
    void show(const QString& text);
    void showOutcome(const TOVBaseWeight& weigh);
    void openBarrier();
    // inputDone, "已完成", and the record copied into inputBaseWeight when asked.
    void markDone(const TOVBaseWeight* saved);
    bool printTicket(Station::FlowTicket ticket, const Station::FlowTicketRecords& records);
    // The saved weighing done and its ticket printed with the time at when:
    // empty when the truck left lane A before step, else whether it printed.
    std::optional<bool> printSaved(TOVBaseWeight& weigh, QString TOVBaseWeight::*when, Station::FlowTicket ticket,
                                   const QString& step);
    // A ticket that did not print: the weighing's message, text on the LED and spoken.
    void printFailed(const TOVBaseWeight& weigh, const QString& text);
    // A link step whose failure leaves the weighing standing: the request to
    // the FailLog for entry by hand, the driver's text says so.
    void linkFailed(TOVBaseWeight& weigh, const QString& step, const QString& request);

    bool precheck(Run& run);
    void afterLookup(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, bool ok);
    bool ownEntry(Run& run, TOVBaseWeight& found);
    bool firstWeighing(Run& run);
    bool secondWeighing(Run& run);
    bool plainFirstWeighing(Run& run, TOVBaseWeight& weigh);
    bool plainSecondWeighing(Run& run, TOVBaseWeight& weigh);
    bool scrapGate(Run& run, TOVBaseWeight& weigh, const TOVBaseWeight& open);
    bool saveEntry(TOVBaseWeight& weigh);
    bool updateExit(TOVBaseWeight& weigh);
    // The consignor on shift for a supplier on a day; False when none.
    bool consignorOnShift(const QString& supplierId, const QString& supplierName, const QString& day,
                          QString& consignorId, QString& consignorName);
    // The yard's arrival of a scrap truck with a delivery note.
    TITWhWeigh yardArrival(const TITWhDeliver& deliver, const TOVBaseWeight& weigh) const;

    Station::LaneWeighing& m_weighing;
    FlowPorts m_ports;
    std::unique_ptr<Visit> m_visit; // what this visit recorded, for the lost-answer rule
    std::shared_ptr<Run> m_run;     // the running dispatch, if any
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace flows
