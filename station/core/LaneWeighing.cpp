#include "station/core/LaneWeighing.h"
#include "station/core/LaneStaffTexts.h"

#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Station {

namespace {

const QString kSignal = QStringLiteral("1");
const QString kClear = QStringLiteral("0");
const QString kTailNotThrough = QStringLiteral("车尾未通过光栅，请向前一点");
const QString kHeadBeyond = QStringLiteral("车头超出光栅，请向后一点");
const QString kBeyondScale = QStringLiteral("车超出地磅范围，请核对下");
const QString kBelowMinimum = QStringLiteral("当前重量低于最小值");
const QString kNotStable = QStringLiteral("地磅重量未稳定,请稍等5秒后重复操作");
const QString kWeighLog = QStringLiteral("velkCommLog");
const QString kQuantityPattern = QStringLiteral("0.#####");

// Snapshot waits before the next picture, so that the camera has written its file.
constexpr int kLeftSnapshotWaitMs = 200;
constexpr int kRightSnapshotWaitMs = 300;

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int modeOf(const QString& text) {
    return NumberFormat::toInt(text);
}

int flagOf(const QString& text) {
    return NumberFormat::toInt(text);
}

QString addresses(const Lane& l) {
    const QString left = l.imageLeftUrl.trimmed();
    const QString right = l.imageRightUrl.trimmed();
    if (!left.isEmpty() && !right.isEmpty()) {
        return left + QLatin1Char(',') + right;
    }
    return left.isEmpty() ? right : left;
}

QString quantity(double value) {
    return NumberFormat::format(value, kQuantityPattern);
}

// One row of the bill steps: the back-end call and what a success writes.
enum class StockSave { None, In, Out };
struct BillStep {
    bool (LaneBackendPort::*call)(TVCarWeightInfo&);
    const char* text;                 // followed by the weight of the weighing
    QString TVCarWeightInfo::*weight; // that weight
    const char* carFlag;              // the entry's state afterwards
    QString TVCarWeightInfo::*time;   // gets the print time when empty
    StockSave save;                   // the stock bill written afterwards
};

const BillStep kPurchaseOnce{&LaneBackendPort::purOnceWeigh,          " 送货单一次称重成功！",
                             &TVCarWeightInfo::carArriveWeightAmount, "2",
                             &TVCarWeightInfo::carArriveWeightTime,   StockSave::None};
const BillStep kPurchaseTwice{&LaneBackendPort::purTwiceWeigh,        " 送货单二次称重成功！",
                              &TVCarWeightInfo::carLeaveWeightAmount, "3",
                              &TVCarWeightInfo::carLeaveWeightTime,   StockSave::In};
const BillStep kSaleFirst{&LaneBackendPort::salFirstWeigh,         " 提货单一次称重成功！",
                          &TVCarWeightInfo::carArriveWeightAmount, "2",
                          &TVCarWeightInfo::carArriveWeightTime,   StockSave::None};
const BillStep kSaleSecond{&LaneBackendPort::salTwiceWeigh,        " 提货单二次称重成功！",
                           &TVCarWeightInfo::carLeaveWeightAmount, "3",
                           &TVCarWeightInfo::carLeaveWeightTime,   StockSave::Out};
const BillStep kCarLog{&LaneBackendPort::baseCarLog,    " 小车进出成功！", &TVCarWeightInfo::carArriveWeightAmount, "3",
                       &TVCarWeightInfo::carArriveTime, StockSave::None};

// The stock bill that a recorded weighing of the entry is followed by: a
// purchase's stock-in bill only when the entry came by land (shipFlag "0").
StockSave stockBillOf(const BillStep& s, const TVCarWeightInfo& e) {
    return s.save == StockSave::In && e.shipFlag.trimmed() != kClear ? StockSave::None : s.save;
}

QString stockBillName(StockSave save) {
    switch (save) {
    case StockSave::In:
        return QStringLiteral("采购入库单");
    case StockSave::Out:
        return QStringLiteral("销售出库单");
    case StockSave::None:
        break;
    }
    return {};
}

// How the lane reads what a back-end call came to, for every decision about
// a bill: only a call without an answer leaves open whether the back-end
// did what was asked. A refusal recorded nothing; an answered or refused
// look-up tells what the back-end holds.
bool unknownToTheLane(const TVCarWeightInfo& rec) {
    return rec.outcome == CallOutcome::NoAnswer;
}

// `called` is set once the weighing has been sent to the back-end.
bool runBillStep(LaneBackendPort& backend, const BillStep& s, TVCarWeightInfo& e, bool& called) {
    called = true;
    e.outcome = CallOutcome::NoAnswer; // until the call says what it came to
    if (!(backend.*s.call)(e)) {
        return false;
    }
    e.msg = QString::fromUtf8(s.text) + e.*s.weight;
    e.carFlag = QString::fromUtf8(s.carFlag);
    if ((e.*s.time).trimmed().isEmpty()) {
        e.*s.time = backend.printTime();
    }
    const StockSave save = stockBillOf(s, e);
    if (save == StockSave::In) {
        if (backend.saveStkInPurchase(e)) {
            e.msg += QStringLiteral(" 已生成") + stockBillName(save);
        }
    } else if (save == StockSave::Out) {
        if (backend.saveStkOutSale(e)) {
            e.msg += QStringLiteral(" 已生成") + stockBillName(save);
        }
    }
    return true;
}

QString what(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

} // namespace

QString LoadInDoubtText(const QString& plate) {
    return QStringLiteral("车号:") + plate +
           QStringLiteral(" 暂不过磅,磅上可能已换车,请等工作人员用改车牌输入磅上车辆");
}

// ---- rules on the readings -------------------------------------------------------------------------------------

bool ReadingValid(const Lane& lane) {
    return lane.weightValid;
}

std::optional<QString> WeightRefusal(const Lane& lane, double minWeight) {
    const QString newest = lane.weightValue.trimmed();
    if (NumberFormat::toDouble(newest) < minWeight) {
        return newest + kBelowMinimum + QString::number(minWeight, 'g', QLocale::FloatingPointShortest);
    }
    if (!lane.stableLight || !sameText(newest, lane.weightValue2.trimmed()) ||
        !sameText(newest, lane.weightValue3.trimmed()) || !ReadingValid(lane)) {
        return newest + kNotStable;
    }
    return std::nullopt;
}

bool ScaleReadsEmpty(const Lane& lane, const QString& emptyWeight) {
    double weight = 0;
    if (!ReadingValid(lane) || !NumberFormat::tryParse(lane.weightValue.trimmed(), weight)) {
        return false;
    }
    return weight <= NumberFormat::toDouble(emptyWeight.trimmed(), 0.2);
}

int CameraRecognitionMode(const StationSettings& settings, int camera) {
    for (const LaneDescription* d : {&LaneDescription::A(), &LaneDescription::B()}) {
        const LaneSettings& s = settings.lane(d->number);
        if (camera == d->leftCamera) {
            return modeOf(s.leftEnabled);
        }
        if (camera == d->rightCamera) {
            return modeOf(s.rightEnabled);
        }
    }
    return 0;
}

// ---- the lane's weighing ---------------------------------------------------------------------------------------

struct LaneWeighing::Run {
    quint64 visit = 0;
    QString plate;
    QString arriveType;
    bool check = true;
    Done done;
    bool ended = false;
    TVCarWeightInfo rec;
};

struct LaneWeighing::Upload {
    quint64 visit = 0;
    QString plate;
    Done done;
    bool ended = false;
};

LaneWeighing::LaneWeighing(LaneControl& lane, WeighingPorts ports) : m_lane(lane), m_ports(ports) {}

LaneBackendPort& LaneWeighing::backend() {
    if (m_lane.ports().backend == nullptr) {
        throw std::runtime_error("no weighing back-end");
    }
    return *m_lane.ports().backend;
}

void LaneWeighing::announce(const QString& text, int laneNumber) {
    if (talk() != nullptr) {
        talk()->AnnounceLane(text, laneNumber);
    }
}

void LaneWeighing::memo(const QString& text) {
    if (talk() != nullptr) {
        talk()->MemoLog(text);
    }
}

void LaneWeighing::later(int ms, std::function<void()> fn) {
    TimerPort* timers = m_lane.ports().timers;
    if (timers == nullptr) {
        fn();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    timers->singleShot(ms, [alive, fn = std::move(fn)] {
        if (!alive.expired()) {
            fn();
        }
    });
}

int LaneWeighing::WeighDirectionCode() const {
    const LaneDescription& d = m_lane.description();
    const int entry = lane().entryCamera;
    const int left = m_lane.recognitionMode(d.leftCamera);
    const int right = m_lane.recognitionMode(d.rightCamera);
    int code = 1;
    if (d.ownsCamera(entry)) {
        const int mode = m_lane.recognitionMode(entry);
        if (mode > 1) {
            code = mode;
        }
    } else if (entry == NoCamera) {
        if (left > 1 && right == 0) {
            code = left;
        }
        if (right > 1 && left == 0) {
            code = right;
        }
    }
    return code == 4 ? 3 : code;
}

// ---- pre-check -------------------------------------------------------------------------------------------------

bool LaneWeighing::CurtainsUnreadable() {
    const Lane& l = lane();
    // A truck that may stand in a curtain is not weighed on states that no read delivered.
    if (!settings().rasterEnabled || !l.curtainsUnknown) {
        return false;
    }
    velkLogUnit::WriteErrorLog(
        QStringLiteral("地磅%1 光栅读取失败,状态未知,不能过磅 车号:").arg(m_lane.description().letter) +
        l.admittedPlate.trimmed());
    return true;
}

bool LaneWeighing::CurtainsApartFromReadings() {
    const Lane& l = lane();
    if (!core().settings.curtainsFromPlc()) {
        return false;
    }
    // The weighing settles on the last three readings. Curtain states from a
    // PLC read that began before the oldest of them may show a truck that has
    // moved into a curtain since as clear of it; curtains that changed while
    // they were taken show the truck moving, the readings where it was.
    const quint64 settledFrom = l.readingsTaken >= 2 ? l.readingsTaken - 2 : 0;
    const char* why = nullptr;
    if (!l.curtainsReadFrom || *l.curtainsReadFrom < settledFrom) {
        why = " 光栅读数早于当前称重读数,等下次光栅读数后再过磅 车号:";
    } else if (l.curtainsChangedAt && *l.curtainsChangedAt >= settledFrom) {
        why = " 称重读数期间光栅有变化,等重量再次稳定后再过磅 车号:";
    } else {
        return false;
    }
    velkLogUnit::WriteErrorLog(QStringLiteral("地磅") + m_lane.description().letter + QString::fromUtf8(why) +
                               l.admittedPlate.trimmed());
    return true;
}

bool LaneWeighing::PrecheckLane(const QString& arriveType) {
    Lane& l = lane();
    const int n = number();
    const QString word =
        sameText(arriveType, core().arriveTypeCarRepeat) ? QStringLiteral("复磅") : QStringLiteral("过磅");
    if (l.admittedPlate.trimmed().isEmpty()) {
        announce(QStringLiteral("无车牌,不能") + word, n);
        return false;
    }
    letOnAfterEarlierTruck();
    if (const std::optional<QString> refusal = LoadRefusal()) {
        announce(*refusal, n);
        return false;
    }
    if (const std::optional<QString> refusal = CurtainRefusal()) {
        announce(*refusal, n);
        return false;
    }
    if (const std::optional<QString> refusal = WeightRefusal(l, core().minWeight)) {
        announce(*refusal, n);
        return false;
    }
    l.weightTaken = l.weightValue.trimmed();
    return true;
}

std::optional<QString> LaneWeighing::CurtainRefusal() {
    const Lane& l = lane();
    if (!settings().rasterEnabled) {
        return std::nullopt;
    }
    if (CurtainsUnreadable()) {
        return CurtainsUnreadableText;
    }
    const bool left = l.leftCurtainState == kSignal && l.rightCurtainState == kClear;
    const bool right = l.rightCurtainState == kSignal && l.leftCurtainState == kClear;
    const LaneDescription& d = m_lane.description();
    QString refusal;
    if (l.entryCamera == d.leftCamera) {
        refusal = left ? kTailNotThrough : right ? kHeadBeyond : QString();
    } else if (l.entryCamera == d.rightCamera) {
        refusal = left ? kHeadBeyond : right ? kTailNotThrough : QString();
    } else if (left || right) {
        refusal = kBeyondScale;
    }
    if (!refusal.isEmpty()) {
        return refusal;
    }
    if (CurtainsApartFromReadings()) {
        return CurtainsNotYetReadText;
    }
    return std::nullopt;
}

// ---- snapshots -------------------------------------------------------------------------------------------------

void LaneWeighing::UploadSnapshots(Done done) {
    auto up = std::make_shared<Upload>();
    up->visit = lane().visit;
    up->plate = lane().admittedPlate.trimmed();
    up->done = std::move(done);
    uploadStep(up, [this, up] {
        const LaneDescription& d = m_lane.description();
        if (m_ports.snapshots != nullptr) {
            m_ports.snapshots->postSnapToImage(d.leftMonitorChannel);
            m_ports.snapshots->postSnapToImage(d.rightMonitorChannel);
        }
        snapLeft(up);
    });
}

void LaneWeighing::uploadStep(const std::shared_ptr<Upload>& up, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("UploadSnapshots%1: ").arg(m_lane.description().letter) + what(e));
        uploadEnd(up, false);
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("UploadSnapshots%1: unknown error").arg(m_lane.description().letter));
        uploadEnd(up, false);
    }
}

