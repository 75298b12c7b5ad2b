// The real station program against the simulated site.

#include "sim/lib/CupsPdfServer.h"
#include "sim/lib/MonitorCameraSim.h"
#include "sim/lib/PlateCameraSim.h"
#include "sim/lib/WeighingBackendSim.h"
#include "tests/e2e/SiteFixture.h"

#include <QDirIterator>
#include <QProcess>

#include <algorithm>
#include <csignal>

namespace {

using Json = Sim::WeighingBackendSim::Json;

QString text(const Json& object, const char* key) {
    return QString::fromStdString(object.value(key, ""));
}

class StationRun : public SiteFixture {
protected:
    // The first bill of the scenario with this table code (and bag flag).
    QString plateOf(const char* tableCode, const char* bagFlag = "0") {
        for (const Json& e : site().backend().entries()) {
            if (text(e, "tableCode") == QLatin1String(tableCode) && text(e, "bagFlag") == QLatin1String(bagFlag)) {
                return text(e, "carNo");
            }
        }
        ADD_FAILURE() << "the scenario has no " << tableCode << " bill";
        return {};
    }
    QString carFlag(const QString& plate) {
        const auto e = site().backend().entry(plate);
        return e ? text(*e, "carFlag") : QString();
    }

    // A truck reads at the lane's entry camera: the station looks its bill up
    // and opens the entry barrier.
    void admit(const Lane& lane, const QString& plate) {
        const int lookUps = requests(IsWeigh, plate);
        const int gatesBefore = gates(lane.entryCamera);
        sendPlate(lane.entryCamera, plate);
        ASSERT_TRUE(waitForRequests(IsWeigh, lookUps + 1, plate)) << "no look-up of " << plate.toStdString();
        ASSERT_TRUE(waitForGates(lane.entryCamera, gatesBefore + 1))
            << "lane " << lane.name.toStdString() << ": no entry barrier for " << plate.toStdString();
    }

    // Once the lane is free again the same plate is looked up afresh (while the
    // truck still holds the lane, a plate event of it changes nothing).
    void admitWhenFree(const Lane& lane, const QString& plate) {
        const int lookUps = requests(IsWeigh, plate);
        const bool looked = waitFor([&] {
            sendPlate(lane.entryCamera, plate);
            return waitFor([&] { return requests(IsWeigh, plate) > lookUps; }, 2000);
        });
        ASSERT_TRUE(looked) << "lane " << lane.name.toStdString() << " never became free for " << plate.toStdString();
    }

    // The truck drives onto the scale through the entry curtain and stands
    // still: the automatic weighing records it.
    void driveOn(const Lane& lane) { passCurtain(lane.entryCurtain); }
    void standStill(const Lane& lane, double kilograms) { setWeight(lane, kilograms); }

    // The truck leaves through the exit curtain; the scale reads empty.
    void driveOff(const Lane& lane) {
        if (site().curtains()) {
            breakCurtain(lane.exitCurtain);
            const int before = plcReads();
            ASSERT_TRUE(waitFor([&] { return plcReads() >= before + 2; }));
            setWeight(lane, 0);
            clearCurtain(lane.exitCurtain);
        } else {
            setWeight(lane, 0);
        }
    }

    // The station is up against the site: device record and configuration
    // loaded, plate cameras connected, monitor cameras streaming.
    void waitUntilReady() {
        ASSERT_TRUE(waitForRequests(QStringLiteral("/api/sys/base/getBaseConfigPage"), 1))
            << "the station did not load its configuration";
        for (int id : Sim::Site::CameraIds) {
            ASSERT_TRUE(waitFor([&] { return site().camera(id)->server().clientCount() > 0; }))
                << "plate camera " << id << " not connected";
        }
        for (int channel = 1; channel <= 4; ++channel) {
            ASSERT_TRUE(waitFor([&] { return site().monitor(channel)->plays() > 0; }))
                << "monitor camera " << channel << " not streaming";
        }
    }

