#pragma once
// A monitor-camera layer for unit tests: logins and plays succeed unless told
// otherwise, every call is recorded, and the test fires status events and
// stream data itself (on its own thread, in place of the layer's thread).
// Captured pictures are small JPEG files.

#include "platform/monitorcam/MonitorCameraSdk.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class FakeMonitorCameraSdk final : public MonitorCam::MonitorCameraSdk {
public:
    struct Login {
        QString address;
        int port = 0;
        QString user;
        QString password;
    };
    struct Play {
        int loginId = 0;
        MonitorCam::ClientInfo info;
        MonitorCam::RealDataCallback callback;
        MonitorCam::FrameSurface* surface = nullptr;
        QList<int> openedKinds;
        int inputs = 0;
        bool playerStopped = false;
        bool stopped = false;
    };

    void init() override { ++inits; }
    void fini() override { ++finis; }
    void setDiagnostics(std::function<void(const QString&)> sink) override { diagnostics = std::move(sink); }
    int setStatusCallback(MonitorCam::StatusCallback callback) override;
    int setRealDataCallback(MonitorCam::RealDataCallback callback) override;
    int login(const QString& address, int loginPort, const QString& user, const QString& password) override;
    int realPlay(int loginId, const QString& address, const QString& user, const QString& password,
                 MonitorCam::RealDataCallback callback, const MonitorCam::ClientInfo& info) override;
    void stopRealPlay(int playHandle) override;
    int logout(int loginId) override;
    void logoutAll() override { ++logoutAlls; }
    void openStream(int playHandle, const QByteArray& header, int kind, int bufferFrames) override;
    void inputData(int playHandle, const QByteArray& data, quint32 value1, quint32 value2) override;
    void playInto(int playHandle, MonitorCam::FrameSurface* surface) override;
    int stopPlayer(int playHandle) override;
    void releaseAllPlayers() override { ++releaseAlls; }
    int capturePicture(int playHandle, const QString& fileName) override;
    QString lastError() const override { return error; }

    // What the layer's thread would do.
    void fireStatus(int loginId, int event);
    void fireData(int playHandle, int dataType, const QByteArray& data);

    // A stream header block announcing the given headers.
    static QByteArray headerBlock(int videoCount, int audioCount, int size = MonitorCam::HeaderBlockSize);

    QSet<QString> refusedAddresses; // logins to these fail
    bool failCapture = false;
    int statusResult = 0;

    int inits = 0;
    int finis = 0;
    std::function<void(const QString&)> diagnostics;
    int logoutAlls = 0;
    int releaseAlls = 0;
    MonitorCam::StatusCallback status;
    std::map<int, Login> logins;
    std::map<int, Play> plays;
    QList<int> logouts;
    QStringList captures; // file names
    QString error;

private:
    int m_nextLogin = 100;
    int m_nextPlay = 500;
};