void LaneWeighing::uploadEnd(const std::shared_ptr<Upload>& up, bool ok) {
    if (up->ended) {
        return;
    }
    up->ended = true;
    if (up->done) {
        up->done(ok);
    }
}

bool LaneWeighing::uploadStillOn(const Upload& up) {
    const Lane& l = lane();
    if (l.visit == up.visit && sameText(l.admittedPlate.trimmed(), up.plate)) {
        return true;
    }
    velkLogUnit::WriteLogTo(QStringLiteral("车号:") + up.plate + QStringLiteral(" 抓拍上传中止:车道已换车"),
                            m_lane.description().settingsPrefix + QStringLiteral("velkWegihtImage"));
    return false;
}

void LaneWeighing::snapLeft(const std::shared_ptr<Upload>& up) {
    snap(up, m_lane.description().leftMonitorChannel, &Lane::imageLeft, &LaneSettings::midEnabled, kLeftSnapshotWaitMs,
         &LaneWeighing::snapRight);
}

void LaneWeighing::snapRight(const std::shared_ptr<Upload>& up) {
    snap(up, m_lane.description().rightMonitorChannel, &Lane::imageRight, &LaneSettings::midEnabled2,
         kRightSnapshotWaitMs, &LaneWeighing::uploadPictures);
}

