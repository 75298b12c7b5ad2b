/*
 * Runs a whole simulated site around the real station program and gives end-to-end tests the means
 * to drive and watch it. SetUp builds the site in a temporary folder and starts it; the station
 * itself runs only once a test calls startStation. Tests then send plates, weights and curtain
 * changes to the simulators and read back backend requests, gate openings and printed tickets. The
 * waiting methods all go through waitFor, which polls a counter while Qt events keep running.
 * Output lines are collected under a lock and shown by TearDown if the test failed.
 */
#include "tests/e2e/SiteFixture.h"

#include "platform/process/Processes.h"
#include "sim/lib/CupsPdfServer.h"
#include "sim/lib/PlateCameraSim.h"
#include "sim/lib/PlcSim.h"
#include "sim/lib/ScaleServiceSim.h"
#include "sim/lib/WeighingBackendSim.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <iostream>

// The two lanes have no value in common, so a test can drive one without touching the other.
const SiteFixture::Lane SiteFixture::LaneA{QStringLiteral("A"), 1, 11, QStringLiteral("COM1"), QStringLiteral("X0"),
                                           QStringLiteral("X1")};
const SiteFixture::Lane SiteFixture::LaneB{QStringLiteral("B"), 2, 12, QStringLiteral("COM2"), QStringLiteral("X2"),
                                           QStringLiteral("X3")};

void SiteFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    Sim::Site::Options o;
    o.scenarioFile = TestSupport::sourceDir() + QStringLiteral("/sim/backend/site-scenario.json");
    o.folder = m_dir.path() + QStringLiteral("/station");
    o.stationProgram = TestSupport::binaryDir() + QStringLiteral("/weighstation");
    o.templatesDir = TestSupport::binaryDir() + QStringLiteral("/Excel");
    o.ephemeral = true;
    o.isolated = true;
    o.laneIntervalMs = 2000;
    // recentLines takes the same lock, so lines can be added while a test reads them.
    o.print = [this](const QString& source, const QString& line) {
        std::lock_guard lock(m_linesLock);
        m_lines << QLatin1Char('[') + source + QStringLiteral("] ") + line;
    };
    m_site = std::make_unique<Sim::Site>(o);
    QString error;
    ASSERT_TRUE(m_site->start(&error)) << error.toStdString();
}

void SiteFixture::TearDown() {
    // TearDown also runs when SetUp failed, and then the site may not have been created.
    if (m_site) {
        m_site->stop();
    }
    // Printed after the stop, so that lines from the shutdown are included.
    if (HasFailure()) {
        std::cerr << "what the site saw last:\n" << recentLines().toStdString() << std::endl;
    }
    m_site.reset();
}

// Records the failure with its reason and also returns it, so that the test can end early.
bool SiteFixture::startStation() {
    QString error;
    const bool ok = m_site->startStation(&error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

QString SiteFixture::recentLines(int count) const {
    std::lock_guard lock(m_linesLock);
    // The start never falls below 0: with 100 lines and a count of 40 it is 60, with 10 lines it
    // is 0.
    return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - count)).join(QLatin1Char('\n'));
}

// The condition is checked before the time, so one that already holds succeeds at once, and it
// gets a last check after the final pause.
bool SiteFixture::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        // Events must go on being handled here, or Qt objects living on this thread could not
        // answer while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

void SiteFixture::sendPlate(int camera, const QString& plate) {
    ASSERT_TRUE(m_site->sendPlate(camera, plate)) << "no camera " << camera;
}

void SiteFixture::setWeight(const Lane& lane, double kilograms, bool stable) {
    m_site->setWeight(lane.scalePort, kilograms, stable);
}

int SiteFixture::plcReads() {
    return m_site->plc() != nullptr ? m_site->plc()->requestCount() : 0;
}

void SiteFixture::breakCurtain(const QString& input) {
    m_site->setCurtain(input, true);
}

void SiteFixture::clearCurtain(const QString& input) {
    m_site->setCurtain(input, false);
}

// Holds the curtain broken until the PLC has counted two more requests, for example from 7 to 9.
// Cleared at once, the break could fall between two reads and go unnoticed. The curtain is cleared
// even if the wait fails.
void SiteFixture::passCurtain(const QString& input) {
    if (!m_site->curtains()) {
        return;
    }
    breakCurtain(input);
    const int before = plcReads();
    EXPECT_TRUE(waitFor([&] { return plcReads() >= before + 2; })) << "the station does not read the curtains";
    clearCurtain(input);
}

// An empty text counts every request to the path.
int SiteFixture::requests(const QString& path, const QString& text) const {
    int n = 0;
    for (const auto& r : m_site->backend().requests(path)) {
        n += text.isEmpty() || r.summary.contains(text) ? 1 : 0;
    }
    return n;
}

// Requests from before the call count too, so count is a total and not a number of new ones.
bool SiteFixture::waitForRequests(const QString& path, int count, const QString& text, int timeoutMs) {
    return waitFor([&] { return requests(path, text) >= count; }, timeoutMs);
}

int SiteFixture::gates(int camera) {
    return m_site->camera(camera)->gateRequests();
}

bool SiteFixture::waitForGates(int camera, int count, int timeoutMs) {
    return waitFor([&] { return gates(camera) >= count; }, timeoutMs);
}

// Only completed jobs count; a site without a printer stays at 0.
int SiteFixture::printedTickets() {
    return m_site->printer() != nullptr ? static_cast<int>(m_site->printer()->completedJobs().size()) : 0;
}

bool SiteFixture::waitForTickets(int count, int timeoutMs) {
    return waitFor([&] { return printedTickets() >= count; }, timeoutMs);
}

QStringList SiteFixture::ticketFiles() {
    return m_site->printer() != nullptr ? m_site->printer()->pdfFiles() : QStringList();
}

// The profile lies in this site's own folder, which makes the argument a mark of its office
// processes. Encoding it fully turns a blank in the path into %20.
QString SiteFixture::officeProfileArgument() const {
    return QStringLiteral("-env:UserInstallation=") +
           QUrl::fromLocalFile(m_site->folder() + QStringLiteral("/office-profile")).toString(QUrl::FullyEncoded);
}

std::vector<qint64> SiteFixture::offices() const {
    // The name alone would also match an office opened by the user; the profile argument leaves
    // those out.
    return Processes::findWithArgument({QStringLiteral("soffice.bin"), QStringLiteral("oosplash")},
                                       officeProfileArgument());
}