    static inline const QString IsWeigh = QStringLiteral("/api/sys/pur/isWeigh");
};

TEST_F(StationRun, StartsAgainstTheSiteAndStopsCleanly) {
    ASSERT_TRUE(startStation());
    // A few seconds on its event loop, and still running: it neither crashed
    // nor handed over to another instance.
    EXPECT_FALSE(waitFor([&] { return !site().stationRunning(); }, 4000)) << recentLines().toStdString();
    ASSERT_TRUE(site().stationRunning());

    // It found its own folder (it runs a copy there) and keeps its logs in it.
    bool logged = false;
    for (QDirIterator it(site().folder() + QStringLiteral("/Log"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        logged = true;
    }
    EXPECT_TRUE(logged) << "no log below " << site().folder().toStdString();

    EXPECT_TRUE(site().stopStation()) << "the station did not end when asked";
    EXPECT_FALSE(site().stationRunning());
}

// The office that prints the tickets lives no longer than the station: an
// office that an earlier run left on the station's profile is ended at start,
// SIGTERM ends the station the orderly way and its office with it, and so does
// killing the station.
TEST_F(StationRun, TheOfficeEndsWithTheStation) {
    const QStringList leftArguments{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                    QStringLiteral("--nologo"), officeProfileArgument(),
                                    QStringLiteral("--accept=pipe,name=ws_left_%1;urp;").arg(::getpid())};
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/usr/lib/libreoffice/program/soffice"), leftArguments));
    // Its starter and the office itself.
    ASSERT_TRUE(waitFor([&] { return offices().size() >= 2; })) << "the earlier office did not start";
    const std::vector<qint64> left = offices();

    ASSERT_TRUE(startStation());
    const auto ownOfficeOnly = [&] {
        const std::vector<qint64> now = offices();
        return now.size() >= 2 && std::none_of(now.begin(), now.end(), [&](qint64 pid) {
                   return std::find(left.begin(), left.end(), pid) != left.end();
               });
    };
    ASSERT_TRUE(waitFor(ownOfficeOnly)) << "the earlier office still runs, or the station started none";

    const auto station = static_cast<pid_t>(site().station().processId());
    ASSERT_EQ(::kill(station, SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return !site().stationRunning(); }));
    EXPECT_EQ(site().station().exitStatus(), QProcess::NormalExit) << "SIGTERM ended it on the spot";
    EXPECT_EQ(site().station().exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return offices().empty(); }, 10000)) << "the office outlived the station";

    ASSERT_TRUE(startStation());
    ASSERT_TRUE(waitFor([&] { return offices().size() >= 2; })) << "the station started no office";
    ASSERT_EQ(::kill(static_cast<pid_t>(site().station().processId()), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return !site().stationRunning(); }));
    EXPECT_TRUE(waitFor([&] { return offices().empty(); }, 10000)) << "the office outlived the killed station";
}

