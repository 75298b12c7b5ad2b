/*
 * Builds a set of simulated devices on loopback addresses, writes a program folder that points the
 * station at them, and runs the station as a child process. start() brings the peers up first,
 * because the addresses and ports they really got go into m_setup, which is then written out as
 * the station's settings; startStation() needs the folder this leaves behind. From then on
 * operator text goes through command() to the peers, while peer requests and station output come
 * back through say(). stop() ends the station and its left-over processes before it takes the
 * peers away.
 */
#include "sim/lib/Site.h"

#include "sim/lib/CupsPdfServer.h"
#include "sim/lib/MonitorCameraSim.h"
#include "sim/lib/PlateCameraSim.h"
#include "sim/lib/PlcSim.h"
#include "sim/lib/ScaleServiceSim.h"
#include "sim/lib/WeighingBackendSim.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Sim {

namespace {

// These three ports apply when Options::ephemeral is off; otherwise the peers concerned are given
// port 0 and the system picks a free one.
constexpr quint16 BackendPort = 26000;
// The plate cameras share one address, so they take consecutive ports from here: 9301, 9302, 9303
// and 9304.
constexpr quint16 FirstPlateCameraPort = 9301;
// One port does for all the monitor cameras because each listens on an address of its own.
constexpr quint16 MonitorLoginPort = 8091;

// The processes whose parent is this one.
QSet<qint64> ownChildren() {
    // Scans /proc, where each numeric folder name is a process id, and keeps the ids whose PPid
    // line names this process. Children that have ended but are not yet reaped are still listed
    // there, which endLeftovers() relies on to collect them.
    QSet<qint64> out;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
        // A process can end between the listing and this open; it is then simply no longer a
        // candidate.
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:") && QString::fromLatin1(line.mid(5)).trimmed() == self) {
                out.insert(id);
            }
        }
    }
    return out;
}

