// A plate event of one of the lane's cameras: pictures filed, the plate
// normalised, the optional trigger check, the waiting plate recorded and the
// plate handed to the admission (or, when the camera did not answer its
// status query, left to the look-up retry).

#include "station/core/LaneControl.h"
#include "station/core/LaneStaffTexts.h"

#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"

#include <exception>

namespace Station {

QString NormalisePlate(const QString& plate, const QString& colour) {
    const QString upper = plate.trimmed().toUpper();
    if (!upper.contains(QStringLiteral("闽PT"))) {
        return plate;
    }
    QString result = upper;
    result.replace(QLatin1Char('D'), QLatin1Char('0'));
    const QByteArray bytes = Gbk::encode(result);
    if (colour.compare(QStringLiteral("黄色"), Qt::CaseInsensitive) == 0 && bytes.size() == 9 && bytes[8] == '1') {
        result = Gbk::decode(bytes.left(8));
    }
    return result;
}

void LaneControl::OnPlate(int camera, const PlateEventData& event, bool cameraAnswered) {
    velkLogUnit::WriteLogTo(event.plate + QLatin1Char('-') + event.colour,
                            description().settingsPrefix + QStringLiteral("velkCamera"));
    QString plate = event.plate.trimmed();
    const QString colour = event.colour.trimmed();

    QString picture;
    if (!event.picture.isEmpty() && m_ports.plateEvents != nullptr) {
        picture = m_ports.plateEvents->savePictureToLog(camera, event.picture, false, plate);
        m_ports.plateEvents->savePictureToImage(camera, event.picture, plate);
    }
    if (plate.isEmpty() || plate == QStringLiteral("无牌车")) {
        return;
    }
    plate = NormalisePlate(plate, colour);
    // Before the scale has been read (since a start or a reload) the read may
    // as well be of a truck standing on it as of one before the barrier. A
    // failed reading leaves the load where the last good one showed it.
    const bool overLoad = !m_lane.scaleRead() || (m_lane.weightValid ? !scaleEmpty() : m_lane.lastValidReadingLoaded);
    m_readOverLoad.removeAll(camera);
    if (overLoad) {
        m_readOverLoad.append(camera);
    }
    // Whichever way the event goes on, a plate other than the one the lane
    // looks up or has admitted at this camera is another truck there.
    if (m_lookupPlate && camera == m_lookupCamera && plate.compare(*m_lookupPlate, Qt::CaseInsensitive) != 0) {
        m_plateReadDuringLookup = plate;
    }
    // The plate a look-up of either lane runs for, read at a camera other than
    // the one it is looked up for: the truck has moved (read there again, it is back).
    for (Lane* lane : {&m_lane, &m_core.lane(description().number == 2 ? 1 : 2)}) {
        if (lane->lookingUp.compare(plate, Qt::CaseInsensitive) == 0 && !plate.isEmpty()) {
            lane->lookingUpReadElsewhere = lane != &m_lane || camera != m_lookupCamera;
        }
    }
    noteOwedTruckRead(camera, plate);
    // The camera's newest plate: one whose second look is still out is
    // superseded by it.
    const quint64 read = ++m_platesRead[camera];

    // The camera has voiced and shown the plate, but did not answer its status
    // query: the plate waits for the lane's look-up retry (whose admission
    // makes the usual checks), as after a look-up without an answer.
    if (!cameraAnswered) {
        const QString line =
            QStringLiteral("摄像头%1 识别车牌%2后状态查询无应答, 车牌留待重试查询").arg(QString::number(camera), plate);
        velkLogUnit::WriteLogTo(line, QStringLiteral("velkCamera"));
        velkLogUnit::WriteErrorLog(line);
        noteAnotherTruckAtEntry(camera, plate);
        // The weighed truck still on the scale, read there: no retry lets it on
        // again once it has left.
        if (weighedTruckStillOn(plate)) {
            tellWeighedTruckToLeave(plate, camera);
            return;
        }
        m_lane.parkedPlate.clear();
        m_lane.waitingPlate = plate;
        m_lane.waitingPicture = picture;
        m_lane.lastCamera = camera;
        m_typedWaitingPlate.clear();
        startLikeRetries();
        return;
    }

    // A plate that a second look of the camera does not confirm waits for the
    // lane's next event. The look is asked without waiting: the plate goes on
    // with its answer, unless the camera has read another plate or the lane
    // has moved on (admitted, cleared) meanwhile.
    if (UnitOrvane::Loadometer.tFlag == QLatin1String("1") && m_ports.plateEvents != nullptr) {
        std::weak_ptr<bool> alive = m_alive;
        const auto asking = std::make_shared<bool>(true);
        const quint64 visit = m_lane.visit;
        m_lookOut = LookOut{camera, read};
        ++m_answersOut;
        m_ports.plateEvents->postCapture(
            camera, [this, alive, asking, camera, read, visit, plate, picture](std::optional<QString> captured) {
                if (alive.expired()) {
                    return;
                }
                --m_answersOut;
                if (m_lookOut && m_lookOut->camera == camera && m_lookOut->read == read) {
                    m_lookOut.reset();
                }
                // Answered within the call, the caller shows the lane itself.
                struct Shown {
                    const LaneControl* lane;
                    bool late;
                    ~Shown() {
                        if (late) {
                            lane->lateAnswerHandled();
                        }
                    }
                } shown{this, !*asking};
                try {
                    if (m_platesRead[camera] != read || m_lane.visit != visit) {
                        const QString why = m_platesRead[camera] != read ? QStringLiteral("已识别新车牌")
                                                                          : QStringLiteral("车道已换车或已清空");
                        velkLogUnit::WriteLogTo(QStringLiteral("摄像头%1 车牌%2 二次抓拍应答时%3, 不再处理")
                                                    .arg(QString::number(camera), plate, why),
                                                description().settingsPrefix + QStringLiteral("velkCamera"));
                        return;
                    }
                    if (captured && captured->trimmed().compare(plate, Qt::CaseInsensitive) != 0 &&
                        m_lane.parkedPlate.isEmpty()) {
                        noteAnotherTruckAtEntry(camera, plate);
                        m_lane.parkedPlate = plate;
                        return;
                    }
                    plateConfirmed(camera, plate, picture);
                } catch (const std::exception& e) {
                    velkLogUnit::WriteLogTo(QStringLiteral("车牌自动识别报错！") + QString::fromUtf8(e.what()),
                                            QStringLiteral("velkCamera"));
                } catch (...) {
                    velkLogUnit::WriteLogTo(QStringLiteral("车牌自动识别报错！"), QStringLiteral("velkCamera"));
                }
            });
        *asking = false;
        return;
    }
    plateConfirmed(camera, plate, picture);
}

void LaneControl::plateConfirmed(int camera, const QString& plate, const QString& picture) {
    m_lane.parkedPlate.clear();

    noteAnotherTruckAtEntry(camera, plate);
    m_lane.waitingPlate = plate;
    m_lane.waitingPicture = picture;
    m_lane.lastCamera = camera;
    m_typedWaitingPlate.clear();
    m_ports.cameras->sendLedFrame(camera, plate, UnitCarnoCamera::LedParamCommand, 1);
    AdmitPlate(plate, picture, false, camera);
}

void LaneControl::noteAnotherTruckAtEntry(int camera, const QString& plate) {
    LaneTruck& t = m_lane.truck;
    if (m_lane.isFree() || t.visit != m_lane.visit || t.place != TruckPlace::Waiting || t.loadInDoubt ||
        t.entryCamera != camera || t.isPlate(plate)) {
        return;
    }
    // A barrier still owed opens for no other truck; a load on the scale
    // leaves the reading to the scale. A reading that failed while no truck
    // of the lane held the load shows none: the admitted truck may as well
    // still be before the barrier.
    const OwedBarrier& owed = m_lane.owedEntry;
    const DeckKnowledge d = deck();
    const bool failedReading = !m_lane.weightValid && d.doubt == DeckKnowledge::Doubt::LoadOfNoTruck;
    // Once it was read at another camera, a load that comes now is no more its own than the other truck's.
    if ((owed.isOwed() && owed.visit == t.visit) || (!d.isEmpty() && !failedReading && !t.readElsewhere)) {
        return;
    }
    // The barrier opened for the admitted truck, which has not come on, and
    // another truck stands before it: the truck that drives on next may be
    // either, so its load is not weighed as the admitted truck's.
    t.loadInDoubt = true;
    const QString line = QStringLiteral("车号:") + t.plate + QStringLiteral(" 暂不过磅: 尚未上磅,摄像头") +
                         QString::number(camera) + QStringLiteral("前已是车号") + plate +
                         QString::fromUtf8(AnotherTruckDoubtText) + TypeThePlateOnTheScale();
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    m_ports.talk->MemoLog(line);
}

void LaneControl::noteOwedTruckRead(int camera, const QString& plate) {
    for (Lane* lane : {&m_lane, &m_core.lane(description().number == 2 ? 1 : 2)}) {
        OwedBarrier& owed = lane->owedEntry;
        const bool itsTruck = owed.plate.compare(plate, Qt::CaseInsensitive) == 0 ||
                              (!owed.atCamera.isEmpty() && owed.atCamera.compare(plate, Qt::CaseInsensitive) == 0);
        if (owed.isOwed() && itsTruck) {
            owed.readElsewhere = owed.camera != camera;
        }
        // The same for an admitted truck that has not come on.
        LaneTruck& t = lane->truck;
        if (!lane->isFree() && t.visit == lane->visit && t.place == TruckPlace::Waiting && t.isPlate(plate) &&
            t.entryCamera != NoCamera) {
            t.readElsewhere = t.entryCamera != camera;
        }
    }
}

int LaneControl::cameraThatLastRead(const QString& plate) const {
    const LaneDescription& d = description();
    const auto reads = [&](int camera) {
        return plateReadAt(camera).compare(plate, Qt::CaseInsensitive) == 0 && !m_readOverLoad.contains(camera);
    };
    if (plate.isEmpty()) {
        return NoCamera;
    }
    if (d.ownsCamera(m_lane.lastCamera) && reads(m_lane.lastCamera)) {
        return m_lane.lastCamera;
    }
    int found = NoCamera;
    for (const int camera : {d.leftCamera, d.rightCamera}) {
        if (reads(camera)) {
            if (found != NoCamera) {
                return NoCamera; // read last at both ends: no telling which way it faces
            }
            found = camera;
        }
    }
    return found;
}

bool LaneControl::readOverTheLoad(int camera, const QString& plate) const {
    return m_readOverLoad.contains(camera) && plateReadAt(camera).compare(plate, Qt::CaseInsensitive) == 0;
}

void LaneControl::tellExitByHand(const QString& plate) {
    const QString line =
        QStringLiteral("车号:") + plate + text(" 地磅%1没有摄像头识别过该车,无法确定出口道闸,") + OpenExitByHandText;
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    velkLogUnit::WriteErrorLog(line);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

} // namespace Station
