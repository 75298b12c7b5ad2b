#pragma once

// What the benchmarks that run the station against the simulated site share:
// waiting with the site's events running, the site's scenario with one of its
// bills copied for many trucks, the back-end's requests of a plate, and the
// figures of a series.

#include "sim/lib/PlateCameraSim.h"
#include "sim/lib/Site.h"
#include "sim/lib/WeighingBackendSim.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Bench {

using Clock = std::chrono::steady_clock;
using Json = Sim::WeighingBackendSim::Json;

constexpr int StepTimeoutMs = 90000;

inline double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Lets the site's events run until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = StepTimeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pause(int milliseconds) {
    waitFor([] { return false; }, milliseconds);
}

// The back-end's first request to the path for the plate that arrived since the time.
inline std::optional<Sim::WeighingBackendSim::Request>
requestAfter(Sim::WeighingBackendSim& backend, const QString& path, const QString& plate, Clock::time_point since) {
    for (const auto& r : backend.requests(path)) {
        if (r.received >= since && r.summary.contains(plate)) {
            return r;
        }
    }
    return std::nullopt;
}

// The bills copied for the trucks of a run: the site's first bill of the table,
// once for each truck, with plates `platePrefix` 001, 002, … and ids of their own.
struct CopiedBills {
    const char* tableCode;
    QString platePrefix;
    std::string billId, billNo, entryId; // prefixes of the copies' ids
    int count = 0;
};

// The site's scenario with its bills replaced: those of the tables in `kept`
// as they are, then the copies. Written to `folder`; its path, or empty (told)
// when it cannot be read or written. The copies' plates are added to `plates`.
inline QString writeScenario(const QString& folder, const std::vector<const char*>& kept, const CopiedBills& copies,
                             QStringList* plates) {
    QString error;
    const auto base = Sim::WeighingBackendSim::readScenarioFile(
        QStringLiteral(WS_SOURCE_DIR "/sim/backend/site-scenario.json"), &error);
    if (!base) {
        std::fprintf(stderr, "scenario: %s\n", qPrintable(error));
        return {};
    }
    Json scenario = *base;
    Json bills = Json::array();
    Json copied;
    for (const Json& b : scenario["bills"]) {
        const std::string table = b.value("tableCode", "");
        if (std::find(kept.begin(), kept.end(), table) != kept.end()) {
            bills.push_back(b);
        }
        if (table == copies.tableCode && copied.is_null()) {
            copied = b;
        }
    }
    for (int i = 1; i <= copies.count; ++i) {
        Json b = copied;
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString plate = copies.platePrefix + n;
        b["carNo"] = plate.toStdString();
        b["billId"] = copies.billId + n.toStdString();
        b["billNo"] = copies.billNo + n.toStdString();
        b["entryId"] = copies.entryId + n.toStdString();
        bills.push_back(b);
        *plates << plate;
    }
    scenario["bills"] = bills;
    const QString path = folder + QStringLiteral("/scenario.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromStdString(scenario.dump(2))) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return {};
    }
    return path;
}

// The program's arguments with the offscreen platform put in front, for a
// QGuiApplication that shows nothing (they live as long as the program).
inline std::vector<char*> offscreenArguments(int argc, char** argv) {
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {platform, offscreen});
    return args;
}

// The site for the built station in this program's folder, with its own folder
// below `folder`, the scenario file and the lanes' weigh interval.
inline Sim::Site::Options siteOptions(const QString& folder, const QString& scenario, int laneIntervalMs) {
    Sim::Site::Options o;
    o.scenarioFile = scenario;
    o.folder = folder + QStringLiteral("/station");
    o.stationProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/weighstation");
    o.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/Excel");
    o.ephemeral = true;
    o.isolated = true;
    o.laneIntervalMs = laneIntervalMs;
    return o;
}

// The station is up against the site: its configuration loaded and every plate camera connected.
inline bool stationUp(Sim::Site& site) {
    if (site.backend().requests(QStringLiteral("/api/sys/base/getBaseConfigPage")).empty()) {
        return false;
    }
    for (int id : Sim::Site::CameraIds) {
        if (site.camera(id)->server().clientCount() == 0) {
            return false;
        }
    }
    return true;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
};

} // namespace Bench
