// Timing of the main road of a truck: the real station program against the
// simulated site, trucks with purchase bills one after another on lane A, each
// figure beside the floor it is measured against in the same run.
//
//   plate → entry barrier    plate event at camera 1 until the barrier command reaches it;
//                            floor: the back-end's answer time of the look-up
//   stable weight → weighing the scale reads the truck's stable weight until the weighing call
//                            reaches the back-end (the truck arrives at a random moment of the
//                            weigh timer's round); floor: one weigh-timer interval
//   weighing → exit barrier  weighing answered until the barrier command reaches camera 11
//   weighing → ticket job    weighing answered until the ticket's job is in the print queue;
//                            floor: a warm ticket of the same kind (卸货单), timed in this
//                            process on the same queue before the station starts
//   first ticket             the first truck after the station start, beside the warm ones
//
//   build/main_road [trucks, default 6] [weigh interval ms, default 10000] [look-up answer ms, default 100]
//                   [ms between the station's start and the first truck, default 0]
//
// Needs root for the private print server and the PLC's port 502 (without them
// it says so and times what it can).

#include "backend/UnitKestrom_tickets.h"
#include "backend/UnitOrvane.h"
#include "bench/BenchSupport.h"
#include "platform/app/AppPaths.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "sim/lib/CupsPdfServer.h"
#include "sim/lib/MonitorCameraSim.h"
#include "sim/lib/PlateCameraSim.h"
#include "sim/lib/PlcSim.h"
#include "sim/lib/Site.h"
#include "sim/lib/WeighingBackendSim.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Bench::Clock;
using Bench::Figures;
using Bench::ms;
using Bench::pause;
using Bench::requestAfter;
using Bench::waitFor;

const QString kIsWeigh = QStringLiteral("/api/sys/pur/isWeigh");
const QString kOnceWeigh = QStringLiteral("/api/sys/pur/onceWeigh");
const QString kUnloadTemplate = QStringLiteral("03卸货单.xlsx");

// Times at which something happened at a peer, told from the peers' threads.
class Events final {
public:
    void gate(int camera) {
        std::lock_guard lock(m_mutex);
        m_gates.push_back({camera, Clock::now()});
    }
    void job(Clock::time_point t) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(t);
    }
    std::optional<Clock::time_point> gateAfter(int camera, Clock::time_point since) const {
        std::lock_guard lock(m_mutex);
        for (const auto& [c, t] : m_gates) {
            if (c == camera && t >= since) {
                return t;
            }
        }
        return std::nullopt;
    }
    std::optional<Clock::time_point> jobAfter(Clock::time_point since) const {
        std::lock_guard lock(m_mutex);
        for (const Clock::time_point t : m_jobs) {
            if (t >= since) {
                return t;
            }
        }
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, Clock::time_point>> m_gates;
    std::vector<Clock::time_point> m_jobs;
};