// The log snapshot of a picture the visit has not got yet, without waiting for
// the camera; with a picture taken and pictures uploaded, its wait follows.
void LaneWeighing::snap(const std::shared_ptr<Upload>& up, int channel, QString Lane::*image,
                        QString LaneSettings::*mode, int waitMs, Next next) {
    if (!(lane().*image).trimmed().isEmpty() || m_ports.snapshots == nullptr) {
        (this->*next)(up);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    const QString letter = m_lane.description().letter;
    m_ports.snapshots->postSnapToLog(
        channel, [this, alive, letter, up, channel, image, mode, waitMs, next](const QString& path) {
            if (alive.expired()) {
                velkLogUnit::WriteErrorLog(QStringLiteral("UploadSnapshots%1: the lanes closed, snapshot of channel %2 "
                                                          "dropped")
                                               .arg(letter)
                                               .arg(channel));
                return;
            }
            uploadStep(up, [this, up, path, image, mode, waitMs, next] {
                // The camera answers later: the truck may have gone meanwhile.
                if (!uploadStillOn(*up)) {
                    uploadEnd(up, false);
                    return;
                }
                if (!path.isEmpty()) {
                    lane().*image = path;
                    if (modeOf(settings().*mode) > 0) {
                        later(waitMs, [this, up, next] {
                            uploadStep(up, [this, up, next] {
                                if (!uploadStillOn(*up)) {
                                    uploadEnd(up, false);
                                    return;
                                }
                                (this->*next)(up);
                            });
                        });
                        return;
                    }
                }
                (this->*next)(up);
            });
        });
}

void LaneWeighing::uploadPictures(const std::shared_ptr<Upload>& up) {
    Lane& l = lane();
    const LaneDescription& d = m_lane.description();
    velkLogUnit::WriteLogTo(up->plate + QLatin1Char('(') + l.phase + QStringLiteral("):") + l.imageLeft.trimmed() +
                                QLatin1Char(',') + l.imageRight.trimmed(),
                            d.settingsPrefix + QStringLiteral("velkWegihtImage"));
    if (!uploadPicture(*up, d.leftMonitorChannel, modeOf(settings().midEnabled), l.imageLeft, l.imageLeftUrl) ||
        !uploadPicture(*up, d.rightMonitorChannel, modeOf(settings().midEnabled2), l.imageRight, l.imageRightUrl)) {
        uploadEnd(up, false);
        return;
    }
    uploadEnd(up, true);
}

// One picture: False stops the weighing (a failure in mode 1, or the visit ended
// during the upload).
bool LaneWeighing::uploadPicture(const Upload& up, int picture, int mode, QString& path, QString& url) {
    const QString file = path.trimmed();
    if (mode <= 0 || file.isEmpty() || !url.trimmed().isEmpty()) {
        return true;
    }
    const int n = number();
    const QString label = QString::number(picture);
    announce(QStringLiteral("正在上传图片") + label + QStringLiteral(",稍等"), n);
    bool failed = false;
    const QString base64 = m_ports.snapshots != nullptr ? m_ports.snapshots->base64Of(file, n == 1) : QString();
    if (base64.isEmpty() || base64 == QLatin1String("error")) {
        // A picture that cannot be read is taken again at the next attempt.
        velkLogUnit::WriteLogTo(up.plate + QLatin1Char('(') + lane().phase + QStringLiteral("):") + file +
                                    QStringLiteral("【生成base64字符串识别】"),
                                m_lane.description().settingsPrefix + QStringLiteral("velkWegihtImage"));
        path.clear();
        failed = true;
    } else {
        const QString address = backend().uploadImage64(base64);
        if (!uploadStillOn(up)) {
            return false;
        }
        if (address.isEmpty()) {
            failed = true;
        } else {
            url = address;
        }
    }
    if (failed && mode == 1) {
        announce(QStringLiteral("上传图片") + label + QStringLiteral("失败,请重新点击"), n);
        return false;
    }
    memo(QStringLiteral("上传图片") + label + (failed ? QStringLiteral("失败(忽略)") : QStringLiteral("成功")));
    return true;
}

// ---- bill weighing ---------------------------------------------------------------------------------------------

void LaneWeighing::BillWeighLane(const QString& arriveType, bool check, Done done) {
    if (m_running) {
        if (done) {
            done(false);
        }
        return;
    }
    m_running = true;
    lane().weighing = true;
    auto run = std::make_shared<Run>();
    run->visit = lane().visit;
    run->plate = lane().admittedPlate.trimmed();
    run->arriveType = arriveType;
    run->check = check;
    run->done = std::move(done);
    step(run, [this, run] { begin(run); });
}

void LaneWeighing::step(const std::shared_ptr<Run>& run, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("BillWeighLane%1: ").arg(m_lane.description().letter) + what(e));
        end(run, false);
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("BillWeighLane%1: unknown error").arg(m_lane.description().letter));
        end(run, false);
    }
}

