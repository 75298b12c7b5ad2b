// The reload: both lanes emptied, devices connected, the device record and
// configuration items loaded, the further back-ends given their servers, the
// warehouse and the logo, and the station's timers armed.

#include "station/core/StationControl.h"

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseWeight.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "foundation/velkToolUnit_image.h"
#include "platform/clock/Clock.h"
#include "station/core/BusyGuard.h"
#include "station/core/Prompts.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace Station {
namespace {

// The bytes of what() are read as UTF-8, so an exception text has to be in that encoding to show
// properly in the log.
QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The device number stands for the whole record: a record whose number is empty or only blanks
// counts as not loaded, whatever its other fields hold.
bool deviceRecordLoaded() {
    return !UnitOrvane::Loadometer.loadometerNo.trimmed().isEmpty();
}

QString deviceRecordLoadedText() {
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    return QStringLiteral("加载配置完成 设备编号:") + device.loadometerNo.trimmed() + device.loadometerName.trimmed();
}

} // namespace

// Starts the station afresh in a fixed order: lanes emptied, waiting settings adopted, devices
// connected, back-end loaded, readings wiped, timers armed. A failed back-end load is only
// reported, so the timers are armed without a device record too.
void StationControl::ReloadConfiguration() {
    for (LaneControl* control : {&m_a, &m_b}) {
        Lane& lane = control->lane();
        // The waiting and parked plates and the last camera go first, so ResetLane already finds a
        // lane with none of them.
        lane.waitingPlate.clear();
        lane.waitingPicture.clear();
        lane.parkedPlate.clear();
        lane.lastCamera = NoCamera;
        control->ResetLane();
    }
    // With both lanes free, settings that waited for them hold from here; the
    // reload connects, loads and arms everything they had left waiting.
    if (m_adoptWaitingSettings) {
        m_adoptWaitingSettings();
    }
    // Cleared after the callback, so a mark it has set is dropped as well: ConnectDevices and
    // LoadBackendDevice do that work further down in this same call.
    m_core.devicesApplyPending = false;
    m_core.backendLoadPending = false;
    UnitOrvane_BaseWeight::OVClearBaseWeight(m_core.inputBaseWeight);
    m_links.talk->MemoLog(QStringLiteral("重新加载配置"));
    // What waits on the staff is told again after the reload's own line.
    m_a.RetellHolds();
    m_b.RetellHolds();
    velkLogUnit::WriteDebugLog(QStringLiteral("重新加载配置 --- 动态数据"));

    ConnectDevices(0);

    try {
        LoadBackendDevice();
        // LoadBackendDevice returns nothing and logs most of its own errors, so success is read
        // from the device record and not from the lack of an exception.
        m_links.talk->MemoLog(deviceRecordLoaded() ? deviceRecordLoadedText()
                                                   : QStringLiteral("未配置注册或加载失败(服务断开)"));
    } catch (const std::exception& e) {
        m_links.talk->MemoLog(QStringLiteral("加载配置失败!") + errorText(e));
    } catch (...) {
        m_links.talk->MemoLog(QStringLiteral("加载配置失败!"));
    }

    // weightTimerTimer skips its read while weightBusy is set. A flag left standing would keep the
    // scale unread after the timers start.
    m_core.weightBusy = false;
    m_core.rasterBusy = false;
    m_core.cameraBusy = false;
    for (Lane* lane : {&m_core.input, &m_core.output}) {
        lane->weighBusy = false;
        lane->likeBusy = false;
        // "0.00" is the mark for no test weight. The scale timer compares the text and not the
        // number, so "0" or an empty text here would switch the test weight on.
        lane->testWeight = QStringLiteral("0.00");
        lane->weightValue.clear();
        lane->weightValue2.clear();
        lane->weightValue3.clear();
        lane->lastValidReadingLoaded = false;
        lane->onlyFailedReadings = true;
    }

    // Armed last, once the flags and readings are reset. The camera timer has a fixed interval;
    // the other four take theirs from the settings, with a default handed along.
    const StationSettings& s = m_core.settings;
    StationTimerPort* timers = m_links.stationTimers;
    timers->startTimer(StationTimer::Weight, TimerInterval(s.weightIPRate, DefaultWeightIntervalMs));
    timers->startTimer(StationTimer::Raster, TimerInterval(s.rasterIPRate, DefaultRasterIntervalMs));
    timers->startTimer(StationTimer::Camera, CameraCheckIntervalMs);
    timers->startTimer(StationTimer::Input, TimerInterval(s.a.interval, DefaultWeighIntervalMs));
    timers->startTimer(StationTimer::Output, TimerInterval(s.b.interval, DefaultWeighIntervalMs));
}

