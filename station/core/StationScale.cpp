// The scale timer: both weighbridges read from the local scale-reading
// service, the last three readings of each lane, the test weights, and the
// watch over the service with its restart on this machine.

#include "station/core/StationControl.h"

#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "station/core/BusyGuard.h"

namespace Station {
namespace {

const QString ScaleLog = QStringLiteral("velkCommLog");
// The value an enabled lane gets when its reading fails. A real 1 kg reading gives the same text
// (1 / 1000 = 0.001), so weightValid must tell the two apart.
const QString FailedReading = QStringLiteral("0.001");
// At most four decimals, without trailing zeros: 12340 kg over a divisor of 1000 gives "12.34".
const QString Pattern = QStringLiteral("0.####");

void scaleLog(const QString& text) {
    velkLogUnit::WriteLogFile(text, ScaleLog, true);
}

// Tells whether the scale service runs on this machine, the only case in which its program is
// looked after. Another spelling of the local host does not match and counts as remote.
bool isLocalService(const QString& host) {
    const QString h = host.trimmed();
    return h.compare(QStringLiteral("127.0.0.1"), Qt::CaseInsensitive) == 0 ||
           h.startsWith(QStringLiteral("http://127.0.0.1:44444"), Qt::CaseInsensitive);
}

// The reading of one scale port in the answer, in kilograms; nothing when the
// member is missing or its value is no number.
struct PortReading {
    double kilograms = 0;
    bool stable = false;
};
// The value is turned into text before it is parsed, so a number and a number in quotes both work.
std::optional<PortReading> portReading(const JsonUtil::Json& answer, const QString& port) {
    if (!answer.is_object()) {
        return std::nullopt;
    }
    const auto it = answer.find(port.toStdString());
    if (it == answer.end() || !it->is_object()) {
        return std::nullopt;
    }
    const auto value = it->find("value");
    double kg = 0;
    if (value == it->end() || !NumberFormat::tryParse(JsonUtil::asText(*value), kg)) {
        return std::nullopt;
    }
    // A missing "stable" member does not spoil the reading; it counts as not stable.
    const auto stable = it->find("stable");
    const bool isStable =
        stable != it->end() && JsonUtil::asText(*stable).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    return PortReading{kg, isStable};
}

} // namespace

// The one way a new reading enters a lane. Each call shifts the history by one, so it should run
// once per lane and tick.
void StationControl::setReading(Lane& lane, const QString& tonnes, bool stable, bool valid) {
    // The oldest moves first, otherwise the newest would overwrite the whole history. After "1",
    // "2" and "3" the fields hold "3", "2" and "1".
    lane.weightValue3 = lane.weightValue2;
    lane.weightValue2 = lane.weightValue;
    lane.weightValue = tonnes;
    lane.weightDisplay = tonnes + QLatin1Char(' ') + m_core.weightUnit;
    lane.stableLight = stable;
    lane.weightValid = valid;
    ++lane.readingsTaken;
    // Each lane has its own list that pairs the reading's running number with its steady time,
    // which a change of the clock does not shift. Only the newest ReadingTimesKept entries stay.
    std::deque<ReadingTaken>& times = m_readingTimes[&lane == &m_core.output ? 1 : 0];
    times.push_back({lane.readingsTaken, Clock::steadyMs()});
    while (times.size() > ReadingTimesKept) {
        times.pop_front();
    }
}

// One tick: test weights are set first, then the service is read for the lanes without one. With
// no service address only the clock text changes.
void StationControl::weightTimerTimer() {
    m_screen.clockText = Clock::now().toString(QStringLiteral("yy-MM-dd HH:mm"));
    if (m_core.settings.weightIP.isEmpty()) {
        return;
    }
    const double divisor = NumberFormat::toDouble(m_core.weightDivisor, 1000);
    Lane& a = m_core.input;
    Lane& b = m_core.output;
    // Taken once and passed on, so the whole read keeps to this choice even if a test weight
    // changes meanwhile.
    const bool testA = a.testWeight != QLatin1String("0.00");
    const bool testB = b.testWeight != QLatin1String("0.00");
    // Comes before the busy test, so a lane on a test weight gets its reading even while a slow
    // service read is still running.
    for (Lane* lane : {&a, &b}) {
        if (lane->testWeight != QLatin1String("0.00")) {
            const double kg = NumberFormat::toDouble(lane->testWeight, 0);
            setReading(*lane, NumberFormat::format(kg / divisor, Pattern), true, true);
        }
    }
    if (testA && testB) {
        return;
    }
    // With both lanes switched off the service is not asked; each lane shows a valid but unstable
    // zero.
    if (!m_core.settings.a.enabled && !m_core.settings.b.enabled) {
        for (Lane* lane : {&a, &b}) {
            if (lane->testWeight != QLatin1String("0.00")) {
                // This tick's test weight gives way: the history has shifted already.
                lane->weightValue = QStringLiteral("0");
                lane->weightDisplay = QStringLiteral("0 ") + m_core.weightUnit;
                lane->stableLight = false;
            } else {
                setReading(*lane, QStringLiteral("0"), false, true);
            }
        }
        return;
    }
    // The tick is dropped, not queued, while an earlier read is still waiting for its answer.
    if (m_core.weightBusy) {
        return;
    }
    const BusyGuard busy(m_core.weightBusy);
    try {
        readScaleService(testA, testB);
    } catch (...) {
        // A tick that fails in itself is dropped.
    }
}

void StationControl::readScaleService(bool testA, bool testB) {
    const StationSettings& s = m_core.settings;
    const QString response = m_links.scale->read(s.weightIP);
    const JsonUtil::ParseResult parsed = JsonUtil::parse(response);
    if (!parsed.ok) {
        // The empty common code keeps this failure from raising the operator message in
        // countFailure, which wants "-1".
        readingFailed(testA, testB, QStringLiteral("应答不是JSON"), QString());
        return;
    }
    const JsonUtil::Json& answer = parsed.value;
    if (JsonUtil::integer(answer, "code") != 0) {
        readingFailed(testA, testB, JsonUtil::text(answer, "message"), JsonUtil::text(answer, "_COMMON_CODE_"));
        return;
    }

    const double divisor = NumberFormat::toDouble(m_core.weightDivisor, 1000);
    QStringList missing;
    // Both lanes are settled before a failure is counted, so two missing ports raise the count by
    // one and not by two.
    for (LaneControl* control : {&m_a, &m_b}) {
        const bool test = control->description().number == 1 ? testA : testB;
        if (test) {
            continue;
        }
        Lane& lane = control->lane();
        const LaneSettings& ls = control->settings();
        if (!ls.enabled) {
            setReading(lane, QStringLiteral("0"), false, true);
            continue;
        }
        // The lane's caption is the member name looked up in the answer, so it must match the port
        // name the service sends.
        if (const std::optional<PortReading> r = portReading(answer, ls.caption)) {
            setReading(lane, NumberFormat::format(r->kilograms / divisor, Pattern), r->stable, true);
        } else {
            setReading(lane, FailedReading, false, false);
            missing << ls.caption;
        }
    }
    if (!missing.isEmpty()) {
        countFailure(QStringLiteral(" 没有读数:") + missing.join(QLatin1Char(',')), QString());
        // Leaves before the count is reset: one enabled lane without a reading keeps the failures
        // adding up, though the other lane reads well.
        return;
    }

    const Lane& a = m_core.input;
    const Lane& b = m_core.output;
    // Keeps an idle scale out of the log. After 12.34 the next two zeros are still logged, as the
    // history holds the old weight; the third is not.
    bool anyWeight = false;
    for (const QString* v :
         {&a.weightValue, &a.weightValue2, &a.weightValue3, &b.weightValue, &b.weightValue2, &b.weightValue3}) {
        anyWeight = anyWeight || NumberFormat::toDouble(*v, 0) != 0;
    }
    if (anyWeight) {
        scaleLog(QStringLiteral("读取当前重量: ") + a.weightValue + QLatin1Char('-') + b.weightValue);
    }
    if (m_core.weightFailCount > 0) {
        m_core.weightFailCount = 0;
        const QString line =
            QStringLiteral("重新读取地磅数值成功！") + a.weightDisplay + QLatin1Char('-') + b.weightDisplay;
        m_links.talk->MemoLog(line);
        scaleLog(line);
    }
}

// For an answer that is no use as a whole. Enabled lanes get the failed value marked invalid,
// disabled lanes a valid zero, and lanes on a test weight keep theirs.
void StationControl::readingFailed(bool testA, bool testB, const QString& message, const QString& commonCode) {
    for (LaneControl* control : {&m_a, &m_b}) {
        const bool test = control->description().number == 1 ? testA : testB;
        if (test) {
            continue;
        }
        const bool enabled = control->settings().enabled;
        setReading(control->lane(), enabled ? FailedReading : QStringLiteral("0"), false, !enabled);
    }
    countFailure(message, commonCode);
}

void StationControl::countFailure(const QString& message, const QString& commonCode) {
    const int count = ++m_core.weightFailCount;
    scaleLog(QStringLiteral("读取当前重量: 失败") + QString::number(count) + message);
    // The operator is told at failures 10, 20, 30 and so on, and only for the common code "-1";
    // the log gets a line for each failure.
    if (count % 10 == 0 && commonCode == QLatin1String("-1")) {
        m_links.talk->MemoLog(QStringLiteral("读取地磅数值失败，请稍等5秒 或 重启地磅服务【旧电脑】"));
    }
    // From the tenth failure in a row the program is checked at every further one, until a
    // complete reading sets the count back to zero.
    if (count >= 10 && isLocalService(m_core.settings.weightIP)) {
        checkScaleProgram(QStringLiteral("velkComm服务 正常运行中"), QStringLiteral("velkComm服务 意外关闭，重新启动"));
    }
}

void StationControl::checkScaleProgram(const QString& logRunning, const QString& logStarted) {
    // Without the program file there is nothing to start, and no line is logged either.
    if (!m_links.scale->programExists()) {
        return;
    }
    if (m_links.scale->programRunning()) {
        scaleLog(logRunning);
        return;
    }
    if (!m_links.scale->startProgram()) {
        velkLogUnit::WriteErrorLog(ScaleServiceProgram + QStringLiteral(" 启动失败"));
    }
    scaleLog(logStarted);
}

} // namespace Station
