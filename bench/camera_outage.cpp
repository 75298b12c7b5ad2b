// Timing of one lane while a plate camera of the other is lost: the real
// station program against the simulated site. Lane A holds a truck whose
// weight does not settle, so that every weigh tick of lane A announces to its
// cameras 1 and 11; meanwhile a truck is read at camera 2, stands still on
// lane B's scale and is weighed there. Three cases, each for a few trucks:
//
//   cameras well        every camera answers
//   11 takes no link    camera 11's connections are closed and no new one is
//                       taken in (a new one hangs in its backlog)
//   11 hangs            camera 11 keeps its connection and answers nothing
//   cameras well again  as the first, at the end
//
// For each truck of lane B, over ten announcements on lane A: the largest gap
// between two scale readings of the station (one request reads both lanes),
// and the time from lane B's stable weight to its weighing call at the
// back-end (the weigh timer's round makes this vary by up to an interval).
//
//   build/camera_outage [trucks per case, default 3] [weigh interval ms, default 2000]
//
// Needs root for the PLC's port 502 and the private print server (without
// them the site says so and runs without).

#include "bench/BenchSupport.h"
#include "sim/lib/PlateCameraSim.h"
#include "sim/lib/PlcSim.h"
#include "sim/lib/ScaleServiceSim.h"
#include "sim/lib/Site.h"
#include "sim/lib/WeighingBackendSim.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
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

const QString kFirstSale = QStringLiteral("/api/sys/sal/firstWeigh");
const QString kLaneATruck = QStringLiteral("粤A12345");
constexpr int kAnnouncements = 10;