// Loads the device record, the configuration items, the further back-ends, the warehouse and the
// logo. There is no return value: callers look at the device record afterwards.
void StationControl::LoadBackendDevice() {
    // Stamped before the login test and before the first call, so a load that fails or is skipped
    // also holds off the next try in LoadDeviceRecordAgain.
    m_lastBackendLoad = Clock::now();
    // Without a stored login the back-end is never asked.
    if (UnitOrvane::LoginPwd.trimmed().isEmpty()) {
        return;
    }
    TalkPort* talk = m_links.talk;
    // A reference to the global record, so what loadDevice fills in is seen here without fetching
    // it again.
    TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    // A back-end that lets a call go unanswered (its login included) is asked
    // nothing more in this load: each further call would wait out its time-outs too.
    QString unanswered; // the call that got none
    // Keeps the name of the first unanswered call only; a later one does not replace it. A
    // non-empty name is what stops the warehouse and logo requests below.
    const auto told = [&unanswered](CallOutcome outcome, const QString& call) {
        if (outcome == CallOutcome::NoAnswer && unanswered.isEmpty()) {
            unanswered = call;
        }
    };
    try {
        talk->ShowProgress(QStringLiteral("获取用户授权,请稍等..."));
        // Starts as NoAnswer, so a call that comes back without setting its outcome is treated as
        // unanswered.
        CallOutcome outcome = CallOutcome::NoAnswer;
        m_links.stationBackend->loadDevice(outcome);
        told(outcome, QStringLiteral("设备档案"));
        if (!OperatorPasswordStoredFormUsable(UnitOrvane::ReprintPwd)) {
            // No typed password matches it: exit, the list, reprints and the settings stay locked.
            velkLogUnit::WriteErrorLog(QStringLiteral("操作密码不是32位十六进制摘要, 密码键盘无法输入, "
                                                      "退出、过磅单列表、补打和设置都无法打开; 请在后台重设操作密码"));
        }

        m_screen.machineCodeText = QStringLiteral("设备编号: ") + device.loadometerNo;
        if (!device.loadometerPhone.trimmed().isEmpty()) {
            m_screen.machineCodeText += QStringLiteral(" (") + device.loadometerPhone + QStringLiteral(")");
        }
        // commParity becomes the empty-weight limit as text with at most four decimals: "0.0100"
        // gives "0.01". Text that is no number gives "0.002".
        double empty = 0;
        if (!NumberFormat::tryParse(device.commParity, empty)) {
            empty = 0.002;
        }
        m_core.emptyWeight = NumberFormat::format(empty, QStringLiteral("0.####"));

        // The device number decides here, not the result of loadDevice. Without a number neither
        // the configuration items nor the further back-ends are touched.
        if (!device.loadometerNo.trimmed().isEmpty()) {
            talk->ShowProgress(QStringLiteral("用户授权成功,加载通用配置,请稍等..."));
            const bool loaded = m_links.stationBackend->loadConfig(outcome);
            told(outcome, QStringLiteral("通用配置"));
            talk->ShowProgress(loaded ? QStringLiteral("加载通用配置完成")
                                      : QStringLiteral("加载通用配置失败，请重新刷新..."));
            // Runs after a failed loadConfig too, and then works with whatever the configuration
            // items hold at that moment.
            loadFurtherBackends();
        } else {
            talk->ShowProgress(QStringLiteral("未配置 或 服务中断（网络是否正常）"));
        }

        // Read only after loadConfig has had its turn, so a changed item shows in the buttons with
        // this same load.
        const bool testing = UnitOrvane::OVConfig_updateWeight.configName == QLatin1String("1");
        m_screen.testButtonAVisible = testing;
        m_screen.testButtonBVisible = testing;
        m_screen.curtainReportVisible = testing;
        const QString mark = device.tMark;
        m_screen.weightPasswordVisible = mark == QLatin1String("1") || mark == QLatin1String("2") ||
                                         mark == QLatin1String("3") || mark == QLatin1String("4");
    } catch (const std::exception& e) {
        // The error ends here and the method goes on. If no call was noted as unanswered before
        // it, the warehouse and the logo are still asked for.
        velkLogUnit::WriteLogTo(errorText(e), QStringLiteral("velkOrvane_refreshUserInfo"));
    } catch (...) {
        velkLogUnit::WriteLogTo(QStringLiteral("设备档案加载出错"), QStringLiteral("velkOrvane_refreshUserInfo"));
    }

    // Emptied before the call, so a failed or skipped look-up leaves no warehouse instead of the
    // one from an earlier load.
    m_core.stockId.clear();
    m_core.stockName.clear();
    if (unanswered.isEmpty()) {
        TBaseStock stock;
        CallOutcome outcome = CallOutcome::NoAnswer;
        if (m_links.stationBackend->firstWarehouse(stock, outcome)) {
            m_core.stockId = stock.stockId;
            m_core.stockName = stock.stockName;
        }
        told(outcome, QStringLiteral("仓库"));
    }

    // With False the logo address is still worked out, but nothing is fetched from a back-end that
    // has just left a call unanswered.
    downloadLogo(unanswered.isEmpty());
    if (!unanswered.isEmpty()) {
        velkLogUnit::WriteLogTo(QStringLiteral("后台无应答(") + unanswered +
                                    QStringLiteral("),本次加载中止,下次加载再取"),
                                QStringLiteral("velkOrvane_refreshUserInfo"));
    }
    talk->ShowProgress(QString());
}