void LaneWeighing::end(const std::shared_ptr<Run>& run, bool ok) {
    if (run->ended) {
        return;
    }
    run->ended = true;
    m_running = false;
    lane().weighing = false;
    m_lane.WeighingEnded();
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(number());
    }
    if (run->done) {
        try {
            run->done(ok);
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("BillWeighLane%1: ").arg(m_lane.description().letter) + what(e));
        } catch (...) {
            velkLogUnit::WriteErrorLog(
                QStringLiteral("BillWeighLane%1: unknown error").arg(m_lane.description().letter));
        }
    }
}

bool LaneWeighing::stillOn(const Run& run, const QString& where) {
    const Lane& l = lane();
    if (l.visit == run.visit && sameText(l.admittedPlate.trimmed(), run.plate)) {
        return true;
    }
    velkLogUnit::WriteLogTo(QStringLiteral("车号:") + run.plate + QStringLiteral(" 过磅中止(") + where +
                                QStringLiteral("):车道已换车"),
                            kWeighLog);
    return false;
}

void LaneWeighing::begin(const std::shared_ptr<Run>& run) {
    Lane& l = lane();
    const int n = number();
    const QString& plate = run->plate;
    if (plate.isEmpty()) {
        end(run, false);
        return;
    }
    if (l.done) {
        announce(QStringLiteral("车号:") + plate + QStringLiteral("过磅已完成，请下地磅"), 0);
        end(run, false);
        return;
    }
    if (l.weighingStopped) {
        announce(mayBeRecordedText(plate), n);
        end(run, false);
        return;
    }
    if (!PrecheckLane(run->arriveType)) {
        decideUnconfirmedWeighing(*run);
        end(run, false);
        return;
    }

    TVCarWeightInfo& rec = run->rec;
    UnitKestrom::VCarWeightInfo_init(rec);
    rec.carNo = plate;
    const QString group = UnitOrvane::Loadometer.stockGroupId.trimmed();
    if (!group.isEmpty()) {
        rec.stockGroupId = group;
    }
    const bool found = backend().isWeigh(rec, WeighDirectionCode());
    if (!stillOn(*run, QStringLiteral("查询"))) {
        end(run, false);
        return;
    }
    if (l.unconfirmedWeighing && !unknownToTheLane(rec)) {
        // After a weighing of this visit got no answer, only its bill at the
        // phase it was sent for may be weighed; the bill gone, moved on or
        // replaced by another means that weighing has most likely been recorded.
        const TVCarWeightInfo sent = *l.unconfirmedWeighing;
        if (const std::optional<QString> now = movedOn(sent, found, rec)) {
            stopVisit(*run, sent, *now);
            logUnconfirmedWeighing(*run, sent);
            end(run, false);
            return;
        }
    }
    if (!found) {
        l.carFlag.clear();
        l.entryId.clear();
        l.billId.clear();
        l.tableCode.clear();
        l.phase.clear();
        announce(LookupFailureText(plate, rec), n);
        end(run, false);
        return;
    }
    const QString phase = phaseOf(rec.carFlag);
    if (movedPast(l.admittedPhase, phase)) {
        stopVisit(*run, rec, phase.isEmpty() ? rec.carFlag.trimmed() : phase);
        end(run, false);
        return;
    }
    l.carFlag = rec.carFlag;
    l.entryId = rec.entryId;
    l.billId = rec.billId;
    l.tableCode = rec.tableCode;
    l.phase = phase;
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(n);
    }

    UploadSnapshots([this, run](bool ok) { step(run, [this, run, ok] { afterSnapshots(run, ok); }); });
}

void LaneWeighing::decideUnconfirmedWeighing(const Run& run) {
    Lane& l = lane();
    // Only the truck's own load: a load in doubt waits for the staff first.
    if (!l.unconfirmedWeighing || l.weighingStopped || LoadRefusal()) {
        return;
    }
    TVCarWeightInfo rec;
    UnitKestrom::VCarWeightInfo_init(rec);
    rec.carNo = run.plate;
    const QString group = UnitOrvane::Loadometer.stockGroupId.trimmed();
    if (!group.isEmpty()) {
        rec.stockGroupId = group;
    }
    const bool found = backend().isWeigh(rec, WeighDirectionCode());
    if (!stillOn(run, QStringLiteral("查询")) || !l.unconfirmedWeighing || unknownToTheLane(rec)) {
        return;
    }
    const TVCarWeightInfo sent = *l.unconfirmedWeighing;
    if (const std::optional<QString> now = movedOn(sent, found, rec)) {
        stopVisit(run, sent, *now);
        logUnconfirmedWeighing(run, sent);
    }
}

// The order of the phases a bill goes through: first weighing, second weighing, weighed out.
int LaneWeighing::phaseRank(const QString& phase) const {
    const MainScreenState& state = m_lane.core();
    if (sameText(phase, state.captionArrive)) {
        return 1;
    }
    return sameText(phase, state.captionLeave) ? 2 : 3;
}

bool LaneWeighing::movedPast(const QString& admitted, const QString& lookedUp) const {
    // A visit admitted without a phase weighs nothing, so it has nothing to guard.
    return !admitted.trimmed().isEmpty() && phaseRank(lookedUp) > phaseRank(admitted);
}

QString LaneWeighing::phaseOf(const QString& carFlag) const {
    const int flag = flagOf(carFlag);
    return flag == 2 ? m_lane.core().captionLeave : flag < 2 ? m_lane.core().captionArrive : QString();
}

QString LaneWeighing::sentPhase(const TVCarWeightInfo& sent) const {
    // A vehicle-log passage is only ever recorded as a first weighing; its
    // call carries the passage's direction in carFlag.
    return sameText(sent.tableCode.trimmed(), m_lane.core().tableCodeCarLog) ? m_lane.core().captionArrive
                                                                             : phaseOf(sent.carFlag);
}

