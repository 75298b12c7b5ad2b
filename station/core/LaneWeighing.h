#pragma once
// The weighing of one lane, written once for both lanes: the pre-check, the
// monitor snapshots and their upload, the bill weighing with its five bill
// steps, the automatic weighing timer and the weigh buttons, and the reprint
// button. The main screen keeps the station's names (PrecheckLaneA,
// BillWeighLaneB, inputTimerTimer, BtnPrintBDAClick, …) as thin members that
// forward here.
//
// The snapshots are answered by their cameras later and wait a little before
// the next step, and the back-end calls let window messages run, so a
// weighing is a short chain of steps: it ends by
// calling its completion once, whatever happens, and every step after a wait
// first checks that the lane still holds the visit (and plate) it began with.
// One chain runs per lane at a time.

#include "station/core/BillTicketPrint.h"
#include "station/core/LaneControl.h"
#include "station/core/WeighingPorts.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Station {

inline const QString PhaseDone = QStringLiteral("已完成");
inline const QString NetworkFailedText = QStringLiteral("网络连接失败！请等1分钟再试下（联系现场管理人员）");
inline const QString BackendMissingText = QStringLiteral("地磅后台未能连接！点击确定后重新连接");
inline const QString NoPlateToWeighText = QStringLiteral("没有车牌号,无法称重");
inline const QString NotWeighedNoReprintText = QStringLiteral("未过磅,无法补打");
// Refusal while the lane's light curtains cannot be read.
inline const QString CurtainsUnreadableText = QStringLiteral("光栅信号无法读取,暂不能过磅,请联系管理员");
// The curtains and the scale's readings are not of one moment yet: the next read decides.
inline const QString CurtainsNotYetReadText = QStringLiteral("光栅信号尚未更新,请稍候过磅");
// Refusal while the scale still carries the truck weighed before a forced admission.
inline const QString ScaleNotClearedText = QStringLiteral("地磅未清空,请等上一辆车下磅后再过磅");
// Refusal once the staff sent the truck off unweighed (下磅): the words it was sent off with.
inline const QString SentOffText = QStringLiteral("无法称重,可先下磅,请联系管理员处理");
// Refusal while the load of the truck on the scale is in doubt: it may be
// another truck's, until the staff type the plate of the truck on the scale.
QString LoadInDoubtText(const QString& plate);

// What the weighing of a lane reaches beyond the lane's own ports.
struct WeighingPorts {
    SnapshotPort* snapshots = nullptr;
    WeighingScreenPort* screen = nullptr;
    BillTicketPrint* tickets = nullptr; // the station's ticket print, shared by both lanes
};

// The newest reading of the lane's scale is usable (the scale reading marks a
// reading it could not take).
bool ReadingValid(const Lane& lane);

// The pre-check's rules on the readings (minimum, stable light, three equal
// readings, usable): the refusal text, or nothing when the weight may be taken.
std::optional<QString> WeightRefusal(const Lane& lane, double minWeight);

// The newest reading is a usable number at most the empty-scale threshold
// (emptyWeight read as a number, 0.2 when it is none).
bool ScaleReadsEmpty(const Lane& lane, const QString& emptyWeight);

// The recognition mode (0 to 4) of any plate camera (1, 11, 2, 12); 0 for others.
int CameraRecognitionMode(const StationSettings& settings, int camera);

class LaneWeighing final {
public:
    using Done = std::function<void(bool)>;

    LaneWeighing(LaneControl& lane, WeighingPorts ports);

    LaneControl& control() { return m_lane; }

