#pragma once
// The station's ports over the device and back-end layers: the weighing
// back-end's calls, the six plate-camera objects, the light-curtain PLC and
// the scale-reading service. The main screen makes one of each; tests point
// them at peers on loopback.

#include "station/core/StationPorts.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TPLC_XinJe;
class TcpClient;

namespace Station {

// The weighing back-end (UnitKestrom, UnitOrvane). The further back-ends'
// clients are not part of the station yet: their servers are kept and logged
// (without the password) until those clients take them.
class KestromBackend final : public LaneBackendPort, public StationBackendPort {
public:
    // Runs before every call (the screen shows what it holds while the call waits).
    void setBeforeCall(std::function<void()> fn) { m_beforeCall = std::move(fn); }
    // The further back-ends' clients, which take the servers handed over at each back-end load.
    using FurtherServerSink = std::function<void(FurtherBackend, const FurtherServer&)>;
    void setFurtherServerSink(FurtherServerSink sink) { m_furtherSink = std::move(sink); }

    bool isWeigh(TVCarWeightInfo& rec, int type) override;
    bool purOnceWeigh(TVCarWeightInfo& rec) override;
    bool purTwiceWeigh(TVCarWeightInfo& rec) override;
    bool salFirstWeigh(TVCarWeightInfo& rec) override;
    bool salTwiceWeigh(TVCarWeightInfo& rec) override;
    bool baseCarLog(TVCarWeightInfo& rec) override;
    bool saveStkInPurchase(TVCarWeightInfo& rec) override;
    bool saveStkOutSale(TVCarWeightInfo& rec) override;
    QString printTime() override;
    QString uploadImage64(const QString& base64) override;

    bool loadDevice(CallOutcome& outcome) override;
    bool loadConfig(CallOutcome& outcome) override;
    bool firstWarehouse(TBaseStock& rec, CallOutcome& outcome) override;
    void setFurtherServer(FurtherBackend backend, const FurtherServer& server) override;

    struct HandedServer {
        FurtherBackend backend;
        FurtherServer server;
    };
    // Every server handed over, in order.
    const std::vector<HandedServer>& furtherServers() const { return m_further; }

private:
    void beforeCall() const;

    std::function<void()> m_beforeCall;
    std::vector<HandedServer> m_further;
    FurtherServerSink m_furtherSink;
};

// The plate cameras 1, 11, 2 and 12 (UnitCarnoCamera's objects). On line is
// whether its link is up and it answers, told without asking it; screen
// texts, the status query, barrier commands and captures go out without
// waiting (postStatus, postOpenGate, postCapture), their answers settled on
// the screen's thread. status, openGate and triggerCapture wait for the
// camera (each at most one reply time-out, and not while it is off line or
// not answering); the station does not call them. The plate mailbox is a
// file of the program (bin/CarnoCamera.ini), not the camera. A weighing's
// monitor-camera pictures do not wait either: they are taken on the monitor
// cameras' own worker (MonitorSnapshots).
class CarnoCameras final : public PlateCameraPort, public PlateEventPort {
public:
    bool isOpen(int camera) const override;
    bool isOnline(int camera) const override;
    CameraStatus status(int camera) const override;
    void postStatus(int camera, std::function<void(CameraStatus status)> done) override;
    bool openGate(int camera) override;
    // Over TCarnoCamera::OpenCameraGateAsync.
    bool postOpenGate(int camera, std::function<void(bool opened)> done) override;
    bool showLedText(int camera, const QString& text) override;
    bool sendLedFrame(int camera, const QString& text, int command, int param) override;
    bool writePlateMailbox(int camera, int lane) override;
    bool resetPlateMailbox(int camera, int lane) override;

    std::optional<PlateEventData> lastEvent(int camera) const override;
    std::optional<QString> triggerCapture(int camera) override;
    // Over TCarnoCamera::TriggerCaptureAsync.
    void postCapture(int camera, std::function<void(std::optional<QString> plate)> done) override;
    QString savePictureToLog(int camera, const QByteArray& data, bool isPlate, const QString& plate) override;
    QString savePictureToImage(int camera, const QByteArray& data, const QString& plate) override;
    QString savePictureToError(int camera, const QByteArray& data, bool isPlate, const QString& text) override;
    int readPlateMailbox(int camera, int lane) override;
};

// The PLC object over the TCP client it borrows, unit id 0. The object is
// asked for each time: the main screen frees it when it is destroyed.
class PlcCurtains final : public CurtainPort {
public:
    PlcCurtains(std::function<TPLC_XinJe*()> plc, TcpClient& client) : m_plc(std::move(plc)), m_client(client) {}
    // Runs after each read's result was handed on (the screen shows the new states).
    void setAfterRead(std::function<void()> fn) { m_afterRead = std::move(fn); }

    bool connected() const override;
    bool connect(const QString& host) override;
    // On the PLC object's own thread and connection (TPLC_XinJe::ReadPlcAreaAsync).
    // A PLC that could not be connected is connected by the read itself; its
    // outage and its return are logged once each.
    bool readInputs(std::function<void(bool)> done) override;
    QString input(const QString& name) const override;
    std::optional<qint64> answeredTrySent() const override;

private:
    std::function<TPLC_XinJe*()> m_plc;
    TcpClient& m_client;
    std::function<void()> m_afterRead;
    // Set once a read found the PLC unreachable; cleared when a read connects it.
    std::shared_ptr<bool> m_outageLogged = std::make_shared<bool>(false);
};

// The scale-reading service on its port (44444) and its program velkComm in
// the program's folder.
class CommScale final : public ScaleServicePort {
public:
    static constexpr int ServicePort = 44444;

    explicit CommScale(int port = ServicePort) : m_port(port) {}

    // "http://" + host + ":44444/getdata"
    QString url(const QString& host) const;
    QString read(const QString& host) override;
    bool programExists() override;
    bool programRunning() override;
    bool startProgram() override;

private:
    int m_port;
};

} // namespace Station