std::optional<QString> LaneWeighing::movedOn(const TVCarWeightInfo& sent, bool found,
                                             const TVCarWeightInfo& lookedUp) const {
    if (!found) {
        return lookedUp.msg.trimmed();
    }
    const QString phase = phaseOf(lookedUp.carFlag);
    const QString state = phase.isEmpty() ? lookedUp.carFlag.trimmed() : phase;
    if (!sameText(sent.tableCode.trimmed(), lookedUp.tableCode.trimmed()) ||
        sent.billId.trimmed() != lookedUp.billId.trimmed() || sent.entryId.trimmed() != lookedUp.entryId.trimmed()) {
        return QStringLiteral("另一单据:") + lookedUp.billNo.trimmed() + QLatin1Char('/') + lookedUp.entryId.trimmed() +
               QLatin1Char(' ') + state;
    }
    if (!sameText(phase, sentPhase(sent))) {
        return state;
    }
    return std::nullopt;
}

QString LaneWeighing::mayBeRecordedText(const QString& plate) {
    return QStringLiteral("车号:") + plate + MayBeRecordedText;
}

void LaneWeighing::stopVisit(const Run& run, const TVCarWeightInfo& bill, const QString& now, const char* why) {
    Lane& l = lane();
    l.weighingStopped = true;
    // The truck counts as sent off from now on: the light-curtain timer frees
    // the lane once it has left the scale.
    l.ticks = 0;
    velkLogUnit::WriteErrorLog(QStringLiteral("车号:") + run.plate + QStringLiteral(" 单据:") + bill.billNo.trimmed() +
                               QLatin1Char('/') + bill.entryId.trimmed() + QStringLiteral(" 入场时状态:") +
                               l.admittedPhase + QStringLiteral(" 当前状态:") + now +
                               QLatin1Char(' ') + QString::fromUtf8(why));
    announce(mayBeRecordedText(run.plate), number());
    // The lane weighs nothing more until the scale is empty: should another
    // truck stand on it by then, the staff name it, or let it off.
    // An empty scale frees the lane by itself, so the staff are not asked to clear it.
    const QString line = mayBeRecordedText(run.plate) + QString::fromUtf8(AnotherTruckDoubtText) +
                         QString::fromUtf8(TypePlateOnScaleText) +
                         QString::fromUtf8(OrLetItOffText).arg(m_lane.description().letter);
    velkLogUnit::WriteLogFile(line, m_lane.description().settingsPrefix + QStringLiteral("velkLane"), true);
    memo(line);
}

void LaneWeighing::logUnconfirmedWeighing(const Run& run, const TVCarWeightInfo& sent) {
    const QString table = sent.tableCode.trimmed();
    const QString bill = QStringLiteral("车号:") + run.plate + QStringLiteral(" 单据:") + sent.billNo.trimmed() +
                         QLatin1Char('/') + sent.entryId.trimmed();
    if (sameText(table, core().tableCodeCarLog)) {
        // A passage of the vehicle log: one weight, no stock bill to enter.
        velkLogUnit::WriteFailLog(bill + QStringLiteral(" 小车进出未收到结果,进出记录可能已保存(") +
                                  sent.carFlagName.trimmed() + QStringLiteral(") 重量:") +
                                  sent.carArriveWeightAmount.trimmed() + QStringLiteral(" 无库存单据"));
        return;
    }
    if (flagOf(sent.carFlag) != 2) {
        return;
    }
    const StockSave save = sameText(table, core().tableCodePurchase) ? stockBillOf(kPurchaseTwice, sent)
                           : sameText(table, core().tableCodeSale)   ? stockBillOf(kSaleSecond, sent)
                                                                     : StockSave::None;
    const QString first = sent.carArriveWeightAmount.trimmed();
    const QString second = sent.carLeaveWeightAmount.trimmed();
    const double net = std::fabs(NumberFormat::toDouble(second) - NumberFormat::toDouble(first));
    // Nothing is written on a guess: the staff check the back-end and enter the bill by hand.
    velkLogUnit::WriteFailLog(bill + QStringLiteral(" 二次过磅未收到结果,单据已关闭,称重可能已记录") +
                              (save == StockSave::None ? QString()
                                                       : QStringLiteral(",未生成") + stockBillName(save) +
                                                             QStringLiteral(",请核对后手工录入")) +
                              QStringLiteral(" 一次重量:") + first + QStringLiteral(" 二次重量:") + second +
                              QStringLiteral(" 净重:") + quantity(net));
}

void LaneWeighing::afterSnapshots(const std::shared_ptr<Run>& run, bool ok) {
    if (!ok || !stillOn(*run, QStringLiteral("抓拍"))) {
        end(run, false);
        return;
    }
    Lane& l = lane();
    const int n = number();
    // The uploads may have let the reading change since the pre-check, and
    // the staff's buttons run: the deck decides again (a truck sent off with
    // 下磅 meanwhile is weighed no more), and so do the curtains (a truck that
    // moved into one meanwhile may stand still there at a steady part load).
    if (const std::optional<QString> refusal = WeightRefusal(l, core().minWeight)) {
        announce(*refusal, n);
        end(run, false);
        return;
    }
    if (const std::optional<QString> refusal = CurtainRefusal()) {
        announce(*refusal, n);
        end(run, false);
        return;
    }
    if (const std::optional<QString> refusal = LoadRefusal()) {
        velkLogUnit::WriteLogTo(QStringLiteral("车号:") + run->plate + QStringLiteral(" 过磅中止(抓拍):") + *refusal,
                                kWeighLog);
        end(run, false);
        return;
    }
    l.ticks = 0;
    l.weightTaken = l.weightValue.trimmed();
    const QString& weight = l.weightTaken;
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    velkLogUnit::WriteLogTo(QStringLiteral("称重当前重量: ") + weight + QStringLiteral(" 车牌号: ") + run->plate +
                                QStringLiteral(" 地磅编号: ") + device.loadometerNo + device.loadometerName +
                                QLatin1Char('(') + m_lane.description().letter + QLatin1Char(')'),
                            kWeighLog);
    memo(QStringLiteral("车号:") + run->plate + QStringLiteral(" 开始过磅 当前重量: ") + weight);

    m_billCalled = false;
    const bool recorded = recordWeighing(*run);
    if (!stillOn(*run, QStringLiteral("称重"))) {
        if (recorded) {
            weighedAfterItsVisit(*run);
        }
        end(run, false);
        return;
    }
    if (!recorded) {
        // Only a call without an answer may have been recorded; a refusal
        // leaves an earlier unconfirmed weighing of the visit as it was.
        if (m_billCalled && unknownToTheLane(run->rec)) {
            lane().unconfirmedWeighing = run->rec;
            // A passage of the vehicle log names no bill of its own: no look-up
            // could tell it was recorded, so the visit records nothing more.
            if (sameText(run->rec.tableCode.trimmed(), core().tableCodeCarLog)) {
                stopVisit(*run, run->rec, QStringLiteral("小车进出未收到结果"), "进出记录可能已保存,不再过磅");
                logUnconfirmedWeighing(*run, run->rec);
            }
        }
        memo(QStringLiteral("车号:") + run->plate + QLatin1Char(' ') + run->rec.msg);
        end(run, false);
        return;
    }
    completeWeighing(run);
}