// Chooses one configuration item for each further back-end and hands its address and login over.
// The external items are considered only when at least one of the two plain items has a name.
void StationControl::loadFurtherBackends() {
    if (UnitOrvane::OVConfig_internalTransfer.configName.isEmpty() &&
        UnitOrvane::OVConfig_Pelta2.configName.isEmpty()) {
        return;
    }
    // Copies, so that putting an external item in their place leaves the global configuration
    // items as they were loaded.
    TOVBaseConfig internalTransfer = UnitOrvane::OVConfig_internalTransfer;
    TOVBaseConfig pelta2 = UnitOrvane::OVConfig_Pelta2;
    // A platform address outside the private network means the station works from outside, so each
    // external item that has a name replaces its plain one. One without a name leaves the plain
    // item in use.
    if (!velkToolUnit::IsPrivateNetworkUrl(UnitOrvane::PlatformUrl)) {
        if (!UnitOrvane::OVConfig_internalTransferExternal.configName.isEmpty()) {
            internalTransfer = UnitOrvane::OVConfig_internalTransferExternal;
        }
        if (!UnitOrvane::OVConfig_Pelta2External.configName.isEmpty()) {
            pelta2 = UnitOrvane::OVConfig_Pelta2External;
        }
    }
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    // User and password are taken as a pair: a device record with only one of them filled falls
    // back to the item's configValue2 and configValue3, so the two sources never mix.
    const bool deviceLogin = !device.loginUser.isEmpty() && !device.loginPassword.isEmpty();
    const auto hand = [&](FurtherBackend backend, const TOVBaseConfig& item) {
        // A back-end without an address is passed over, and no setFurtherServer call is made for
        // it.
        if (item.configName.isEmpty()) {
            return;
        }
        FurtherServer server;
        server.url = item.configName;
        server.user = deviceLogin ? device.loginUser : item.configValue2;
        server.password = deviceLogin ? device.loginPassword : item.configValue3;
        server.tokenMinutes = item.note;
        server.loginNow = false;
        m_links.stationBackend->setFurtherServer(backend, server);
    };
    hand(FurtherBackend::InternalTransfer, internalTransfer);
    hand(FurtherBackend::Pelta2, pelta2);
}