// The whole road of two trucks at once: a purchase (loaded in, empty out) on
// lane A and a sale (empty in, loaded out) on lane B.
TEST_F(StationRun, PurchaseOnLaneAAndSaleOnLaneBAllTheWay) {
    if (site().printer() == nullptr) {
        GTEST_SKIP() << "no private print server on this machine (needs root and cups-pdf)";
    }
    const QString purchase = plateOf("pur_arrival_entry");
    const QString sale = plateOf("sal_order_entry");
    ASSERT_TRUE(startStation());
    waitUntilReady();
    if (HasFatalFailure()) {
        return;
    }

    // First visit: plate, barrier, onto the scale, first weighing, exit barrier, ticket.
    admit(LaneA, purchase);
    admit(LaneB, sale);
    if (HasFatalFailure()) {
        return;
    }
    const int exitA = gates(LaneA.exitCamera);
    const int exitB = gates(LaneB.exitCamera);
    driveOn(LaneA);
    driveOn(LaneB);
    standStill(LaneA, 40000);
    standStill(LaneB, 15000);
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/sys/pur/onceWeigh"), 1, purchase));
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/sys/sal/firstWeigh"), 1, sale));
    EXPECT_EQ(carFlag(purchase), QStringLiteral("2"));
    EXPECT_EQ(carFlag(sale), QStringLiteral("2"));
    EXPECT_GT(site().backend().uploadedPictures(), 0) << "no monitor snapshot went with the weighings";
    EXPECT_TRUE(waitForGates(LaneA.exitCamera, exitA + 1)) << "lane A: no exit barrier";
    EXPECT_TRUE(waitForGates(LaneB.exitCamera, exitB + 1)) << "lane B: no exit barrier";
    EXPECT_TRUE(waitForTickets(2)) << "the unloading and loading tickets were not printed";

    // Off the scale through the exit curtain: each lane is free again, and the
    // trucks come back for their second weighing.
    driveOff(LaneA);
    driveOff(LaneB);
    const int entryA = gates(LaneA.entryCamera);
    const int entryB = gates(LaneB.entryCamera);
    admitWhenFree(LaneA, purchase);
    admitWhenFree(LaneB, sale);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(waitForGates(LaneA.entryCamera, entryA + 1)) << "lane A: no entry barrier for the second weighing";
    EXPECT_TRUE(waitForGates(LaneB.entryCamera, entryB + 1)) << "lane B: no entry barrier for the second weighing";

    // Second visit: the second weighing, the stock bill, the second ticket.
    driveOn(LaneA);
    driveOn(LaneB);
    standStill(LaneA, 15000);
    standStill(LaneB, 47000);
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/sys/pur/twiceWeigh"), 1, purchase));
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/sys/sal/secondWeigh"), 1, sale));
    EXPECT_TRUE(waitForRequests(QStringLiteral("/api/sys/stk/saveStkInPurchase"), 1));
    EXPECT_TRUE(waitForRequests(QStringLiteral("/api/sys/stk/saveStkOutSale"), 1));
    EXPECT_EQ(carFlag(purchase), QStringLiteral("3"));
    EXPECT_EQ(carFlag(sale), QStringLiteral("3"));
    ASSERT_EQ(site().backend().stockInBills().size(), 1u);
    EXPECT_EQ(text(site().backend().stockInBills()[0], "totalQuantity"), QStringLiteral("25"));
    ASSERT_EQ(site().backend().stockOutBills().size(), 1u);
    EXPECT_EQ(text(site().backend().stockOutBills()[0], "totalQuantity"), QStringLiteral("32"));
    EXPECT_TRUE(waitForGates(LaneA.exitCamera, exitA + 2));
    EXPECT_TRUE(waitForGates(LaneB.exitCamera, exitB + 2));
    EXPECT_TRUE(waitForTickets(4)) << "the stock-in and stock-out tickets were not printed";
    EXPECT_TRUE(waitFor([&] { return ticketFiles().size() >= 4; })) << "the PDF queue wrote no files";
    // The tickets of the second weighings looked their stock bills up.
    EXPECT_GE(requests(QStringLiteral("/api/sys/stk/getStkInPurchasePage")), 1);
    EXPECT_GE(requests(QStringLiteral("/api/sys/stk/getStkOutSalePage")), 1);

    // Off the scale: the lanes are free, and the closed bills are refused.
    driveOff(LaneA);
    driveOff(LaneB);
    admitWhenFree(LaneA, purchase);
    admitWhenFree(LaneB, sale);
    const auto refusals = site().backend().requests(IsWeigh);
    ASSERT_FALSE(refusals.empty());
    EXPECT_GT(refusals.back().code, 0);
    EXPECT_TRUE(refusals.back().msg.contains(QStringLiteral("已完成"))) << refusals.back().msg.toStdString();
    EXPECT_TRUE(site().stationRunning());
}

} // namespace