// Fills the weighing's fields and runs the bill step of the table code and phase.
bool LaneWeighing::recordWeighing(Run& run) {
    Lane& l = lane();
    TVCarWeightInfo& rec = run.rec;
    const QString guid = velkToolUnit::NewGuid32();
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    const bool purchase = sameText(l.tableCode.trimmed(), core().tableCodePurchase);
    const bool sale = sameText(l.tableCode.trimmed(), core().tableCodeSale);
    const bool carLog = sameText(l.tableCode.trimmed(), core().tableCodeCarLog);
    if (sameText(l.phase, core().captionArrive)) {
        rec.carArriveNo = QStringLiteral("in") + guid;
        rec.carArriveMachine = device.loadometerName;
        rec.carArriveWeightAmount = l.weightTaken;
        rec.carArriveImage = addresses(l);
        if (purchase) {
            return PurchaseOnceWeigh(rec);
        }
        if (sale) {
            return SaleFirstWeigh(rec);
        }
        if (carLog) {
            return CarLogWeigh(rec, l.entryCamera);
        }
        return false;
    }
    if (sameText(l.phase, core().captionLeave)) {
        rec.carLeaveNo = QStringLiteral("ou") + guid;
        rec.carLeaveMachine = device.loadometerName;
        rec.carLeaveWeightAmount = l.weightTaken;
        rec.carLeaveImage = addresses(l);
        if (purchase) {
            return PurchaseTwiceWeigh(rec);
        }
        if (sale) {
            return SaleSecondWeigh(rec, run.check);
        }
    }
    return false;
}

void LaneWeighing::weighedAfterItsVisit(const Run& run) {
    // The back-end holds the weighing: it is the truck's, whatever the lane
    // did meanwhile. The lane's current visit is left as it is.
    const bool held = m_lane.WeighedAfterItsVisit(run.visit, run.plate);
    // Its ticket, as after any weighing: the driver takes it on the way out.
    if (m_ports.tickets != nullptr) {
        m_ports.tickets->Print(run.rec, false);
    }
    const QString letter = m_lane.description().letter;
    const QString line =
        QStringLiteral("车号:") + run.plate + QStringLiteral(" 后台已记录称重") + run.rec.msg +
        QStringLiteral(",但车道已换车,未记入当前车道;该车按已过磅处理,") +
        (held ? QString::fromUtf8(WeighedAfterVisitDownText).arg(letter)
              : QStringLiteral("本车道已不再等待其下磅,如仍在地磅%1上,").arg(letter) + OpenExitByHandText);
    velkLogUnit::WriteErrorLog(line);
    velkLogUnit::WriteLogFile(line, m_lane.description().settingsPrefix + QStringLiteral("velkLane"), true);
    memo(line);
}

void LaneWeighing::completeWeighing(const std::shared_ptr<Run>& run) {
    Lane& l = lane();
    l.done = true;
    l.phase = PhaseDone;
    l.weighInfo = run->rec;
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(number());
    }
    m_lane.OpenExitGateForTruck();
    if (m_ports.tickets != nullptr) {
        m_ports.tickets->Print(run->rec, false);
    }
    memo(QStringLiteral("车号:") + run->plate + QLatin1Char(' ') + run->rec.msg);
    // The office lets window messages run: the lane may have been finished meanwhile.
    if (core().settings.finishWeightAutoClear && stillOn(*run, QStringLiteral("打印"))) {
        m_lane.FinishLane(true);
        if (!lane().isFree()) {
            RequireEmptyScale();
        }
    }
    end(run, true);
}

// ---- bill steps ------------------------------------------------------------------------------------------------

bool LaneWeighing::PurchaseOnceWeigh(TVCarWeightInfo& entry) {
    return runBillStep(backend(), kPurchaseOnce, entry, m_billCalled);
}

bool LaneWeighing::PurchaseTwiceWeigh(TVCarWeightInfo& entry) {
    return runBillStep(backend(), kPurchaseTwice, entry, m_billCalled);
}

bool LaneWeighing::SaleFirstWeigh(TVCarWeightInfo& entry) {
    return runBillStep(backend(), kSaleFirst, entry, m_billCalled);
}

bool LaneWeighing::SaleSecondWeigh(TVCarWeightInfo& entry, bool check) {
    if (entry.stockId.trimmed().isEmpty()) {
        entry.msg = QStringLiteral("没有出货仓库，无法二次过磅! 请补充后台补充仓库");
        return false;
    }
    if (entry.bagFlag.trimmed() == kSignal && check) {
        using NumberFormat::toDouble;
        const double allowed = toDouble(entry.baseQuantity.trimmed()) + std::fabs(toDouble(entry.bagError.trimmed())) *
                                                                            0.001 *
                                                                            toDouble(entry.bagQuantity.trimmed());
        const double net =
            std::fabs(toDouble(entry.carLeaveWeightAmount.trimmed()) - toDouble(entry.carArriveWeightAmount.trimmed()));
        // Compared as written (five decimals), so that a net equal to the order is never refused.
        if (toDouble(quantity(net)) > toDouble(quantity(allowed))) {
            entry.msg = QStringLiteral(" 当前净重为") + quantity(net) + QStringLiteral("吨") +
                        AboveOrderText + QStringLiteral("0") + QStringLiteral("~") +
                        quantity(allowed) + QStringLiteral("】");
            return false;
        }
    }
    return runBillStep(backend(), kSaleSecond, entry, m_billCalled);
}