// Position of a camera id in CameraIds, which is also its slot in m_cameras and in the setup's
// plateCameras: 2 gives 2, 12 gives 3, and an unknown id such as 5 gives -1.
int cameraIndex(int cameraId) {
    for (size_t i = 0; i < Site::CameraIds.size(); ++i) {
        if (Site::CameraIds[i] == cameraId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

Site::Site(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    // The station's error output is merged into its standard output, so that onStationOutput()
    // gets both with a single read, in the order they were written.
    m_station.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_station, &QProcess::readyRead, this, &Site::onStationOutput);
    connect(&m_station, &QProcess::finished, this, &Site::onStationFinished);
}

// stop() runs in the destructor body, while all members still exist: waiting for the station can
// still call onStationFinished(), and the peers' callbacks still use m_options.
Site::~Site() {
    stop();
}

// Reached from the peers' callbacks, possibly on their threads, as well as from the main thread.
// It reads nothing but m_options, which stays unchanged after construction; keep it free of other
// shared state.
void Site::say(const QString& source, const QString& line) const {
    if (m_options.print) {
        m_options.print(source, line);
    }
}

bool Site::curtains() const {
    return m_plc != nullptr;
}

bool Site::printingOn() const {
    return m_printer != nullptr;
}

// Gives nullptr for an unknown id, and also for a known one while its peer is not up, that is
// before start() and after stop().
PlateCameraSim* Site::camera(int cameraId) {
    const int i = cameraIndex(cameraId);
    return i < 0 ? nullptr : m_cameras[static_cast<size_t>(i)].get();
}

// Channels count from 1 and slots from 0, so channel 4 is slot 3. The range is checked before the
// cast, since channel 0 would otherwise turn into a huge index.
MonitorCameraSim* Site::monitor(int channel) {
    return channel < 1 || channel > 4 ? nullptr : m_monitors[static_cast<size_t>(channel - 1)].get();
}

PlcSim* Site::plc() {
    return m_plc.get();
}

// The scale service and the PLC answer on fixed ports of their host; the
// block of addresses is chosen so that both can listen.
bool Site::startFixedPeers(QString* error) {
    // With a fixed block a second try would meet the same obstacle, so there is one; random blocks
    // get up to 40.
    const int tries = m_options.ephemeral ? 40 : 1;
    for (int t = 0; t < tries; ++t) {
        // The upper bounds are exclusive: the second number is 16 to 249 and the third 1 to 249,
        // for example "127.37.112.". This keeps random blocks away from 127.0.0.*, which a site
        // with the usual ports uses.
        m_block = m_options.ephemeral ? QStringLiteral("127.%1.%2.")
                                            .arg(QRandomGenerator::global()->bounded(16, 250))
                                            .arg(QRandomGenerator::global()->bounded(1, 250))
                                      : QStringLiteral("127.0.0.");
        m_scale = std::make_unique<ScaleServiceSim>();
        if (!m_scale->start(ScaleServiceSim::DefaultPort, address(1))) {
            m_scale.reset();
            *error = QStringLiteral("the scale service cannot listen on %1:%2 (is another one running?)")
                         .arg(address(1))
                         .arg(ScaleServiceSim::DefaultPort);
            // With a fixed block this ends the loop and start() fails with the message above: the
            // scale service is required, unlike the PLC.
            continue;
        }
        m_plc = std::make_unique<PlcSim>();
        if (m_plc->start(PlcSim::DefaultPort, address(1))) {
            // A failed PLC start may have left a note from before; with curtains up it no longer
            // holds.
            m_curtainNote.clear();
            return true;
        }
        const QString why = m_plc->lastError();
        m_plc.reset();
        // Without root another block would fail the same way, so the loop ends here with success:
        // the scale service stays up, m_plc stays null, and the note tells the operator why.
        if (::geteuid() != 0) {
            // Not a question of the address: no low port for this user at all.
            m_curtainNote = QStringLiteral("no light curtains: the PLC's port 502 needs root (") + why +
                            QStringLiteral("); the station runs without them (rasterIP empty)");
            return true;
        }
        // Root, but the port is taken on the one block there is to use. This too counts as success
        // without curtains.
        if (!m_options.ephemeral) {
            m_curtainNote = QStringLiteral("no light curtains: ") + why +
                            QStringLiteral("; the station runs without them (rasterIP empty)");
            return true;
        }
        // Both peers must sit on the same block, so the scale service that did start is given up
        // before the next block is tried.
        m_scale.reset();
        *error = why;
    }
    // No block worked; the error text is that of the last try.
    return false;
}

// Starts the peers in order of dependence: the fixed-port ones first, because they settle m_block,
// from which address() builds the addresses of all the others. On failure it leaves the peers that
// are already up to the caller, start(), which calls stop().
bool Site::startPeers(QString* error) {
    if (!startFixedPeers(error)) {
        return false;
    }
    // Both lanes begin with an empty scale.
    m_scale->setReading(m_setup.scalePorts[0], 0);
    m_scale->setReading(m_setup.scalePorts[1], 0);
    if (m_plc) {
        m_plc->setChangePrinter([this](const QString& line) { say(QStringLiteral("plc"), line); });
    }

    m_backend = std::make_unique<WeighingBackendSim>();
    QString why;
    const auto scenario = WeighingBackendSim::readScenarioFile(m_options.scenarioFile, &why);
    // Reading and loading report through the same text; loading is attempted only when the file
    // could be read, so the text belongs to the step that failed.
    if (!scenario || !m_backend->loadScenario(*scenario, &why)) {
        *error = QStringLiteral("scenario: ") + why;
        return false;
    }
    // Port 0 lets the system choose; start() later asks the back-end for its url(), which it can
    // do only once it is listening.
    if (!m_backend->start(m_options.ephemeral ? 0 : BackendPort, address(1))) {
        *error = m_backend->lastError();
        return false;
    }
    m_backend->setRequestCallback(
        [this](const WeighingBackendSim::Request& r) { say(QStringLiteral("backend"), r.line()); });

    for (size_t i = 0; i < m_cameras.size(); ++i) {
        // For example, camera 2 is slot 2 and gets port 9303.
        const quint16 port = m_options.ephemeral ? 0 : static_cast<quint16>(FirstPlateCameraPort + i);
        auto camera = std::make_unique<PlateCameraSim>(address(1), port);
        const QString source = QStringLiteral("cam %1").arg(CameraIds[i]);
        camera->setRequestPrinter([this, source](const QString& line) {
            // Status requests are left out of the log, so that the plate and barrier traffic stays
            // readable.
            if (line != QLatin1String("status")) {
                say(source, QStringLiteral("received ") + line);
            }
        });
        if (!camera->start()) {
            *error = QStringLiteral("plate camera %1 cannot listen on %2:%3: %4")
                         .arg(CameraIds[i])
                         .arg(address(1))
                         .arg(port)
                         .arg(camera->server().lastError());
            return false;
        }
        // A camera enters its slot only after it listens, so a filled slot means a running peer.
        m_cameras[i] = std::move(camera);
    }

    for (size_t i = 0; i < m_monitors.size(); ++i) {
        MonitorCameraSim::Options o;
        // Monitor i listens on its own address of the block, 127.x.y.1 for the first to 127.x.y.4
        // for the last. The station logs in once per address, so two monitors on one address could
        // not be told apart.
        o.address = address(static_cast<int>(i) + 1);
        o.port = m_options.ephemeral ? 0 : MonitorLoginPort;
        o.user = m_setup.monitorUser;
        o.password = m_setup.monitorPassword;
        // Spreads the hues so that the pictures differ by channel: 200, 290, 20 (380 less 360) and
        // 110.
        o.hue = (200 + static_cast<int>(i) * 90) % 360;
        const QString source = QStringLiteral("monitor %1").arg(i + 1);
        o.onRequest = [this, source](const QJsonObject& request) {
            const QString cmd = request.value(QStringLiteral("cmd")).toString();
            // The greeting is not logged, only the commands that follow it.
            if (cmd != QLatin1String("hello")) {
                say(source, QStringLiteral("received ") + cmd);
            }
        };
        auto monitor = std::make_unique<MonitorCameraSim>(o);
        if (!monitor->start()) {
            *error = QStringLiteral("monitor camera %1 cannot listen on %2:%3: %4")
                         .arg(i + 1)
                         .arg(o.address)
                         .arg(o.port)
                         .arg(monitor->server().lastError());
            return false;
        }
        m_monitors[i] = std::move(monitor);
    }

    if (m_options.printing) {
        // The tickets' PDF files stay with the station's folder.
        auto printer =
            std::make_unique<CupsPdfServer>(m_folder.isEmpty() ? QString() : m_folder + QStringLiteral("/PDF"));
        // A print server that cannot start does not fail the site: m_printer stays null,
        // printingOn() answers false and the note carries the reason.
        if (printer->start(&why)) {
            m_printer = std::move(printer);
            m_printNote = QStringLiteral("tickets print to the PDF queue %1 (files in %2)")
                              .arg(CupsPdfServer::QueueName, m_printer->outputFolder());
        } else {
            m_printNote = QStringLiteral("no PDF queue (%1): tickets go to this machine's default printer").arg(why);
        }
    } else {
        m_printNote = QStringLiteral("no PDF queue: tickets go to this machine's default printer");
    }
    return true;
}

bool Site::start(QString* error) {
    // Processes that the station leaves behind when it ends (the office it
    // starts) become this process's children, so that they can be ended too.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    // The folder is settled before the peers start, because startPeers() places the PDF output
    // under it.
    m_folder = m_options.folder;
    if (m_folder.isEmpty()) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/weighstation-site-XXXXXX"));
        // The temporary folder has to outlive this block, since the station runs from it; it is
        // therefore not removed automatically and remains after the site is gone. If it could not
        // be created, its path is empty, which is caught further down.
        dir.setAutoRemove(false);
        m_folder = dir.path();
    }
    if (!startPeers(error)) {
        stop();
        return false;
    }
    // The setup is filled in now and not earlier because ephemeral ports are known only once the
    // peers listen.
    const WeighingBackendSim::Login login = m_backend->login();
    m_setup.machineCode = m_backend->deviceCode();
    m_setup.platformUrl = m_backend->url();
    m_setup.loginUser = login.user;
    m_setup.loginPwd = login.password;
    m_setup.laneIntervalMs = m_options.laneIntervalMs;
    m_setup.scaleHost = m_scale->address();
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        m_setup.plateCameras[i] = m_cameras[i]->cameraAddress();
    }
    for (size_t i = 0; i < m_monitors.size(); ++i) {
        m_setup.monitorCameras[i] = {address(static_cast<int>(i) + 1), m_monitors[i]->port()};
    }
    // An empty host makes stationSettings() switch both lanes' curtains off.
    m_setup.plcHost = m_plc ? m_plc->address() : QString();

    // The order counts: installStation() checks the program and makes the folder before the
    // settings are written into it. An empty folder skips both calls, so nobody has set an error
    // text yet and the general one below is used.
    if (m_folder.isEmpty() || !installStation(m_folder, m_options.stationProgram, m_options.templatesDir, error) ||
        !writeStationSettings(m_folder, m_setup, error)) {
        if (error->isEmpty()) {
            *error = QStringLiteral("no program folder could be made");
        }
        stop();
        return false;
    }
    return true;
}