// The moments of the station's scale readings, sampled every millisecond on a thread of its own.
class PollWatch final {
public:
    explicit PollWatch(Sim::ScaleServiceSim& scale) : m_scale(scale) {
        m_seen = m_scale.requestCount();
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int n = m_scale.requestCount();
                if (n != m_seen) {
                    std::lock_guard lock(m_mutex);
                    m_seen = n;
                    m_times.push_back(Clock::now());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PollWatch() {
        m_stop = true;
        m_thread.join();
    }
    PollWatch(const PollWatch&) = delete;
    PollWatch& operator=(const PollWatch&) = delete;

    // The largest gap between readings from `from` to `to`, the open ends included.
    double largestGap(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard lock(m_mutex);
        double gap = 0;
        Clock::time_point last = from;
        for (const Clock::time_point t : m_times) {
            if (t < from) {
                continue;
            }
            if (t > to) {
                break;
            }
            gap = std::max(gap, ms(t - last));
            last = t;
        }
        return std::max(gap, ms(to - last));
    }

private:
    Sim::ScaleServiceSim& m_scale;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
    int m_seen = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Case {
    const char* name;
    std::function<void(Sim::PlateCameraSim&)> lose;
    std::function<void(Sim::PlateCameraSim&)> heal;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = Bench::offscreenArguments(argc, argv);
    int count = static_cast<int>(args.size());
    QGuiApplication app(count, args.data());
    const QStringList a = app.arguments();
    const int trucks = a.size() > 1 ? std::max(1, a[1].toInt()) : 3;
    const int intervalMs = a.size() > 2 ? std::max(1000, a[2].toInt()) : 2000;

    const Case cases[] = {
        {"cameras well", [](Sim::PlateCameraSim&) {}, [](Sim::PlateCameraSim&) {}},
        {"11 takes no link", [](Sim::PlateCameraSim& c) { c.setAccepting(false); },
         [](Sim::PlateCameraSim& c) { c.setAccepting(true); }},
        {"11 hangs", [](Sim::PlateCameraSim& c) { c.setAnswering(false); },
         [](Sim::PlateCameraSim& c) { c.setAnswering(true); }},
        // The same again at the end, so that what changes with the station's age shows.
        {"cameras well again", [](Sim::PlateCameraSim&) {}, [](Sim::PlateCameraSim&) {}},
    };
    const int caseCount = static_cast<int>(std::size(cases));

    QTemporaryDir dir;
    QStringList plates;
    // Lane A's purchase, and the sale copied for as many lane B trucks.
    const QString scenario = Bench::writeScenario(
        dir.path(), {"pur_arrival_entry"},
        {"sal_order_entry", QStringLiteral("粤B30"), "SO9", "XSDD9", "SOE9", trucks * caseCount}, &plates);
    if (scenario.isEmpty()) {
        return 1;
    }
    std::atomic<int> gatesAt2{0};
    std::atomic<int> gatesAt12{0};
    Sim::Site::Options o = Bench::siteOptions(dir.path(), scenario, intervalMs);
    o.print = [&](const QString& source, const QString& line) {
        if (line == QLatin1String("received openGate")) {
            if (source == QLatin1String("cam 2")) {
                ++gatesAt2;
            } else if (source == QLatin1String("cam 12")) {
                ++gatesAt12;
            }
        }
    };
    Sim::Site site(o);
    QString error;
    if (!site.start(&error)) {
        std::fprintf(stderr, "site: %s\n", qPrintable(error));
        return 1;
    }
    if (!site.curtains()) {
        std::printf("no light curtains (the PLC's port 502 needs root)\n");
    }
    PollWatch polls(site.scale());
    if (!site.startStation(&error)) {
        std::fprintf(stderr, "station: %s\n", qPrintable(error));
        return 1;
    }
    const bool ready = waitFor([&] { return Bench::stationUp(site); });
    if (!ready) {
        std::fprintf(stderr, "the station did not come up against the site\n");
        return 1;
    }
    pause(8000);

    // Lane A's truck: admitted at camera 1, on the scale, its weight never settling.
    Sim::PlateCameraSim& camera1 = *site.camera(1);
    Sim::PlateCameraSim& camera11 = *site.camera(11);
    site.sendPlate(1, kLaneATruck);
    if (!waitFor([&] { return camera1.gateRequests() > 0; }, 20000)) {
        std::fprintf(stderr, "lane A's truck was not admitted\n");
        return 1;
    }
    if (site.curtains()) {
        site.setCurtain(QStringLiteral("X0"), true);
        pause(1500);
        site.setCurtain(QStringLiteral("X0"), false);
    }
    site.setWeight(QStringLiteral("COM1"), 30000, false);
    const auto announcements = [&] { return static_cast<int>(camera1.serialReceived().size()); };
    // Announcements come at each weigh tick of lane A from now on.
    const int first = announcements();
    if (!waitFor([&] { return announcements() >= first + 2; }, 4 * intervalMs + 10000)) {
        std::fprintf(stderr, "lane A announces nothing\n");
        return 1;
    }

    std::vector<Figures> gaps(caseCount), weighings(caseCount);
    std::vector<int> announced(caseCount, 0);
    int truck = 0;
    for (int c = 0; c < caseCount; ++c) {
        cases[c].lose(camera11);
        for (int t = 0; t < trucks; ++t, ++truck) {
            const QString& plate = plates[truck];
            const Clock::time_point start = Clock::now();
            const int announcedBefore = announcements();
            const int gateBefore = gatesAt2.load();
            site.sendPlate(2, plate);
            if (!waitFor([&] { return gatesAt2.load() > gateBefore; })) {
                std::fprintf(stderr, "%s: not admitted on lane B\n", qPrintable(plate));
                return 1;
            }
            if (site.curtains()) {
                site.setCurtain(QStringLiteral("X2"), true);
                pause(1500);
                site.setCurtain(QStringLiteral("X2"), false);
            }
            const int exitBefore = gatesAt12.load();
            const Clock::time_point stableAt = Clock::now();
            site.setWeight(QStringLiteral("COM2"), 18000, true);
            std::optional<Sim::WeighingBackendSim::Request> weigh;
            if (!waitFor(
                    [&] { return (weigh = requestAfter(site.backend(), kFirstSale, plate, stableAt)).has_value(); })) {
                std::fprintf(stderr, "%s: not weighed on lane B\n", qPrintable(plate));
                return 1;
            }
            weighings[c].add(ms(weigh->received - stableAt));
            // Ten announcements on lane A since the truck came.
            if (!waitFor([&] { return announcements() - announcedBefore >= kAnnouncements; },
                         (kAnnouncements + 4) * intervalMs + 10000)) {
                std::fprintf(stderr, "lane A made fewer than %d announcements\n", kAnnouncements);
                return 1;
            }
            const Clock::time_point end = Clock::now();
            gaps[c].add(polls.largestGap(start, end));
            announced[c] += announcements() - announcedBefore;
            std::printf("%-18s truck %d %s: largest scale-reading gap %.0f ms, stable -> weighing %.0f ms\n",
                        cases[c].name, t + 1, qPrintable(plate), gaps[c].values.back(), weighings[c].values.back());
            std::fflush(stdout);

            // Off lane B's scale through its exit curtain; the lane frees itself.
            waitFor([&] { return gatesAt12.load() > exitBefore; }, 10000);
            site.setWeight(QStringLiteral("COM2"), 0, true);
            if (site.curtains()) {
                site.setCurtain(QStringLiteral("X3"), true);
                pause(1500);
                site.setCurtain(QStringLiteral("X3"), false);
            }
            pause(10 * 700 + 2000);
        }
        cases[c].heal(camera11);
        pause(6000); // the link is back and answering
    }
    site.stopStation();

    std::printf(
        "\ncamera outage on lane A, %d trucks per case on lane B (sales, first weighing), weigh interval %d ms, "
        "%d announcements on lane A per truck; %s, %d cores\n",
        trucks, intervalMs, kAnnouncements, qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount());
    const double goal = 700 + 100; // one scale-reading interval plus 100 ms
    for (int c = 0; c < caseCount; ++c) {
        std::printf("%-18s largest scale-reading gap: median %6.0f ms, max %6.0f (goal <= %.0f: %s) | "
                    "stable -> weighing: median %6.0f ms, min %6.0f, max %6.0f\n",
                    cases[c].name, gaps[c].median(), gaps[c].max(), goal, gaps[c].max() <= goal ? "met" : "MISSED",
                    weighings[c].median(), weighings[c].min(), weighings[c].max());
    }
    return 0;
}