bool LaneWeighing::CarLogWeigh(TVCarWeightInfo& entry, int camera) {
    int code = 1;
    const int mode = CameraRecognitionMode(core().settings, camera);
    if (mode > 1) {
        code = mode;
    }
    if (code == 4) {
        code = 3;
    }
    if (code == 2) {
        entry.carFlag = QStringLiteral("1");
        entry.carFlagName = QStringLiteral("已入场");
    } else if (code == 3) {
        entry.carFlag = QStringLiteral("2");
        entry.carFlagName = QStringLiteral("已出场");
    } else {
        entry.carFlag = QStringLiteral("0");
        entry.carFlagName = PhaseDone;
    }
    entry.carLeaveMachine = UnitOrvane::Loadometer.loadometerNo;
    return runBillStep(backend(), kCarLog, entry, m_billCalled);
}

// ---- timer and buttons -----------------------------------------------------------------------------------------

bool LaneWeighing::timerMayWeigh() {
    const Lane& l = lane();
    if (l.admittedPlate.trimmed().isEmpty() || l.done || l.phase == PhaseDone ||
        NumberFormat::toDouble(l.weightValue.trimmed()) < core().minWeight || l.buttonBusy || l.weighBusy ||
        m_running || l.weighingStopped || visitHeld()) {
        return false;
    }
    const std::optional<QString> refusal = LoadRefusal();
    if (!refusal) {
        return true;
    }
    // A truck whose load is in doubt waits for the staff: its driver is told
    // why, once in the visit. The other holds were told when they began.
    const DeckKnowledge d = m_lane.deck();
    if (d.doubt == DeckKnowledge::Doubt::HolderInDoubt && d.visit == l.visit && m_doubtToldVisit != l.visit) {
        m_doubtToldVisit = l.visit;
        velkLogUnit::WriteLogTo(*refusal + QLatin1Char('(') + m_lane.description().letter + QLatin1Char(')'),
                                kWeighLog);
        announce(*refusal, number());
    }
    return false;
}

bool LaneWeighing::deviceRecordReady() {
    if (!UnitOrvane::Loadometer.loadometerNo.trimmed().isEmpty()) {
        return true;
    }
    Lane& l = lane();
    const quint64 visit = l.visit;
    bool loaded = false;
    if (m_ports.screen != nullptr) {
        // The load lets window messages run: the weigh buttons and this lane's next tick wait for it.
        l.weighBusy = true;
        loaded = m_ports.screen->loadDeviceRecordAgain();
        l.weighBusy = false;
    }
    if (l.visit != visit) {
        return false;
    }
    if (loaded) {
        return timerMayWeigh();
    }
    if (m_recordMissingToldVisit != visit) {
        m_recordMissingToldVisit = visit;
        velkLogUnit::WriteLogTo(QStringLiteral("车号:") + l.admittedPlate.trimmed() +
                                    QStringLiteral(" 设备档案没有地磅编号,暂不过磅(") + m_lane.description().letter +
                                    QLatin1Char(')'),
                                kWeighLog);
        announce(BackendMissingText, number());
    }
    return false;
}

void LaneWeighing::WeighTimerTick() {
    Lane& l = lane();
    try {
        letOnAfterEarlierTruck();
        if (!timerMayWeigh() || !deviceRecordReady()) {
            return;
        }
        l.weighBusy = true;
        BillWeighLane(QString(), true, [this](bool) { lane().weighBusy = false; });
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("weighTimer%1: ").arg(m_lane.description().letter) + what(e));
        l.weighBusy = m_running;
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("weighTimer%1: unknown error").arg(m_lane.description().letter));
        l.weighBusy = m_running;
    }
}

void LaneWeighing::BtnWeightClick() {
    weighByButton(false);
}

void LaneWeighing::BtnWeightPasswordClick() {
    if (talk() == nullptr || !talk()->AskOperatorPassword(UnitOrvane::ReprintPwd)) {
        return;
    }
    weighByButton(true);
}

void LaneWeighing::weighByButton(bool passwordButton) {
    Lane& l = lane();
    const int n = number();
    if (l.weighBusy || l.buttonBusy || m_running || visitHeld()) {
        return;
    }
    l.buttonBusy = true;
    WeighingScreenPort* screen = m_ports.screen;
    if (screen != nullptr) {
        screen->setWeighButtonVisible(n, passwordButton, false);
    }
    const auto release = [this, screen, n, passwordButton] {
        lane().buttonBusy = false;
        if (screen != nullptr) {
            screen->setWeighButtonVisible(n, passwordButton, true);
        }
    };
    try {
        if (UnitOrvane::Loadometer.loadometerNo.trimmed().isEmpty()) {
            if (screen != nullptr) {
                screen->showMessage(BackendMissingText);
                screen->reload();
            }
            release();
            return;
        }
        if (l.admittedPlate.trimmed().isEmpty()) {
            announce(NoPlateToWeighText, passwordButton ? 0 : n);
            release();
            return;
        }
        BillWeighLane(QString(), !passwordButton, [release, screen, n](bool) {
            release();
            if (screen != nullptr) {
                screen->focusPlateField(n);
            }
        });
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("BtnWeight%1Click: ").arg(m_lane.description().letter) + what(e));
        if (!m_running) {
            release();
        }
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("BtnWeight%1Click: unknown error").arg(m_lane.description().letter));
        if (!m_running) {
            release();
        }
    }
}

void LaneWeighing::BtnPrintBDClick() {
    Lane& l = lane();
    const int n = number();
    // A weighed entry without its weighing number is tried as well: the
    // print says why it fails.
    if (l.phase.trimmed() != PhaseDone) {
        announce(NotWeighedNoReprintText, n);
        return;
    }
    if (UnitOrvane::Loadometer.commPort.trimmed() != kClear) {
        const quint64 visit = l.visit;
        if (talk() == nullptr || !talk()->AskOperatorPassword(UnitOrvane::ReprintPwd)) {
            return;
        }
        if (l.visit != visit) {
            velkLogUnit::WriteLogTo(QStringLiteral("补打取消:车道已换车"), kWeighLog);
            return;
        }
    }
    if (m_ports.tickets == nullptr) {
        return;
    }
    WeighingScreenPort* screen = m_ports.screen;
    if (screen != nullptr) {
        screen->setReprintButtonVisible(n, false);
    }
    const QString arriveNo = l.weighInfo.carArriveNo;
    std::weak_ptr<bool> alive = m_alive;
    m_ports.tickets->Print(l.weighInfo, false, [this, alive, screen, n, arriveNo](bool ok) {
        if (alive.expired()) {
            return;
        }
        if (!ok) {
            announce(arriveNo + QStringLiteral("补打失败"), n);
        }
        if (screen != nullptr) {
            screen->setReprintButtonVisible(n, true);
            screen->focusPlateField(n);
        }
    });
}