    // PrecheckLaneA/B: may the truck be weighed now? Every refusal is announced
    // on the lane; on success the newest reading becomes the weight taken.
    bool PrecheckLane(const QString& arriveType);
    // Why the load on the scale is not weighed as the lane's truck's now, from
    // what the lane knows of its deck: the truck was sent off unweighed
    // (SentOffText), its load is in doubt (LoadInDoubtText), or it waits
    // behind another truck's load (ScaleNotClearedText). Nothing when it may
    // be weighed. Every weighing of the lane asks it: the weigh timer, the
    // weigh buttons, lane A's card, re-weighing and ship weighings.
    std::optional<QString> LoadRefusal() const;
    // The lane weighs by its light curtains but the last read of the PLC
    // failed, so what they see is unknown; logged. The caller tells the driver.
    bool CurtainsUnreadable();
    // The curtains are read from the PLC, but they and the readings the
    // weighing settles on are not of one moment: no read began since the
    // oldest of those readings, or the curtains changed while they were
    // taken. Logged, and nothing is weighed on them; the caller tells the driver.
    bool CurtainsApartFromReadings();
    // What the lane's curtains say against weighing the truck now (a curtain
    // broken, states unknown or not of the readings' moment), as the driver
    // is told; nothing without curtains or when they are clear.
    std::optional<QString> CurtainRefusal();

    // UploadSnapshotsA/B: the lane's two monitor pictures taken (once per
    // visit) and uploaded as the upload modes ask; done receives the result.
    void UploadSnapshots(Done done);

    // BillWeighLaneA/B; done receives True once the weighing is recorded and
    // the lane done. A call while a weighing of the lane runs fails at once.
    void BillWeighLane(const QString& arriveType, bool check, Done done = {});

    // The bill steps: each records the weighing of the entry at the back-end
    // and leaves its message in the entry's msg.
    bool PurchaseOnceWeigh(TVCarWeightInfo& entry);
    bool PurchaseTwiceWeigh(TVCarWeightInfo& entry);
    bool SaleFirstWeigh(TVCarWeightInfo& entry);
    bool SaleSecondWeigh(TVCarWeightInfo& entry, bool check);
    bool CarLogWeigh(TVCarWeightInfo& entry, int camera);

    // The weighing direction code of the look-up before weighing (1 to 3).
    int WeighDirectionCode() const;

    // inputTimerTimer/outputTimerTimer: weighs a truck standing on the scale.
    void WeighTimerTick();
    // BtnWeightAClick/B and BtnWeightPasswordAClick/B.
    void BtnWeightClick();
    void BtnWeightPasswordClick();
    // BtnPrintBDAClick/B: the lane's last ticket again.
    void BtnPrintBDClick();

    // While the truck of an earlier visit holds the load (weighed, or cleared
    // unweighed on the scale; the lane was cleared, reloaded, or finished at
    // once after the weighing), or while the truck admitted over a load that
    // no truck of the lane held has not seen the scale empty, the lane's
    // truck weighs nothing. After a weighing that finished the lane at once
    // and admitted the next truck by force, that truck's entry barrier opens
    // once the weighed truck is off the scale and the scale reads empty.
    // OnScaleReading is to be called after each reading of the lane's scale.
    void RequireEmptyScale();
    void OnScaleReading();
    bool needsEmptyScale() const;

    // A card, transfer or ship form, or a flow that waits on the driver or
    // its pictures, holds the lane for the visit it began in: while the lane
    // is in that visit its automatic weighing and its weigh buttons do
    // nothing. Holds count, so each release lifts only its own hold; a hold
    // of a visit that has ended holds nothing.
    void holdVisit(quint64 visit);
    void releaseVisit(quint64 visit);
    bool visitHeld() const;
    // The lane held for its visit now until the last copy of the returned
    // hold is dropped (harmless after this object is gone).
    std::shared_ptr<void> HoldThisVisit();

    // A weighing chain of this lane is running.
    bool weighing() const { return m_running; }

private:
    struct Run;
    struct Upload;

    Lane& lane() { return m_lane.lane(); }
    const Lane& lane() const { return m_lane.lane(); }
    int number() const { return m_lane.description().number; }
    MainScreenState& core() { return m_lane.core(); }
    LaneSettings& settings() { return m_lane.settings(); }
    TalkPort* talk() { return m_lane.ports().talk; }
    LaneBackendPort& backend();

    void announce(const QString& text, int laneNumber);
    void memo(const QString& text);
    void later(int ms, std::function<void()> fn);