// Needs a successful start() first: the folder must hold the program and its settings. Can be
// called again after the station has ended, with the same peers.
bool Site::startStation(QString* error) {
    if (m_folder.isEmpty()) {
        *error = QStringLiteral("the site is not started");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CUPS clients take their server from CUPS_SERVER, so the station's default printer becomes
    // the private PDF queue. Without a print server the variable is left as inherited.
    if (m_printer) {
        env.insert(QStringLiteral("CUPS_SERVER"), m_printer->serverSocket());
    }
    // The office keeps its profile with the program folder.
    env.insert(QStringLiteral("WS_OFFICE_PROFILE"), m_folder + QStringLiteral("/office-profile"));
    if (m_options.isolated) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString runtime = m_folder + QStringLiteral("/run");
        QDir().mkpath(runtime);
        // A runtime folder must belong to its user alone (mode 0700); Qt complains about one with
        // wider access.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    m_station.setProcessEnvironment(env);
    m_station.setWorkingDirectory(m_folder);
    // Clears the mark of an earlier stopStation(), which would otherwise make onStationFinished()
    // take a crash of this run for a requested end.
    m_stopRequested = false;
    m_station.start(m_folder + QStringLiteral("/weighstation"), {});
    // Measures the run, so that onStationFinished() can recognise a station that ended almost at
    // once.
    m_stationClock.start();
    if (!m_station.waitForStarted(10000)) {
        *error = QStringLiteral("the station did not start: ") + m_station.errorString();
        return false;
    }
    // Taken after the start, so the station is in the set and has to come out again: what remains
    // are children that have nothing to do with it and that endLeftovers() must spare.
    m_childrenBefore = ownChildren();
    m_childrenBefore.remove(m_station.processId());
    say(QStringLiteral("site"),
        QStringLiteral("station started (process %1) in %2").arg(m_station.processId()).arg(m_folder));
    return true;
}

bool Site::stationRunning() const {
    return m_station.state() != QProcess::NotRunning;
}

// A station that is not running counts as ended on request and gives true. The leftovers are dealt
// with in either case, as a station that ended by itself may have left some too.
bool Site::stopStation(int timeoutMs) {
    bool onRequest = true;
    if (m_station.state() != QProcess::NotRunning) {
        // Set before the signal goes out, because waitForFinished() can run onStationFinished(),
        // and so emit stationFinished(), from inside this call.
        m_stopRequested = true;
        m_station.terminate();
        if (!m_station.waitForFinished(timeoutMs)) {
            onRequest = false;
            say(QStringLiteral("site"), QStringLiteral("the station did not end on request: killed"));
            m_station.kill();
            // The wait after a kill is limited as well, so a process stuck in the kernel cannot
            // hold the caller for good.
            m_station.waitForFinished(5000);
        }
    }
    endLeftovers();
    return onRequest;
}

void Site::endLeftovers() {
    // What the station started ends with it, a moment after it: reap what has
    // ended by itself and give the rest a few seconds before ending them.
    for (int waited = 0; waited < 3000; waited += 50) {
        // New children since the start, including grandchildren that were handed to this process
        // when their own parent ended. Sleeping here blocks the main thread, for up to 3 seconds
        // in this first loop.
        QSet<qint64> left = ownChildren() - m_childrenBefore;
        left.remove(m_station.processId());
        bool running = false;
        for (const qint64 pid : left) {
            int status = 0;
            // waitpid() gives 0 while the child still runs and otherwise reaps it. Once one is
            // found running, the others are not asked in this pass; they stay in the set and get
            // their turn in a later one.
            running = running || ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == 0;
        }
        if (!running) {
            break;
        }
        QThread::msleep(50);
    }
    // Ending a process can hand its own children to this one, so the list is taken afresh, for at
    // most five rounds.
    for (int round = 0; round < 5; ++round) {
        QSet<qint64> left = ownChildren() - m_childrenBefore;
        left.remove(m_station.processId());
        if (left.isEmpty()) {
            return;
        }
        // All are asked to end before any is waited for, so that they can shut down side by side.
        for (const qint64 pid : left) {
            say(QStringLiteral("site"), QStringLiteral("ending process %1 that the station left running").arg(pid));
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
        for (const qint64 pid : left) {
            int status = 0;
            bool gone = false;
            for (int waited = 0; waited < 3000 && !gone; waited += 50) {
                // Anything but 0 ends the wait: the child was reaped, or it is no longer one to
                // wait for.
                gone = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) != 0;
                if (!gone) {
                    QThread::msleep(50);
                }
            }
            // The wait after SIGKILL has no limit, but it is needed to reap the process; otherwise
            // the next round would list it again.
            if (!gone) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                ::waitpid(static_cast<pid_t>(pid), &status, 0);
            }
        }
    }
}

