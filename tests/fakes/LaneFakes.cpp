/*
 * Records what the station's core asks of its ports and answers from fields the test sets
 * beforehand. Most calls here first append to a list and then return a preset value, so a test can
 * check both the requests and their order. Where a wait is imitated, a one-shot hook runs between
 * the recording and the answer; it may look at what was recorded and still change the result.
 * Nothing here touches a device, a file or the network.
 */
#include "tests/fakes/LaneFakes.h"

#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"

namespace LaneFakes {

// ---- Talk -----------------------------------------------------------------

void Talk::runDuring() {
    // The hook is moved out and cleared before it runs, so it fires once, and a box opened from
    // inside it does not start it again. The explicit nullptr matters because a moved-from
    // std::function may still hold something.
    if (during) {
        const auto fn = std::move(during);
        during = nullptr;
        fn();
    }
}

bool Talk::AskYesNo(const QString& text) {
    questions << text;
    runDuring();
    // Read after the hook, so code run during the box can still change the answer.
    return yesNo;
}

bool Talk::AskOperatorPassword(const QString& expected) {
    passwordsAsked << expected;
    runDuring();
    return password;
}

std::optional<QString> Talk::AskPlate(const QString& initial) {
    platesAsked << initial;
    runDuring();
    return plate;
}

std::optional<QString> Talk::AskNumber(const QString& title) {
    numbersAsked << title;
    runDuring();
    return number;
}

// ---- Backend --------------------------------------------------------------

std::function<bool(TVCarWeightInfo&, int)> Backend::found(const QString& carFlag, const QString& carNo) {
    return [carFlag, carNo](TVCarWeightInfo& rec, int) {
        rec.code = 0;
        rec.msg = QStringLiteral("ok");
        // Null, the default, keeps the plate that was asked for; an empty but non-null string
        // would overwrite it.
        if (!carNo.isNull()) {
            rec.carNo = carNo;
        }
        rec.carFlag = carFlag;
        rec.entryId = QStringLiteral("E1");
        rec.billId = QStringLiteral("B1");
        rec.tableCode = QStringLiteral("pur_arrival_entry");
        return true;
    };
}

std::function<bool(TVCarWeightInfo&, int)> Backend::refused(int code, const QString& msg) {
    return [code, msg](TVCarWeightInfo& rec, int) {
        rec.code = code;
        rec.msg = msg;
        return false;
    };
}

bool Backend::isWeigh(TVCarWeightInfo& rec, int type) {
    // Taken before the answer runs, since that may rewrite carNo in the same record.
    lookups.push_back({rec.carNo, rec.stockGroupId, type});
    if (during) {
        const auto fn = std::move(during);
        during = nullptr;
        fn();
    }
    // With no answer set the look-up behaves like a lost connection.
    if (!answer) {
        rec.code = -1;
        rec.msg = QStringLiteral("网络连接失败");
        rec.outcome = CallOutcome::NoAnswer;
        return false;
    }
    const bool found = answer(rec, type);
    // Code 0 stands for an answer, a server code for a refusal, -1 for no answer.
    rec.outcome = outcome                ? *outcome
                  : found || rec.code == 0 ? CallOutcome::Answered
                  : rec.code > 0           ? CallOutcome::Refused
                                           : CallOutcome::NoAnswer;
    return found;
}

// ---- Cameras --------------------------------------------------------------

QStringList Cameras::ledTexts(int camera) const {
    QStringList texts;
    for (const Frame& f : frames) {
        // frames also holds other commands sent through sendLedFrame; those are left out.
        if (f.camera == camera && f.command == UnitCarnoCamera::LedTextCommand) {
            texts << f.text;
        }
    }
    return texts;
}

bool Cameras::openGate(int camera) {
    if (!isOpen(camera) || !gatesWork) {
        return false;
    }
    gates.push_back(camera);
    return true;
}

bool Cameras::postOpenGate(int camera, std::function<void(bool opened)> done) {
    if (!acksLater) {
        return PlateCameraPort::postOpenGate(camera, std::move(done));
    }
    // The result is fixed now: closing the camera before deliverLateAcks() does not change what
    // done receives.
    const bool opened = openGate(camera);
    lateAcks.push_back([done = std::move(done), opened] {
        if (done) {
            done(opened);
        }
    });
    // True even if the barrier did not open; that failure reaches the caller only through done.
    return true;
}

void Cameras::deliverLateAcks() {
    std::vector<std::function<void()>> now;
    // Swapped out first, so an acknowledgement that posts another barrier adds to the emptied
    // lateAcks rather than to the vector being walked; the new one waits for the next call.
    now.swap(lateAcks);
    for (const auto& ack : now) {
        ack();
    }
}

bool Cameras::showLedText(int camera, const QString& text) {
    if (!isOpen(camera)) {
        return false;
    }
    frames.push_back({camera, text, UnitCarnoCamera::LedTextCommand, 1});
    return true;
}

bool Cameras::sendLedFrame(int camera, const QString& text, int command, int param) {
    if (!isOpen(camera)) {
        return false;
    }
    frames.push_back({camera, text, command, param});
    return true;
}

bool Cameras::writePlateMailbox(int camera, int lane) {
    // Recorded even when the camera is closed; only the return value shows the failure.
    mailboxWrites.emplace_back(camera, lane);
    return isOpen(camera);
}

bool Cameras::resetPlateMailbox(int camera, int lane) {
    mailboxResets.emplace_back(camera, lane);
    return isOpen(camera);
}

std::optional<Station::PlateEventData> Cameras::lastEvent(int camera) const {
    // Only these ids count as cameras. One of them without an entry in events yields a default
    // event, while another id, say 4, yields nullopt even if events has an entry for it.
    if (camera != 1 && camera != 2 && camera != 3 && camera != 11 && camera != 12 && camera != 13) {
        return std::nullopt;
    }
    const auto it = events.find(camera);
    return it == events.end() ? Station::PlateEventData{} : it->second;
}

std::optional<QString> Cameras::triggerCapture(int camera) {
    // Counts failed captures too.
    ++captureCalls;
    const auto it = captures.find(camera);
    return it == captures.end() ? std::nullopt : it->second;
}

QString Cameras::savePictureToLog(int camera, const QByteArray&, bool isPlate, const QString& plate) {
    pictures.push_back({QStringLiteral("log"), camera, isPlate, plate});
    // The number is the size of the list shared by all three trees: a log picture followed by an
    // image picture gives Log/cam1/1.jpg and then image/2.jpg.
    return QStringLiteral("Log/cam%1/%2.jpg").arg(camera).arg(pictures.size());
}

QString Cameras::savePictureToImage(int camera, const QByteArray&, const QString& plate) {
    pictures.push_back({QStringLiteral("image"), camera, false, plate});
    return QStringLiteral("image/%1.jpg").arg(pictures.size());
}

QString Cameras::savePictureToError(int camera, const QByteArray&, bool isPlate, const QString& text) {
    pictures.push_back({QStringLiteral("error"), camera, isPlate, text});
    return QStringLiteral("error/%1.jpg").arg(pictures.size());
}

int Cameras::readPlateMailbox(int camera, int) {
    const auto it = mailbox.find(camera);
    return it == mailbox.end() ? 0 : it->second;
}

// ---- Scale, curtains, devices ---------------------------------------------

QString Scale::read(const QString& host) {
    hosts << host;
    if (during) {
        const auto fn = std::move(during);
        during = nullptr;
        fn();
    }
    return answer;
}

QString Curtains::input(const QString& name) const {
    // The name is upper-cased but the map's keys are not, so tests must store keys in upper case:
    // input("x1") finds "X1". An unset input reads "0".
    const auto it = inputs.find(name.toUpper());
    return it == inputs.end() ? QStringLiteral("0") : it->second;
}

bool StationBackend::loadDevice(CallOutcome& outcome) {
    ++deviceLoads;
    // The assignment below replaces the whole record, so the code is saved and put back.
    const QString code = UnitOrvane::Loadometer.code;
    UnitOrvane::Loadometer = device;
    UnitOrvane::Loadometer.code = code;
    // An empty loadometerNo, as when the test leaves it unset, means refusal, though the record
    // has been copied by then.
    outcome = device.loadometerNo.isEmpty() ? CallOutcome::Refused : CallOutcome::Answered;
    return !device.loadometerNo.isEmpty();
}

bool StationBackend::loadConfig(CallOutcome& outcome) {
    outcome = config ? CallOutcome::Answered : CallOutcome::Refused;
    if (!config) {
        return false;
    }
    config();
    return true;
}

bool StationBackend::firstWarehouse(TBaseStock& rec, CallOutcome& outcome) {
    outcome = warehouse ? CallOutcome::Answered : CallOutcome::Refused;
    // Without a warehouse rec stays as the caller passed it.
    if (!warehouse) {
        return false;
    }
    rec = *warehouse;
    return true;
}

void DeviceLink::closePlateCamera(int camera) {
    calls << QStringLiteral("close %1").arg(camera);
}

bool DeviceLink::openPlateCamera(int camera, const QString& address, int panel) {
    // Logged before the result is known to the caller, so a failed open also shows in calls.
    calls << QStringLiteral("open %1 %2 %3").arg(camera).arg(address).arg(panel);
    return opens;
}

void DeviceLink::setPlateViewHint(int panel, const QString& hint) {
    calls << QStringLiteral("hint %1 %2").arg(panel).arg(hint);
}

void DeviceLink::stopMonitorChannel(int channel) {
    calls << QStringLiteral("stop %1").arg(channel);
}

void DeviceLink::restartMonitorChannel(int channel, int panel) {
    calls << QStringLiteral("restart %1 %2").arg(channel).arg(panel);
}

} // namespace LaneFakes