    // The weighing chain.
    void step(const std::shared_ptr<Run>& run, const std::function<void()>& fn);
    void end(const std::shared_ptr<Run>& run, bool ok);
    bool stillOn(const Run& run, const QString& where);
    void begin(const std::shared_ptr<Run>& run);
    // The bill's phase moved on past the visit's without this lane recording it.
    int phaseRank(const QString& phase) const;
    bool movedPast(const QString& admitted, const QString& lookedUp) const;
    static QString mayBeRecordedText(const QString& plate);
    // The lane weighs the truck no more; the log names the bill and its state now.
    void stopVisit(const Run& run, const TVCarWeightInfo& bill, const QString& now,
                   const char* why = "单据已变化但本车道未记录称重,不再过磅");
    // The phase a bill's carFlag gives the lane, and the phase a weighing call was sent for.
    QString phaseOf(const QString& carFlag) const;
    QString sentPhase(const TVCarWeightInfo& sent) const;
    // What an answered look-up says about a weighing sent without an answer:
    // nothing when it finds the same bill and entry at the phase the weighing
    // was sent for (the weighing was not recorded), else the state found now.
    std::optional<QString> movedOn(const TVCarWeightInfo& sent, bool found, const TVCarWeightInfo& lookedUp) const;
    // The FailLog line of a weighing that may be recorded unconfirmed: a
    // second weighing without its stock bill, or a vehicle-log passage.
    void logUnconfirmedWeighing(const Run& run, const TVCarWeightInfo& sent);
    // A weighing that the pre-check refused (the truck moving, or in a
    // curtain, as it waits to leave) while one of the visit got no answer:
    // the look-up alone, which records nothing, decides whether that one was
    // recorded, and a bill moved on stops the visit.
    void decideUnconfirmedWeighing(const Run& run);
    void afterSnapshots(const std::shared_ptr<Run>& run, bool ok);
    bool recordWeighing(Run& run);
    void completeWeighing(const std::shared_ptr<Run>& run);
    // A weighing the back-end recorded after its visit ended: the truck's all
    // the same (see LaneControl::WeighedAfterItsVisit); its ticket prints and
    // the staff are told, naming the plate, how it gets out.
    void weighedAfterItsVisit(const Run& run);

    // The snapshot chain.
    void uploadStep(const std::shared_ptr<Upload>& up, const std::function<void()>& fn);
    void uploadEnd(const std::shared_ptr<Upload>& up, bool ok);
    bool uploadStillOn(const Upload& up);
    void snapLeft(const std::shared_ptr<Upload>& up);
    void snapRight(const std::shared_ptr<Upload>& up);
    using Next = void (LaneWeighing::*)(const std::shared_ptr<Upload>&);
    void snap(const std::shared_ptr<Upload>& up, int channel, QString Lane::*image, QString LaneSettings::*mode,
              int waitMs, Next next);
    void uploadPictures(const std::shared_ptr<Upload>& up);
    bool uploadPicture(const Upload& up, int picture, int mode, QString& path, QString& url);

    void weighByButton(bool passwordButton);
    // The automatic weighing may start: a truck stands on the scale ready to be weighed.
    bool timerMayWeigh();
    // The weigh timer's weighing names the weighbridge of the device record:
    // without its number the back-end load is tried again (at most once a
    // minute) and, while the number is missing, nothing is weighed and the
    // lane says why once per visit.
    bool deviceRecordReady();
    // The truck admitted by force let on once the earlier truck is off the scale.
    void letOnAfterEarlierTruck();

    LaneControl& m_lane;
    WeighingPorts m_ports;
    bool m_running = false;
    bool m_needsEmptyScale = false;
    // The weighing being recorded reached the back-end (a bill step may refuse before its call).
    bool m_billCalled = false;
    std::map<quint64, int> m_holds; // visit -> holds
    quint64 m_emptyScaleVisit = 0;
    // The visit told that the device record is missing.
    quint64 m_recordMissingToldVisit = 0;
    // The visit whose driver the weigh timer told that its load is in doubt.
    quint64 m_doubtToldVisit = 0;
    // Timers that fire after this object is gone find it expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Station
