#pragma once
// The PLC that the light curtains are wired to, read over Modbus TCP with
// function 01 (read coils); nothing is ever written to it. The object borrows
// a TCP client of its owner, opens a fresh connection for every transaction
// and turns the reply into a text of "0"/"1" characters, first coil first,
// from which single inputs are read by their PLC names ("X0" … "X7",
// "X10" … "X13"). Every wait is bounded. The object belongs to the thread
// that made it; the blocking routines hold up their caller for the connect,
// the tries and their pauses, so the screen reads the PLC with
// ReadPlcAreaAsync, which does the same on a thread of its own.

#include "platform/net/TcpClient.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

class TPLC_XinJe final {
public:
    static constexpr int Port = 502;
    // A dead PLC must not hold the screen: connecting gives up after 1 s.
    static constexpr int ConnectTimeoutMs = 1000;
    // The wait for a reply, and the pause after a failed write or read.
    static constexpr int ReadTimeoutMs = 600;
    static constexpr int RetryPauseMs = 600;
    static constexpr int Tries = 3;

    static constexpr int AreaX = 0x5000; // inputs
    static constexpr int AreaY = 0x6000; // outputs

    TPLC_XinJe();
    ~TPLC_XinJe();
    TPLC_XinJe(const TPLC_XinJe&) = delete;
    TPLC_XinJe& operator=(const TPLC_XinJe&) = delete;

    // Test connection: "在线" and the connected flag on success (the TCP
    // connection is closed again at once), "脱机" and the error text on failure.
    // A failure leaves the address for ReadPlcAreaAsync to connect to.
    bool ConnectPlc(TcpClient* client, const QString& host, int unitId);
    // Forgets the connection: client, host, unit id, the connected flag and
    // the address a failed ConnectPlc left.
    void DisconnectPlc();
    // A fresh TCP connection for the next transaction; needs the connected flag.
    bool ReconnectPlc();
    // One request/reply exchange on a fresh connection, up to three tries.
    bool PlcTransact(const QByteArray& request, int requestLength, int replyLength, QByteArray& reply);
    // One read-coils transaction; fills bits(), which stays empty on failure.
    bool ReadCoils(int start, int count);
    // ReadCoils from the start of area "X" or "Y" (any case); other areas read from 0.
    bool ReadPlcArea(const QString& area, int count);
    // ReadPlcArea on a connection and a thread of its own, with the same
    // tries, time-outs and pauses; the caller is not held up. `done` runs
    // later on this object's thread with the result, which bits() then holds
    // (a read that a new ConnectPlc or DisconnectPlc overtook reports False).
    // Not connected after a failed ConnectPlc, the read connects to its address
    // first (within ConnectTimeoutMs, on that thread); once the connection is
    // made the object is connected as after ConnectPlc ("在线"), whatever the
    // tries then read, and a failed connection leaves "脱机" and the error.
    // False when a read is still running: nothing is started, `done` is not
    // called. Destroying the object cuts a running read short and drops its result.
    bool ReadPlcAreaAsync(const QString& area, int count, std::function<void(bool ok)> done);
    bool reading() const { return m_reading; }
    // When the try that answered the last background read was sent (the
    // steady clock): the inputs it brought are of that moment or later, however
    // long the tries before it took. Nothing after a read that failed.
    using TryTime = qint64; // Clock::steadyMs()
    const std::optional<TryTime>& answeredTrySent() const { return m_answeredTrySent; }
    // The state of one input ("X0" … "X13", any case) in the last read; "0"
    // when nothing was read, the name is unknown or the read was short.
    void GetPlcInput(const QString& name, QString& value) const;
    QString GetPlcInput(const QString& name) const;

    static int AreaAddress(const QString& area);
    // 1-based position of an input name in bits(), 0 for an unknown name.
    static int InputPosition(const QString& name);

    // The PLC listens on 502; the simulated site and tests serve other ports.
    void setPort(int port) { m_port = port; }

    const QString& status() const { return m_status; }
    bool connected() const { return m_connected; }
    const QString& host() const { return m_host; }
    // The address the next background read connects to while not connected; empty when none.
    const QString& pendingHost() const { return m_pendingHost; }
    int port() const { return m_port; }
    int unitId() const { return m_unitId; }
    const QString& bits() const { return m_bits; }

private:
    // Waits the pause between tries of a background read; False when the
    // object is going away.
    bool pauseUnlessCancelled();
    // The background read reached the address a failed ConnectPlc left: connected as after ConnectPlc.
    void takePendingConnection();

    QByteArray m_header;
    TcpClient* m_client = nullptr; // borrowed from the owner, never freed here
    unsigned char m_unitIdByte = 0;
    QString m_status;
    int m_unitId = 0;
    bool m_connected = false;
    QString m_host;
    int m_port = Port;
    QString m_bits;
    // What a failed ConnectPlc was asked for, for the background read to connect to.
    TcpClient* m_pendingClient = nullptr;
    QString m_pendingHost;
    int m_pendingUnitId = 0;

    // The background read: its result comes back through the receiver, a
    // queued call with copied values; a ConnectPlc or DisconnectPlc since
    // the start (the generation) makes it stale.
    std::unique_ptr<QObject> m_receiver;
    std::thread m_worker;
    bool m_reading = false;
    std::optional<TryTime> m_answeredTrySent;
    quint64 m_generation = 0;
    std::atomic<bool> m_cancel{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
};