// The station goes first, while the peers it talks to still answer, so its shutdown does not run
// into lost connections. A second call, such as the destructor's after an explicit stop, finds the
// pointers already empty.
void Site::stop() {
    stopStation();
    m_printer.reset();
    for (auto& m : m_monitors) {
        m.reset();
    }
    for (auto& c : m_cameras) {
        c.reset();
    }
    m_backend.reset();
    m_plc.reset();
    m_scale.reset();
}

// Output arrives in arbitrary pieces, so it is collected and passed on by whole lines: "ab\ncd"
// reports "ab" and keeps "cd" for the next piece. Decoding whole lines also keeps a UTF-8
// character that was split between two reads intact.
void Site::onStationOutput() {
    m_stationOutput += m_station.readAll();
    qsizetype nl;
    while ((nl = m_stationOutput.indexOf('\n')) >= 0) {
        say(QStringLiteral("station"), QString::fromUtf8(m_stationOutput.left(nl)).trimmed());
        m_stationOutput.remove(0, nl + 1);
    }
}

void Site::onStationFinished() {
    // Takes in what is still unread, so that the station's last lines appear before the message
    // about its end.
    onStationOutput();
    if (m_station.exitStatus() == QProcess::NormalExit) {
        say(QStringLiteral("site"), QStringLiteral("the station ended (exit code %1)").arg(m_station.exitCode()));
        // Exit code 0 within 10 seconds, without a request, is what a second start looks like when
        // it hands over to a running station; hence the hint.
        if (m_station.exitCode() == 0 && m_stationClock.isValid() && m_stationClock.elapsed() < 10000 &&
            !m_stopRequested) {
            say(QStringLiteral("site"), QStringLiteral("(a station of this user that runs already takes over a "
                                                       "second start: end it first)"));
        }
    } else {
        // A station that dies of the SIGTERM or SIGKILL from stopStation() counts as crashed for
        // QProcess, so m_stopRequested is what separates a wanted end from a real crash.
        say(QStringLiteral("site"), m_stopRequested
                                        ? QStringLiteral("the station ended on request")
                                        : QStringLiteral("the station ended abnormally: ") + m_station.errorString());
    }
    Q_EMIT stationFinished();
}