// ---- the hold after a forced admission -------------------------------------------------------------------------

void LaneWeighing::RequireEmptyScale() {
    m_needsEmptyScale = true;
    m_emptyScaleVisit = lane().visit;
    letOnAfterEarlierTruck();
}

void LaneWeighing::OnScaleReading() {
    m_lane.OnScaleReading();
    letOnAfterEarlierTruck();
}

void LaneWeighing::letOnAfterEarlierTruck() {
    if (!m_needsEmptyScale) {
        return;
    }
    if (lane().visit != m_emptyScaleVisit) {
        m_needsEmptyScale = false;
        return;
    }
    if (!m_lane.deck().isEmpty()) {
        return;
    }
    m_needsEmptyScale = false;
    // The weighed truck is off the scale: the truck admitted meanwhile may drive on now.
    Lane& l = lane();
    if (l.isFree() || l.entryCamera == NoCamera || m_lane.ports().cameras == nullptr) {
        return;
    }
    const QString plate = l.admittedPlate.trimmed();
    const int camera = l.entryCamera;
    const quint64 visit = l.visit;
    const QString readAs = l.truck.visit == visit ? l.truck.readAs : QString();
    // Its camera's last read is of another truck: this one is no longer at
    // its barrier (it came on and off unseen, or drove away), and the barrier
    // would let on the truck standing there now in its name.
    if (const QString other = m_lane.otherPlateReadAt(camera, plate, readAs); !other.isEmpty()) {
        const QString letter = m_lane.description().letter;
        const QString line = QStringLiteral("车号:") + plate +
                             QStringLiteral(" 地磅%1已清空,摄像头前已是车号").arg(letter) + other +
                             QString::fromUtf8(EntryShutClearIfGoneText).arg(letter);
        velkLogUnit::WriteLogFile(line, m_lane.description().settingsPrefix + QStringLiteral("velkLane"), true);
        memo(line);
        return;
    }
    // Not waited for: the answer lets the truck on, or owes it its barrier.
    std::weak_ptr<bool> alive = m_alive;
    const auto answered = [this, alive, plate, readAs, camera, visit](bool opened) {
        if (alive.expired()) {
            return;
        }
        Lane& now = lane();
        if (now.visit != visit || now.isFree() || now.entryCamera != camera) {
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate +
                                          QStringLiteral(" 地磅清空后入口道闸应答时车道已换车(") +
                                          (opened ? QStringLiteral("已开闸") : QStringLiteral("未开闸")) +
                                          QStringLiteral(") 摄像头") + QString::number(camera),
                                      m_lane.description().settingsPrefix + QStringLiteral("velkLane"), true);
            // The driver still stands at the shut barrier: told, but nothing is owed to an ended visit.
            // Not so once the lane saw it come on before its visit ended (it holds it as its earlier
            // truck), nor once its camera has read another truck: it came on by another way.
            const bool cameOn = now.earlierTruck.visit == visit && now.earlierTruck.isPlate(plate);
            if (!opened && !cameOn && m_lane.lastReadAt(camera, plate, readAs)) {
                m_lane.TellEntryGateShut(plate, camera);
            }
            return;
        }
        if (!opened && now.truck.visit == now.visit && now.truck.place != TruckPlace::Waiting) {
            // No entry barrier is owed to a truck on the scale: it came on meanwhile.
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + QStringLiteral(" 地磅清空后入口道闸应答未开闸,车辆已上磅"),
                                      m_lane.description().settingsPrefix + QStringLiteral("velkLane"), true);
            return;
        }
        if (!opened) {
            m_lane.OweEntryGate(plate, camera);
            return;
        }
        if (now.truck.visit == now.visit) {
            now.truck.entryOpened = true;
        }
        if (m_lane.ports().cameras != nullptr) {
            m_lane.ports().cameras->showLedText(camera, plate + QStringLiteral("请上磅"));
        }
        memo(QStringLiteral("车号:") + plate + QStringLiteral(" 地磅已清空,请上磅"));
    };
    if (!m_lane.postGate(camera, answered)) {
        answered(false);
    }
}

std::optional<QString> LaneWeighing::LoadRefusal() const {
    const Lane& l = lane();
    const DeckKnowledge d = m_lane.deck();
    if (d.doubt == DeckKnowledge::Doubt::SentOff) {
        return SentOffText;
    }
    // The deck's holder is the lane's own truck: nobody stands before it.
    if (d.doubt == DeckKnowledge::Doubt::HolderInDoubt && d.visit == l.visit) {
        return LoadInDoubtText(d.plate);
    }
    if (needsEmptyScale()) {
        return ScaleNotClearedText;
    }
    // The weighing settles on the last three readings: all of them taken
    // since the plate was typed over a truck sent off.
    if (l.loadReadFrom && l.readingsTaken < *l.loadReadFrom + 3) {
        return l.weightValue.trimmed() + kNotStable;
    }
    return std::nullopt;
}

bool LaneWeighing::needsEmptyScale() const {
    const Lane& l = lane();
    const bool behindUnknownLoad = l.truck.visit == l.visit && l.truck.behindUnknownLoad;
    return m_lane.earlierTruckOnScale() || behindUnknownLoad || m_lane.laneTruckLoadInDoubt() ||
           (m_needsEmptyScale && l.visit == m_emptyScaleVisit);
}

// ---- holds of a visit ------------------------------------------------------------------------------------------

void LaneWeighing::holdVisit(quint64 visit) {
    ++m_holds[visit];
}

void LaneWeighing::releaseVisit(quint64 visit) {
    const auto it = m_holds.find(visit);
    if (it != m_holds.end() && --it->second <= 0) {
        m_holds.erase(it);
    }
}

bool LaneWeighing::visitHeld() const {
    return m_holds.count(lane().visit) > 0;
}

std::shared_ptr<void> LaneWeighing::HoldThisVisit() {
    struct Hold {
        std::weak_ptr<bool> alive;
        LaneWeighing* weighing;
        quint64 visit;
        Hold(std::weak_ptr<bool> a, LaneWeighing* w, quint64 v) : alive(std::move(a)), weighing(w), visit(v) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (!alive.expired()) {
                weighing->releaseVisit(visit);
            }
        }
    };
    const quint64 visit = lane().visit;
    holdVisit(visit);
    return std::make_shared<Hold>(m_alive, this, visit);
}

} // namespace Station
