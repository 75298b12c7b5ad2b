/*
 * Connects the station to the real back-end, plate cameras, light-curtain PLC and scale-reading
 * service, mostly by forwarding one call each. Back-end calls first run an optional hook. Camera
 * calls look the camera up by id each time and turn a missing one into a plain failure value such
 * as false, Offline or an empty path. The PLC is likewise fetched anew per call and may be null,
 * and its reads also report the start or the end of an outage. The scale service is reached over
 * HTTP and can be started from the program directory.
 */
#include "station/core/StationAdapters.h"

#include "backend/UnitKestrom.h"
#include "backend/UnitKestrom_stk.h"
#include "backend/UnitOrvane.h"
#include "devices/CommService.h"
#include "devices/UnitCarnoCamera.h"
#include "devices/UnitPLC_XinJe.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/process/Shell.h"
#include "platform/text/Gbk.h"

#include <QFileInfo>

namespace Station {

// ---------------------------------------------------------------------------
// Weighing back-end

void KestromBackend::beforeCall() const {
    if (m_beforeCall) {
        m_beforeCall();
    }
}

bool KestromBackend::isWeigh(TVCarWeightInfo& rec, int type) {
    beforeCall();
    return UnitKestrom::VCarWeightInfo_isWeigh(rec, type);
}
bool KestromBackend::purOnceWeigh(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom::VCarWeightInfo_purOnceWeigh(rec);
}
bool KestromBackend::purTwiceWeigh(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom::VCarWeightInfo_purTwiceWeigh(rec);
}
bool KestromBackend::salFirstWeigh(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom::VCarWeightInfo_salFirstWeigh(rec);
}
bool KestromBackend::salTwiceWeigh(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom::VCarWeightInfo_salTwiceWeigh(rec);
}
bool KestromBackend::baseCarLog(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom::VCarWeightInfo_baseCarLog(rec);
}
bool KestromBackend::saveStkInPurchase(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase(rec);
}
bool KestromBackend::saveStkOutSale(TVCarWeightInfo& rec) {
    beforeCall();
    return UnitKestrom_stk::VCarWeightInfo_saveStkOutSale(rec);
}
QString KestromBackend::printTime() {
    beforeCall();
    QString time;
    UnitOrvane::OVGetPrintTime(time);
    return time;
}
QString KestromBackend::uploadImage64(const QString& base64) {
    beforeCall();
    QString url;
    UnitOrvane::OVUploadImage64(base64, url);
    return url;
}

bool KestromBackend::loadDevice(CallOutcome& outcome) {
    beforeCall();
    // The list is cleared before the request, so a failed load does not leave the entries of an
    // earlier one in place.
    UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
    return UnitOrvane_BaseLoadometer::OVGetLoadometerDeliver(UnitOrvane::Loadometer, outcome);
}
bool KestromBackend::loadConfig(CallOutcome& outcome) {
    beforeCall();
    return UnitOrvane_BaseLoadometer::OVGetBaseConfigPage(outcome);
}
bool KestromBackend::firstWarehouse(TBaseStock& rec, CallOutcome& outcome) {
    beforeCall();
    return UnitKestrom::BaseStock_materialGroup(rec, outcome);
}

void KestromBackend::setFurtherServer(FurtherBackend backend, const FurtherServer& server) {
    // Servers are appended, so naming the same backend twice keeps both entries, in call order.
    // The sink, if set, gets each server as it arrives.
    m_further.push_back({backend, server});
    const QString name = backend == FurtherBackend::InternalTransfer ? QStringLiteral("一期") : QStringLiteral("二期");
    velkLogUnit::WriteLogTo(name + QStringLiteral("后台地址: ") + server.url + QStringLiteral(" 用户: ") + server.user +
                                QStringLiteral(" 令牌分钟: ") + server.tokenMinutes,
                            QStringLiteral("velkOrvane_refreshUserInfo"));
    if (m_furtherSink) {
        m_furtherSink(backend, server);
    }
}

// ---------------------------------------------------------------------------
// Plate cameras

namespace {

using UnitCarnoCamera::TCarnoCamera;

TCarnoCamera* camera(int id) {
    return UnitCarnoCamera::CameraById(id);
}

QString eventText(const QByteArray& bytes) {
    // The text ends at the first zero byte, so the bytes 'A', '1', zero, 'B' give "A1"; without a
    // zero byte the whole array is decoded.
    const qsizetype zero = bytes.indexOf('\0');
    return Gbk::decode(zero < 0 ? bytes : bytes.left(zero)).trimmed();
}

} // namespace

bool CarnoCameras::isOpen(int id) const {
    const TCarnoCamera* c = camera(id);
    return c != nullptr && c->isOpen();
}
bool CarnoCameras::isOnline(int id) const {
    const TCarnoCamera* c = camera(id);
    return c != nullptr && c->IsLinkUp();
}
CameraStatus CarnoCameras::status(int id) const {
    TCarnoCamera* c = camera(id);
    return c != nullptr ? c->QueryCameraStatus() : CameraStatus::Offline;
}
void CarnoCameras::postStatus(int id, std::function<void(CameraStatus status)> done) {
    TCarnoCamera* c = camera(id);
    if (c == nullptr) {
        // Without a camera the answer is delivered at once, inside this call, so the caller must
        // be ready for done before postStatus returns.
        done(CameraStatus::Offline);
        return;
    }
    // done is needed in two places, the answer's callback and the fallback for a request that was
    // not sent; sharing it lets both reach the one moved function.
    auto shared = std::make_shared<std::function<void(CameraStatus)>>(std::move(done));
    if (!c->QueryCameraStatusAsync([shared](CameraStatus status) { (*shared)(status); })) {
        (*shared)(c->isOpen() ? CameraStatus::NoAnswer : CameraStatus::Offline);
    }
}
bool CarnoCameras::openGate(int id) {
    TCarnoCamera* c = camera(id);
    return c != nullptr && c->OpenCameraGate();
}
bool CarnoCameras::postOpenGate(int id, std::function<void(bool opened)> done) {
    TCarnoCamera* c = camera(id);
    // Unlike in postStatus, a missing camera is told by the return value alone: done is then
    // dropped without being called.
    return c != nullptr && c->OpenCameraGateAsync(std::move(done));
}
bool CarnoCameras::showLedText(int id, const QString& text) {
    TCarnoCamera* c = camera(id);
    return c != nullptr && c->ShowLedTextAsync(text);
}
bool CarnoCameras::sendLedFrame(int id, const QString& text, int command, int param) {
    TCarnoCamera* c = camera(id);
    return c != nullptr && c->SendLedFrameAsync(text, command, param);
}
bool CarnoCameras::writePlateMailbox(int id, int lane) {
    TCarnoCamera* c = camera(id);
    return c != nullptr && c->WritePlateMailbox(lane);
}
bool CarnoCameras::resetPlateMailbox(int id, int lane) {
    TCarnoCamera* c = camera(id);
    return c != nullptr && c->ResetPlateMailbox(lane);
}

// nullopt stands for a missing camera only; for a camera that exists, the fields are given as they
// currently stand.
std::optional<PlateEventData> CarnoCameras::lastEvent(int id) const {
    const TCarnoCamera* c = camera(id);
    if (c == nullptr) {
        return std::nullopt;
    }
    return PlateEventData{eventText(c->eventIp), eventText(c->eventPlate), eventText(c->eventColour), c->picture,
                          c->closeUp};
}

std::optional<QString> CarnoCameras::triggerCapture(int id) {
    TCarnoCamera* c = camera(id);
    // nullopt means that no capture was made, whereas an empty string means that one was made and
    // its plate text is empty.
    if (c == nullptr || !c->TriggerCapture()) {
        return std::nullopt;
    }
    return eventText(c->triggerPlate);
}

void CarnoCameras::postCapture(int id, std::function<void(std::optional<QString> plate)> done) {
    TCarnoCamera* c = camera(id);
    if (c == nullptr) {
        done(std::nullopt);
        return;
    }
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    // The plate is read from the camera when the answer comes, not when the request goes out, so
    // the camera object behind c must still exist by then.
    const bool sent = c->TriggerCaptureAsync([shared, c](bool captured) {
        (*shared)(captured ? std::optional<QString>(eventText(c->triggerPlate)) : std::nullopt);
    });
    if (!sent) {
        (*shared)(std::nullopt);
    }
}

QString CarnoCameras::savePictureToLog(int id, const QByteArray& data, bool isPlate, const QString& plate) {
    const TCarnoCamera* c = camera(id);
    QString path;
    // Without a camera there is no address or id to file the picture under, so nothing is saved
    // and the path stays empty.
    if (c != nullptr) {
        TCarnoCamera::SavePictureToLog(data, eventText(c->eventIp), c->idText, isPlate, plate, path);
    }
    return path;
}

QString CarnoCameras::savePictureToImage(int id, const QByteArray& data, const QString& plate) {
    const TCarnoCamera* c = camera(id);
    QString path;
    if (c != nullptr) {
        TCarnoCamera::SavePictureToImage(*c, data, plate, path);
    }
    return path;
}

QString CarnoCameras::savePictureToError(int id, const QByteArray& data, bool isPlate, const QString& text) {
    const TCarnoCamera* c = camera(id);
    QString path;
    if (c != nullptr && !data.isEmpty()) {
        TCarnoCamera::SavePictureToError(data, eventText(c->eventIp), c->idText, isPlate, text, path);
    }
    return path;
}

int CarnoCameras::readPlateMailbox(int id, int lane) {
    TCarnoCamera* c = camera(id);
    // A missing camera and a failed read both give 0; msgHint is read only after a successful
    // ReadPlateMailbox.
    if (c == nullptr || !c->ReadPlateMailbox(lane)) {
        return 0;
    }
    return c->msgHint;
}

// ---------------------------------------------------------------------------
// Light-curtain PLC

namespace {

// After a read that had to connect the PLC to `host` first: its return is
// logged, and the first failure of an outage.
void logPlcConnection(const TPLC_XinJe& plc, const QString& host, bool& outageLogged) {
    // The flag limits the log to changes: failure, failure, success, failure writes the first
    // failure, the return and the last failure. A failure is also skipped when the PLC now waits
    // on another host.
    if (plc.connected()) {
        outageLogged = false;
        velkLogUnit::WriteLogTo(QStringLiteral("光栅PLC重新连接成功 ") + host, QStringLiteral("velkRaster"));
    } else if (!outageLogged && plc.pendingHost() == host) {
        outageLogged = true;
        const QString line = QStringLiteral("光栅PLC连接失败,读光栅时重连 ") + host + QLatin1Char(' ') + plc.status();
        velkLogUnit::WriteLogTo(line, QStringLiteral("velkRaster"));
        velkLogUnit::WriteErrorLog(line);
    }
}

} // namespace

bool PlcCurtains::connected() const {
    const TPLC_XinJe* plc = m_plc();
    return plc != nullptr && plc->connected();
}
bool PlcCurtains::connect(const QString& host) {
    TPLC_XinJe* plc = m_plc();
    return plc != nullptr && plc->ConnectPlc(&m_client, host, 0);
}

bool PlcCurtains::readInputs(std::function<void(bool)> done) {
    TPLC_XinJe* plc = m_plc();
    if (plc == nullptr) {
        // done has already had its result here, so the return is true although nothing was read.
        done(false);
        return true;
    }
    // Not connected, the read connects to the address the device connection failed on.
    const QString connecting = plc->connected() ? QString() : plc->pendingHost();
    // The result comes back on the object's own receiver: it is alive when this runs.
    auto handOn = [done = std::move(done), after = m_afterRead, plc, connecting,
                   outageLogged = m_outageLogged](bool read) {
        // connecting was taken before the read was posted, because the PLC's state may have
        // changed by the time the answer arrives. It is empty when the PLC was connected already,
        // and then there is nothing to log.
        if (!connecting.isEmpty()) {
            logPlcConnection(*plc, connecting, *outageLogged);
        }
        // The caller's handler runs before the after-read hook, so the hook sees what done has
        // already worked out.
        done(read);
        if (after) {
            after();
        }
    };
    return plc->ReadPlcAreaAsync(QStringLiteral("X"), 12, std::move(handOn));
}
QString PlcCurtains::input(const QString& name) const {
    const TPLC_XinJe* plc = m_plc();
    return plc != nullptr ? plc->GetPlcInput(name) : QStringLiteral("0");
}
std::optional<qint64> PlcCurtains::answeredTrySent() const {
    const TPLC_XinJe* plc = m_plc();
    return plc != nullptr ? plc->answeredTrySent() : std::nullopt;
}

// ---------------------------------------------------------------------------
// Scale-reading service

QString CommScale::url(const QString& host) const {
    // arg() applies only to the last literal, so a percent sign in host is never taken for a
    // placeholder. With m_port 8080 the tail becomes ":8080/getdata".
    return QStringLiteral("http://") + host + QStringLiteral(":%1/getdata").arg(m_port);
}

QString CommScale::read(const QString& host) {
    QString response;
    PostCommService(url(host), response);
    return response;
}

bool CommScale::programExists() {
    return QFileInfo(AppPaths::inProgramDir(ScaleServiceProgram)).isFile();
}

bool CommScale::programRunning() {
    return velkToolUnit::ProcessExists(ScaleServiceProgram);
}

bool CommScale::startProgram() {
    Shell::StartOptions options;
    options.hidden = true;
    const Shell::Result r = Shell::startDetached(AppPaths::inProgramDir(ScaleServiceProgram), {}, options);
    if (!r.ok) {
        velkLogUnit::WriteErrorLog(ScaleServiceProgram + QStringLiteral(" start: ") + r.error);
    }
    // A detached start is not waited for: true says the program was launched, not that it already
    // answers read().
    return r.ok;
}

} // namespace Station