// ---------------------------------------------------------------------------
// Steps

bool Site::sendPlate(int cameraId, const QString& plate, const QString& colour) {
    PlateCameraSim* c = camera(cameraId);
    if (c == nullptr || plate.trimmed().isEmpty()) {
        return false;
    }
    c->sendPlate(plate.trimmed(), colour);
    return true;
}

// Needs a started site, as m_scale is used unchecked.
void Site::setWeight(const QString& scalePort, double kilograms, bool stable) {
    m_scale->setReading(scalePort, kilograms, stable);
}

bool Site::setCurtain(const QString& input, bool broken) {
    return m_plc && m_plc->setInput(input, broken);
}

// Titles can repeat, so it compares how often each occurs and not just whether it was seen. With A
// seen and A, B, A completed, the first A is new (1 < 2), B is new (0 < 1) and the last A is not
// (2 < 2), which gives A and B.
QStringList Site::newPrintJobs() {
    if (!m_printer) {
        return {};
    }
    const QStringList done = m_printer->completedJobs();
    QStringList fresh;
    for (const QString& job : done) {
        if (m_jobsSeen.count(job) < done.count(job)) {
            m_jobsSeen << job;
            fresh << job;
        }
    }
    return fresh;
}

// Has to be kept in step with command() by hand; "quit" has no branch there, so a caller that
// offers it must catch it before.
QString Site::commandHelp() {
    return QStringLiteral(
        "commands:\n"
        "  cam <1|11|2|12> plate <plate> [colour]   a plate camera reads a plate (1, 11: lane A; 2, 12: lane B)\n"
        "  cam <1|11|2|12> gate <0|1>               what the camera's barrier relay answers\n"
        "  cam <1|11|2|12> answer <0|1>             0: the camera answers no request (it hangs)\n"
        "  cam <1|11|2|12> accept <0|1>             0: its connections closed, no new one taken in\n"
        "  scale <COM1|COM2> <kg> [stable|unstable] the weight on a scale (COM1: lane A, COM2: lane B)\n"
        "  scale error <code> <text> | scale ok     the scale service fails / answers again\n"
        "  plc on|off <X..> | plc pulse <X..> <ms>  break or clear a light curtain (X0, X1: lane A; X2, X3: lane B)\n"
        "  plc state                                the curtain inputs\n"
        "  bills                                    the back-end's bills and their state\n"
        "  help | quit");
}

