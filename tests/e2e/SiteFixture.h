#pragma once
// End-to-end tests: the real station program against the simulated site.
// Each test gets the site's peers on a block of loopback addresses and
// ephemeral ports of its own, a program folder with a copy of the built
// station configured against them, and the station started as a child
// process without a display. The steps drive the peers as trucks would and
// wait (bounded) for what the station does at them.

#include "sim/lib/Site.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class SiteFixture : public ::testing::Test {
protected:
    // How long one step of a truck may take at most (the first ticket starts the office).
    static constexpr int StepTimeoutMs = 60000;

    // One weighbridge lane as the site wires it.
    struct Lane {
        QString name;         // "A", "B"
        int entryCamera;      // 1 / 2
        int exitCamera;       // 11 / 12
        QString scalePort;    // "COM1" / "COM2"
        QString entryCurtain; // "X0" / "X2"
        QString exitCurtain;  // "X1" / "X3"
    };
    static const Lane LaneA;
    static const Lane LaneB;

    void SetUp() override;
    void TearDown() override;

    Sim::Site& site() { return *m_site; }
    bool startStation();

    // Steps.
    void sendPlate(int camera, const QString& plate);
    void setWeight(const Lane& lane, double kilograms, bool stable = true);
    // A curtain broken for two readings of the station, then clear again.
    void passCurtain(const QString& input);
    void breakCurtain(const QString& input);
    void clearCurtain(const QString& input);

    // Bounded waits; each processes this thread's events meanwhile.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = StepTimeoutMs);
    // Until `count` requests to the back-end path (whose summary holds `text`) have been answered.
    bool waitForRequests(const QString& path, int count, const QString& text = {}, int timeoutMs = StepTimeoutMs);
    int requests(const QString& path, const QString& text = {}) const;
    // Barrier commands a plate camera has received so far.
    int gates(int camera);
    bool waitForGates(int camera, int count, int timeoutMs = StepTimeoutMs);
    // Readings the station has taken from the PLC so far.
    int plcReads();
    // Tickets completed on the site's PDF queue so far, and the PDF files it wrote.
    int printedTickets();
    bool waitForTickets(int count, int timeoutMs = StepTimeoutMs);
    QStringList ticketFiles();

    // The running processes of the office on the station's own profile.
    std::vector<qint64> offices() const;
    QString officeProfileArgument() const;

    // The last lines the site reported, for failure messages.
    QString recentLines(int count = 120) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Sim::Site> m_site;
    mutable std::mutex m_linesLock;
    QStringList m_lines;
};