// Sets logoUrl on every call and fetches the picture only when asked to and when the file is not
// there yet.
void StationControl::downloadLogo(bool fetch) {
    const TOVBaseConfig& download = UnitOrvane::OVConfig_Download;
    // Base and file name are joined as they stand, so the configured base must bring its own
    // closing separator.
    m_core.logoUrl = download.configName + m_core.logoName;
    if (!velkToolUnit::IsPrivateNetworkUrl(UnitOrvane::PlatformUrl) && !download.configValue2.isEmpty()) {
        m_core.logoUrl = download.configValue2 + m_core.logoName;
    }
    const QString file = m_core.logoFile;
    // An existing file is never fetched again. A new picture under the same name arrives only once
    // the local file is gone.
    if (!fetch || file.isEmpty() || QFileInfo::exists(file)) {
        return;
    }
    // The picture is written only once it came whole and decodes, so a
    // failed download leaves no file and the next load tries again.
    QByteArray picture;
    if (!velkToolUnit_image::DownloadUrlToStream(m_core.logoUrl.trimmed(), picture) ||
        !velkToolUnit_image::SaveImageStreamToFile(file, picture)) {
        velkLogUnit::WriteLogTo(QStringLiteral("下载logo失败: ") + m_core.logoUrl.trimmed(),
                                QStringLiteral("orvane_version"));
    }
}

// Returns True when the device record is there, at once or after a new load. With oncePerMinute a
// recent load, failed or not, makes it return False without asking the back-end.
bool StationControl::LoadDeviceRecordAgain(bool oncePerMinute) {
    if (deviceRecordLoaded()) {
        return true;
    }
    // A call that comes in while another load is still running gets False instead of starting a
    // second one.
    if (m_deviceLoadBusy) {
        return false;
    }
    if (oncePerMinute && m_lastBackendLoad.isValid()) {
        // A clock set back since the last load does not hold the next one off.
        const qint64 since = m_lastBackendLoad.msecsTo(Clock::now());
        // With the last load at 10:00 and the clock since set back to 09:30, the difference is
        // -1800000 ms. Being negative, it lets the load go ahead.
        if (since >= 0 && since < DeviceRecordRetryMs) {
            return false;
        }
    }
    const BusyGuard busy(m_deviceLoadBusy);
    try {
        LoadBackendDevice();
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(errorText(e), QStringLiteral("velkOrvane_refreshUserInfo"));
    } catch (...) {
        velkLogUnit::WriteLogTo(QStringLiteral("设备档案加载出错"), QStringLiteral("velkOrvane_refreshUserInfo"));
    }
    // The load reports nothing itself, so the record is tested again to tell success from failure.
    if (!deviceRecordLoaded()) {
        velkLogUnit::WriteLogTo(QStringLiteral("设备档案重新加载失败(未配置注册或服务断开),稍后再试"),
                                QStringLiteral("velkOrvane_refreshUserInfo"));
        return false;
    }
    m_links.talk->MemoLog(deviceRecordLoadedText());
    return true;
}

// Without a device record the button runs the whole reload, which empties both lanes. A lane in
// the finished phase rules that out, and then only the devices and perhaps the back-end are
// refreshed.
void StationControl::RefreshClick() {
    const auto finished = [](const Lane& l) { return l.phase == QStringLiteral("已完成"); };
    if (UnitOrvane::Loadometer.loadometerNo.trimmed().isEmpty() && !finished(m_core.input) &&
        !finished(m_core.output)) {
        m_links.talk->ShowOkMessage(QStringLiteral("地磅后台未能连接！点击确定后重新连接"));
        ReloadConfiguration();
        return;
    }
    try {
        ConnectDevices(1);
    } catch (...) {
        // The refresh goes on with the back-end.
    }
    // LoadBackendDevice replaces the global device record and the warehouse in place, so it waits
    // until no lane is in the middle of a weighing.
    if (m_core.input.isFree() && m_core.output.isFree()) {
        try {
            LoadBackendDevice();
        } catch (...) {
            // Logged where it failed.
        }
    }
}

} // namespace Station