// Splits the line at spaces and picks a branch by the first word, the only one whose case is
// ignored. A known verb with a wrong word count or an unknown action falls through to the "not a
// command" reply at the end. Needs a started site, since the scale and back-end branches use their
// peers unchecked.
QString Site::command(const QString& line) {
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty()) {
        return {};
    }
    const QString verb = w[0].toLower();
    if (verb == QLatin1String("cam") && w.size() >= 3) {
        bool ok = false;
        const int id = w[1].toInt(&ok);
        PlateCameraSim* c = ok ? camera(id) : nullptr;
        if (c == nullptr) {
            return QStringLiteral("no plate camera ") + w[1] + QStringLiteral(" (1, 11, 2, 12)");
        }
        if (w[2] == QLatin1String("plate") && (w.size() == 4 || w.size() == 5)) {
            // Without a fifth word the colour is the same default as in sendPlate()'s declaration.
            sendPlate(id, w[3], w.value(4, QStringLiteral("蓝色")));
            return QStringLiteral("camera %1 read %2").arg(id).arg(w[3]);
        }
        if (w[2] == QLatin1String("gate") && w.size() == 4) {
            // Text that is not a number becomes 0, and the reply shows the value actually set.
            c->setGateResult(w[3].toInt());
            return QStringLiteral("camera %1's barrier answers %2").arg(id).arg(w[3].toInt());
        }
        if (w[2] == QLatin1String("answer") && w.size() == 4) {
            // Anything other than "0" switches it on; "accept" below follows the same rule.
            c->setAnswering(w[3] != QLatin1String("0"));
            return QStringLiteral("camera %1 %2")
                .arg(id)
                .arg(w[3] != QLatin1String("0") ? "answers" : "answers nothing");
        }
        if (w[2] == QLatin1String("accept") && w.size() == 4) {
            c->setAccepting(w[3] != QLatin1String("0"));
            return QStringLiteral("camera %1 %2")
                .arg(id)
                .arg(w[3] != QLatin1String("0") ? "takes connections" : "takes no connection");
        }
    } else if (verb == QLatin1String("scale") && w.size() >= 2) {
        QString reply;
        // The rest of the line is rejoined with single spaces and left to the peer to interpret;
        // its reply text also covers errors, so the result is not looked at.
        m_scale->command(w.mid(1).join(QLatin1Char(' ')), &reply);
        return reply;
    } else if (verb == QLatin1String("plc") && w.size() >= 2) {
        if (!m_plc) {
            // Without a PLC the reply is the reason why there are no curtains.
            return m_curtainNote;
        }
        QString reply;
        m_plc->command(w.mid(1).join(QLatin1Char(' ')), &reply);
        return reply;
    } else if (verb == QLatin1String("bills") && w.size() == 1) {
        QStringList out;
        for (const auto& e : m_backend->entries()) {
            // The values go in with one arg() call, so a percent sign inside one of them is not
            // taken for a placeholder.
            out << QStringLiteral("%1  %2  bill %3  carFlag %4")
                       .arg(QString::fromStdString(e.value("carNo", "")),
                            QString::fromStdString(e.value("tableCode", "")),
                            QString::fromStdString(e.value("billNo", "")),
                            QString::fromStdString(e.value("carFlag", "")));
        }
        return out.join(QLatin1Char('\n'));
    } else if (verb == QLatin1String("help")) {
        return commandHelp();
    }
    return QStringLiteral("not a command: ") + line + QStringLiteral(" (help lists them)");
}