// Watches the print queue for new jobs, every few milliseconds, on a thread of its own.
class JobWatch final {
public:
    JobWatch(Sim::CupsPdfServer* printer, Events& events) : m_printer(printer), m_events(events) {
        if (m_printer == nullptr) {
            return;
        }
        m_seen = m_printer->jobCount();
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int n = m_printer->jobCount();
                const Clock::time_point t = Clock::now();
                for (; m_seen < n; ++m_seen) {
                    m_events.job(t);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    ~JobWatch() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    JobWatch(const JobWatch&) = delete;
    JobWatch& operator=(const JobWatch&) = delete;

private:
    Sim::CupsPdfServer* m_printer;
    Events& m_events;
    int m_seen = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void row(const char* what, const Figures& f, const char* floorName, double floor, double goal) {
    if (f.values.empty()) {
        std::printf("%-26s  (not measured)\n", what);
        return;
    }
    std::printf("%-26s n=%-2zu median %7.1f ms  min %7.1f  max %7.1f | %-22s %7.1f ms | goal <= %7.1f ms: %s\n", what,
                f.values.size(), f.median(), f.min(), f.max(), floorName, floor, goal,
                f.max() <= goal ? "met" : (f.median() <= goal ? "median met, not every truck" : "MISSED"));
}

// A warm unloading ticket printed in this process on the site's queue: call until the job is in the queue.
Figures warmTickets(Events& events, int count, double* cold) {
    Figures f;
    for (int i = 0; i <= count; ++i) {
        TVCarWeightInfo e;
        e.headPrintMode = QStringLiteral("PrintOut");
        e.headPrintCompany = QStringLiteral("模拟水泥厂");
        e.weighTime = QStringLiteral("2026-12-15 08:30:00");
        e.carNo = QStringLiteral("粤A10999");
        e.carArriveNo = QStringLiteral("in%1").arg(i);
        e.billNo = QStringLiteral("CGDH9999");
        e.partnerName = QStringLiteral("华南石灰石矿业");
        e.materialName = QStringLiteral("石灰石");
        e.carArriveWeightAmount = QStringLiteral("40");
        e.carArriveMachine = QStringLiteral("一号磅房");
        const Clock::time_point start = Clock::now();
        if (!UnitKestrom::PrintUnloadBill(e)) {
            std::fprintf(stderr, "ticket failed: %s\n", qPrintable(e.msg));
            continue;
        }
        std::optional<Clock::time_point> job;
        waitFor([&] { return (job = events.jobAfter(start)).has_value(); }, 30000);
        if (!job) {
            std::fprintf(stderr, "the ticket's job did not reach the queue\n");
            continue;
        }
        if (i == 0) {
            *cold = ms(*job - start);
        } else {
            f.add(ms(*job - start));
        }
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = Bench::offscreenArguments(argc, argv);
    int count = static_cast<int>(args.size());
    QGuiApplication app(count, args.data());
    const QStringList a = app.arguments();
    const int trucks = a.size() > 1 ? std::max(2, a[1].toInt()) : 6;
    const int intervalMs = a.size() > 2 ? std::max(1000, a[2].toInt()) : 10000;
    const int lookupMs = a.size() > 3 ? std::max(0, a[3].toInt()) : 100;
    const int settleMs = a.size() > 4 ? std::max(0, a[4].toInt()) : 0;

    QTemporaryDir dir;
    QStringList plates;
    // The purchase bill copied for as many trucks.
    const QString scenario = Bench::writeScenario(
        dir.path(), {}, {"pur_arrival_entry", QStringLiteral("粤A10"), "PA9", "CGDH9", "PAE9", trucks}, &plates);
    if (scenario.isEmpty()) {
        return 1;
    }

    Events events;
    Sim::Site::Options o = Bench::siteOptions(dir.path(), scenario, intervalMs);
    o.print = [&events](const QString& source, const QString& line) {
        if (line == QLatin1String("received openGate") && source.startsWith(QLatin1String("cam "))) {
            events.gate(source.mid(4).toInt());
        }
    };
    Sim::Site site(o);
    QString error;
    if (!site.start(&error)) {
        std::fprintf(stderr, "site: %s\n", qPrintable(error));
        return 1;
    }
    site.backend().setAnswerDelay(kIsWeigh, lookupMs);
    if (site.printer() == nullptr) {
        std::printf("no private print server (needs root and cups-pdf): tickets are not timed\n");
    }
    if (!site.curtains()) {
        std::printf("no light curtains (the PLC's port 502 needs root)\n");
    }
    JobWatch jobs(site.printer(), events);

    // The floor of the ticket: warm tickets of this process's own office, before the station runs.
    double cold = 0;
    Figures warm;
    if (site.printer() != nullptr) {
        QTemporaryDir own;
        AppPaths::setProgramDirForTests(own.path());
        qputenv("WS_OFFICE_PROFILE", (own.path() + QStringLiteral("/office-profile")).toUtf8());
        QFile::copy(o.templatesDir + QLatin1Char('/') + kUnloadTemplate,
                    UnitOrvane::ExcelDir() + QLatin1Char('/') + kUnloadTemplate);
        warm = warmTickets(events, 5, &cold);
        Spreadsheet::shutdownOffice();
    }

    const Clock::time_point started = Clock::now();
    if (!site.startStation(&error)) {
        std::fprintf(stderr, "station: %s\n", qPrintable(error));
        return 1;
    }
    // Ready: configuration loaded, plate cameras connected, monitor cameras streaming.
    const bool ready = waitFor([&] {
        if (!Bench::stationUp(site)) {
            return false;
        }
        for (int channel = 1; channel <= 4; ++channel) {
            if (site.monitor(channel)->plays() == 0) {
                return false;
            }
        }
        return true;
    });
    if (!ready) {
        std::fprintf(stderr, "the station did not come up against the site\n");
        return 1;
    }
    std::printf("station ready %.0f ms after its start\n", ms(Clock::now() - started));
    pause(settleMs);
    pause(15000);

    Figures entry, lookupFloor, weighing, exitGate, ticket;
    double firstTicket = -1;
    const QByteArray picture = Sim::PlateCameraSim::drawPicture(QStringLiteral("truck"));
    const QByteArray closeUp = Sim::PlateCameraSim::drawPicture(QStringLiteral("plate"), 200, 60);
    const auto plcReads = [&] { return site.plc() != nullptr ? site.plc()->requestCount() : 0; };
    const auto passCurtain = [&](const QString& input, const std::function<void()>& meanwhile = {}) {
        if (!site.curtains()) {
            if (meanwhile) {
                meanwhile();
            }
            return;
        }
        site.setCurtain(input, true);
        const int before = plcReads();
        waitFor([&] { return plcReads() >= before + 2; }, 10000);
        if (meanwhile) {
            meanwhile();
        }
        site.setCurtain(input, false);
    };

    for (int i = 0; i < trucks; ++i) {
        const QString& plate = plates[i];
        // At the entry camera.
        const Clock::time_point plateAt = Clock::now();
        site.camera(1)->sendPlate(plate, QStringLiteral("蓝色"), picture, closeUp);
        std::optional<Clock::time_point> gateAt;
        if (!waitFor([&] { return (gateAt = events.gateAfter(1, plateAt)).has_value(); })) {
            std::fprintf(stderr, "%s: no entry barrier\n", qPrintable(plate));
            return 1;
        }
        entry.add(ms(*gateAt - plateAt));
        if (const auto lookUp = requestAfter(site.backend(), kIsWeigh, plate, plateAt)) {
            lookupFloor.add(ms(lookUp->answered - lookUp->received));
        }

        // Onto the scale through the entry curtain, standing still, at any moment of the weigh timer's round.
        passCurtain(QStringLiteral("X0"));
        pause(static_cast<int>(QRandomGenerator::global()->bounded(intervalMs)));
        const Clock::time_point stableAt = Clock::now();
        site.setWeight(QStringLiteral("COM1"), 40000, true);
        std::optional<Sim::WeighingBackendSim::Request> weigh;
        if (!waitFor([&] { return (weigh = requestAfter(site.backend(), kOnceWeigh, plate, stableAt)).has_value(); })) {
            std::fprintf(stderr, "%s: not weighed\n", qPrintable(plate));
            return 1;
        }
        weighing.add(ms(weigh->received - stableAt));
        std::optional<Clock::time_point> exitAt, jobAt;
        waitFor([&] { return (exitAt = events.gateAfter(11, weigh->answered)).has_value(); });
        if (exitAt) {
            exitGate.add(ms(*exitAt - weigh->answered));
        }
        if (site.printer() != nullptr) {
            waitFor([&] { return (jobAt = events.jobAfter(weigh->answered)).has_value(); });
            if (jobAt) {
                const double t = ms(*jobAt - weigh->answered);
                if (i == 0) {
                    firstTicket = t;
                } else {
                    ticket.add(t);
                }
            }
        }

        // Off the scale through the exit curtain; the lane is free once the curtain timer stops reading.
        passCurtain(QStringLiteral("X1"), [&] { site.setWeight(QStringLiteral("COM1"), 0, true); });
        if (site.curtains()) {
            int last = plcReads();
            Clock::time_point quietSince = Clock::now();
            waitFor([&] {
                const int now = plcReads();
                if (now != last) {
                    last = now;
                    quietSince = Clock::now();
                }
                return Clock::now() - quietSince > std::chrono::milliseconds(2500);
            });
        } else {
            pause(4000);
        }
        std::printf("truck %d/%d %s: entry barrier %.1f ms (look-up %.1f), weighed %.0f ms after the stable "
                    "weight, exit barrier %.1f ms and ticket job %.1f ms after the weighing\n",
                    i + 1, trucks, qPrintable(plate), entry.values.back(),
                    lookupFloor.values.empty() ? 0.0 : lookupFloor.values.back(), weighing.values.back(),
                    exitAt ? ms(*exitAt - weigh->answered) : -1.0, jobAt ? ms(*jobAt - weigh->answered) : -1.0);
        std::fflush(stdout);
    }
    site.stopStation();

    std::printf("\nmain road, %d trucks on lane A (purchases, first weighing), weigh interval %d ms, "
                "look-up answered after %d ms, first truck %d ms after the station was ready; %s, %d cores\n",
                trucks, intervalMs, lookupMs, settleMs, qPrintable(QSysInfo::prettyProductName()),
                QThread::idealThreadCount());
    row("plate -> entry barrier", entry, "back-end answer", lookupFloor.median(), lookupFloor.median() + 20);
    row("stable weight -> weighing", weighing, "weigh interval", intervalMs, intervalMs);
    row("weighing -> exit barrier", exitGate, "warm ticket", warm.median(), warm.median() + 50);
    row("weighing -> ticket job", ticket, "warm ticket", warm.median(), warm.median() + 50);
    if (firstTicket >= 0) {
        Figures first;
        first.add(firstTicket);
        row("first ticket after start", first, "station's warm ticket", ticket.median(), ticket.median());
    }
    std::printf("warm ticket of this process: median %.1f ms (min %.1f, max %.1f, n=%zu); cold %.1f ms\n",
                warm.median(), warm.min(), warm.max(), warm.values.size(), cold);
    return 0;
}
