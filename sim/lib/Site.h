#pragma once
// The whole simulated site around one station: the weighing back-end, the
// scale-reading service, four plate cameras, four monitor cameras, the PLC of
// the light curtains and a private print server with a PDF queue, all on
// loopback in this process, and the station itself, a copy of the built
// program in a program folder of its own, configured against them and started
// as a child process.
//
//   Sim::Site site(options);
//   site.start(&error);          // peers up, program folder written
//   site.startStation(&error);
//   site.command("cam 1 plate 粤A12345");
//   site.stopStation();          // or the station ends by itself: stationFinished()
//
// Addresses: the station asks the scale service on port 44444 and the PLC on
// port 502 of the host it is given, and it logs in to each monitor camera once
// per address. So the site takes a block of loopback addresses, 127.x.y.1 to
// 127.x.y.4: 127.0.0.* with the usual ports, or, for tests, a free block
// picked at random with every other peer on an ephemeral port. Port 502 needs
// root; without it the site runs without light curtains and says so.
//
// Main-thread object (the station process lives on its event loop); the peers
// serve on threads of their own.

#include "sim/lib/StationFolder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Sim {

class CupsPdfServer;
class MonitorCameraSim;
class PlateCameraSim;
class PlcSim;
class ScaleServiceSim;
class WeighingBackendSim;

class Site final : public QObject {
    Q_OBJECT
public:
    // The station's plate cameras, in the order of their settings: lane A
    // left and right, lane B left and right.
    static constexpr std::array<int, 4> CameraIds{1, 11, 2, 12};

    struct Options {
        QString scenarioFile;   // the back-end's plates and bills
        QString folder;         // the program folder; empty: a fresh one in the temporary folder
        QString stationProgram; // the built station
        QString templatesDir;   // ticket templates copied into Excel/ when missing
        // Peers on a random block of loopback addresses and ephemeral ports (tests).
        bool ephemeral = false;
        // The station without a display, with a runtime folder (its single-instance
        // lock) of its own: for tests, which may run several stations at once.
        bool isolated = false;
        bool printing = true; // start the private print server where the machine can
        int laneIntervalMs = 10000;
        // Told of everything that happens at a peer and of the station's output
        // (any thread): the peer ("backend", "cam 1", "scale", "plc", "monitor 2",
        // "print", "station", "site") and one line.
        std::function<void(const QString& source, const QString& line)> print;
    };

    explicit Site(Options options, QObject* parent = nullptr);
    ~Site() override;
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // Starts the peers and writes the program folder.
    bool start(QString* error);
    bool startStation(QString* error);
    // Asks the station to end (SIGTERM), kills it after the time-out, then ends
    // whatever it left running (the office). True when it ended on the request.
    bool stopStation(int timeoutMs = 10000);
    // The station and every peer.
    void stop();

    bool stationRunning() const;
    QProcess& station() { return m_station; }
    QString folder() const { return m_folder; }
    const StationSetup& setup() const { return m_setup; }
    bool curtains() const;
    bool printingOn() const;
    // What runs where and how to drive a truck, for the operator.
    QString note() const;

    // One operator command (see commandHelp()); the reply to show.
    QString command(const QString& line);
    static QString commandHelp();

    // Steps.
    bool sendPlate(int cameraId, const QString& plate, const QString& colour = QStringLiteral("蓝色"));
    void setWeight(const QString& scalePort, double kilograms, bool stable = true);
    // A broken curtain is an input that is on; false without curtains or for an unknown input.
    bool setCurtain(const QString& input, bool broken);
    // Print jobs completed on the PDF queue since the last call (titles).
    QStringList newPrintJobs();

    WeighingBackendSim& backend() { return *m_backend; }
    PlateCameraSim* camera(int cameraId);
    MonitorCameraSim* monitor(int channel); // 1 … 4
    ScaleServiceSim& scale() { return *m_scale; }
    PlcSim* plc(); // nullptr without curtains
    CupsPdfServer* printer() { return m_printer.get(); }

Q_SIGNALS:
    void stationFinished();

private:
    void say(const QString& source, const QString& line) const;
    QString address(int n) const { return m_block + QString::number(n); }
    bool startFixedPeers(QString* error);
    bool startPeers(QString* error);
    void onStationOutput();
    void onStationFinished();
    void endLeftovers();

    Options m_options;
    QString m_block; // "127.0.0." or "127.x.y."
    QString m_folder;
    StationSetup m_setup;
    QString m_curtainNote;
    QString m_printNote;

    std::unique_ptr<WeighingBackendSim> m_backend;
    std::unique_ptr<ScaleServiceSim> m_scale;
    std::unique_ptr<PlcSim> m_plc;
    std::array<std::unique_ptr<PlateCameraSim>, 4> m_cameras;
    std::array<std::unique_ptr<MonitorCameraSim>, 4> m_monitors;
    std::unique_ptr<CupsPdfServer> m_printer;
    QStringList m_jobsSeen;

    QProcess m_station;
    QElapsedTimer m_stationClock;
    // This process's children when the station had started: what appears later is the station's leftovers.
    QSet<qint64> m_childrenBefore;
    QByteArray m_stationOutput;
    bool m_stopRequested = false;
};

} // namespace Sim