// Needs a successful start(): apart from the PLC, which may be missing, the peers are used without
// a check. The ports shown are those the peers report, so they are right for ephemeral ones too.
QString Site::note() const {
    QStringList n;
    n << QStringLiteral("simulated site:");
    n << QStringLiteral("  back-end       %1 (scenario %2)").arg(m_backend->url(), m_options.scenarioFile);
    n << QStringLiteral("  scale service  http://%1:%2/getdata, lane A %3, lane B %4")
             .arg(m_scale->address())
             .arg(m_scale->port())
             .arg(m_setup.scalePorts[0], m_setup.scalePorts[1]);
    QStringList cams;
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        cams << QStringLiteral("%1 %2").arg(CameraIds[i]).arg(m_cameras[i]->cameraAddress());
    }
    n << QStringLiteral("  plate cameras  ") + cams.join(QStringLiteral(", "));
    QStringList mons;
    for (size_t i = 0; i < m_monitors.size(); ++i) {
        mons << QStringLiteral("%1:%2").arg(address(static_cast<int>(i) + 1)).arg(m_monitors[i]->port());
    }
    n << QStringLiteral("  monitor cams   ") + mons.join(QStringLiteral(", "));
    n << (m_plc ? QStringLiteral("  light curtains PLC %1:%2, lane A X0/X1, lane B X2/X3")
                      .arg(m_plc->address())
                      .arg(m_plc->port())
                : QStringLiteral("  ") + m_curtainNote);
    n << QStringLiteral("  printing       ") + m_printNote;
    n << QStringLiteral("  station folder ") + m_folder;

    QString purchase, sale;
    // Takes the first non-empty plate of each kind as an example for the instructions; a scenario
    // that lacks one gets a general wording instead.
    for (const auto& e : m_backend->entries()) {
        const QString code = QString::fromStdString(e.value("tableCode", ""));
        const QString plate = QString::fromStdString(e.value("carNo", ""));
        if (purchase.isEmpty() && code == QLatin1String("pur_arrival_entry")) {
            purchase = plate;
        }
        if (sale.isEmpty() && code == QLatin1String("sal_order_entry")) {
            sale = plate;
        }
    }
    n << QString();
    n << QStringLiteral("drive a truck on lane A (%1 brings a purchase; on lane B: cam 2, COM2, X2/X3, e.g. %2):")
             .arg(purchase.isEmpty() ? QStringLiteral("a scenario plate") : purchase,
                  sale.isEmpty() ? QStringLiteral("a sales plate") : sale);
    n << QStringLiteral("  cam 1 plate %1      the entry camera reads the plate: the barrier opens")
             .arg(purchase.isEmpty() ? QStringLiteral("<plate>") : purchase);
    // The curtain steps are shown only when there is a PLC to carry them out.
    if (m_plc) {
        n << QStringLiteral("  plc pulse X0 1500         the truck passes the entry curtain");
    }
    n << QStringLiteral(
             "  scale COM1 25000          it stands on the scale, stable: at its automatic weighing (every %1 s)")
             .arg(m_setup.laneIntervalMs / 1000.0);
    n << QStringLiteral(
        "                            the station weighs it, opens the exit barrier (cam 11) and prints");
    n << QStringLiteral("                            the ticket");
    if (m_plc) {
        n << QStringLiteral("  scale COM1 0              it drives off the scale ...");
        n << QStringLiteral("  plc pulse X1 1500         ... through the exit curtain: the lane is free");
    } else {
        n << QStringLiteral("  scale COM1 0              it drives off the scale: the lane is free");
    }
    n << QStringLiteral("  (the same plate again later: the second weighing; \"help\" lists every command)");
    return n.join(QLatin1Char('\n'));
}

} // namespace Sim
