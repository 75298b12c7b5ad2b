#pragma once
// A program folder for a station run against the simulated site: a copy of
// the built program (it finds its folder from /proc/self/exe, so a link would
// not do), the ticket templates in Excel/, bin/FormLayout.ini with the
// station's settings and HDCamera.ini with its monitor cameras.

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace Sim {

struct StationSetup {
    struct MonitorCamera {
        QString address; // one address per camera: the station logs in once per address
        int loginPort = 8091;
    };

    QString machineCode;
    QString platformUrl; // "http://127.0.0.1:26000/"
    QString loginUser;
    QString loginPwd; // as the station sends it: the lower-case hexadecimal MD5 of the password
    QString loginTissueId;
    QString loginTissueName;
    QString printCompany = QStringLiteral("模拟水泥厂");

    QString scaleHost; // the station asks http://<scaleHost>:44444/getdata
    std::array<QString, 2> scalePorts{QStringLiteral("COM1"), QStringLiteral("COM2")}; // lane A, lane B
    int laneIntervalMs = 10000; // automatic weighing of a truck on the scale

    // "host:port" of the plate cameras 1, 11 (lane A left, right), 2, 12 (lane B left, right).
    std::array<QString, 4> plateCameras;
    // Monitor channels 1, 2 (lane A) and 3, 4 (lane B).
    std::array<MonitorCamera, 4> monitorCameras;
    QString monitorUser = QStringLiteral("admin");
    QString monitorPassword = QStringLiteral("807294");

    // The PLC of the light curtains (it answers on port 502); empty: no curtains.
    QString plcHost;
    // Inputs of curtains 1, 2 (lane A left, right) and 3, 4 (lane B left, right).
    std::array<QString, 4> curtainInputs{QStringLiteral("X0"), QStringLiteral("X1"), QStringLiteral("X2"),
                                         QStringLiteral("X3")};
};

// The station's settings for the setup: key and value, in the order of the
// settings file.
std::vector<std::pair<QString, QString>> stationSettings(const StationSetup& setup);

// Writes bin/FormLayout.ini (owner-only, the settings above) and HDCamera.ini
// (the monitor cameras, password protected) into the folder, creating it.
bool writeStationSettings(const QString& folder, const StationSetup& setup, QString* error);

// Copies the program into the folder (replacing an older copy) and the
// templates that the folder's Excel/ lacks.
bool installStation(const QString& folder, const QString& program, const QString& templatesDir, QString* error);

} // namespace Sim
