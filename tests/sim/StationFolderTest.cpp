// The program folder the site writes is read by the station's own settings
// and monitor-camera code as the site meant it.

#include "sim/lib/StationFolder.h"
#include "backend/UnitOrvane.h"
#include "devices/HDFileOperate.h"
#include "foundation/UMyUtils.h"
#include "station/core/StationSettings.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Describes a whole site, which the test writes to the program folder and then loads back with the
// station's own code, comparing the results with these values. The settings loader fills both the
// StationSettings record and static members of UnitOrvane; the monitor cameras have a loader of
// their own. Writing must come before either load. A second round uses the same folder with the
// PLC host left empty.
Sim::StationSetup siteSetup() {
    Sim::StationSetup s;
    s.machineCode = QStringLiteral("SIM-1");
    s.platformUrl = QStringLiteral("http://127.0.0.1:26123/");
    s.loginUser = QStringLiteral("Admin");
    s.loginPwd = QStringLiteral("e10adc3949ba59abbe56e057f20f883e");
    s.scaleHost = QStringLiteral("127.9.8.1");
    s.laneIntervalMs = 3000;
    s.plateCameras = {QStringLiteral("127.9.8.1:4001"), QStringLiteral("127.9.8.1:4002"),
                      QStringLiteral("127.9.8.1:4003"), QStringLiteral("127.9.8.1:4004")};
    for (int i = 0; i < 4; ++i) {
        s.monitorCameras[static_cast<size_t>(i)] = {QStringLiteral("127.9.8.%1").arg(i + 1), 5001 + i};
    }
    s.plcHost = QStringLiteral("127.9.8.1");
    return s;
}

TEST(StationFolder, TheStationReadsTheSettingsAndCamerasTheSiteWrote) {
    const QString folder = TestSupport::programDir();
    QString error;
    ASSERT_TRUE(Sim::writeStationSettings(folder, siteSetup(), &error)) << error.toStdString();
    // The setup carries a login password, so other users of the machine must have no read
    // permission on the file.
    EXPECT_EQ(QFile::permissions(folder + QStringLiteral("/bin/FormLayout.ini")) & QFile::ReadOther, 0);

    Station::StationSettings st;
    Station::ApplyDefaults(st);
    ASSERT_TRUE(Station::LoadSaveSettings(st, 0, &UMyUtils::FormIniValue));
    EXPECT_EQ(st.machineCode, QStringLiteral("SIM-1"));
    EXPECT_EQ(UnitOrvane::PlatformUrl, QStringLiteral("http://127.0.0.1:26123/"));
    EXPECT_EQ(UnitOrvane::LoginPwd, QStringLiteral("e10adc3949ba59abbe56e057f20f883e"));
    EXPECT_EQ(st.weightIP, QStringLiteral("127.9.8.1")); // a host: the station adds port 44444
    EXPECT_TRUE(st.a.enabled && st.b.enabled);
    // Joining the captions in lane order checks both at once: swapped lanes would give COM2COM1.
    EXPECT_EQ(st.a.caption + st.b.caption, QStringLiteral("COM1COM2"));
    EXPECT_EQ(st.a.interval, QStringLiteral("3000"));
    // The plate cameras are handed out in list order: the first becomes the left one of lane a,
    // the fourth the right one of lane b.
    EXPECT_EQ(st.a.leftIP, QStringLiteral("127.9.8.1:4001"));
    EXPECT_EQ(st.b.rightIP, QStringLiteral("127.9.8.1:4004"));
    // Only the address of the fourth monitor camera appears here; its port is not part of this
    // setting.
    EXPECT_EQ(st.b.midIP2, QStringLiteral("127.9.8.4"));
    EXPECT_EQ(st.a.leftScreen + st.a.rightScreen + st.b.leftScreen + st.b.rightScreen, QStringLiteral("1234"));
    EXPECT_EQ(st.a.midScreen + st.a.midScreen2 + st.b.midScreen + st.b.midScreen2, QStringLiteral("1234"));
    EXPECT_EQ(st.a.leftEnabled, QStringLiteral("1"));
    EXPECT_EQ(st.rasterIP, QStringLiteral("127.9.8.1"));
    EXPECT_TRUE(st.a.rasterEnabled && st.b.rasterEnabled);
    // The four curtains take the PLC inputs in the order a left, a right, b left, b right.
    EXPECT_EQ(st.a.leftCurtainCaption + st.a.rightCurtainCaption + st.b.leftCurtainCaption + st.b.rightCurtainCaption,
              QStringLiteral("X0X1X2X3"));

    HDFileOperate::THDCamerasData cameras;
    cameras.LoadHDCameraIni();
    EXPECT_EQ(cameras.UserName, QStringLiteral("admin"));
    EXPECT_EQ(cameras.Password, QStringLiteral("807294"));
    // The loader returns the password in plain text, yet the raw file must not contain it: it is
    // stored in another form that the loader undoes.
    EXPECT_FALSE(TestSupport::readFile(HDFileOperate::THDCamerasData::FilePath()).contains("807294"));
    EXPECT_EQ(cameras.Cameras[2].IP, QStringLiteral("127.9.8.3"));
    EXPECT_EQ(cameras.Cameras[2].TheadPort, 5003);

    // Without a PLC the station runs without light curtains.
    Sim::StationSetup noPlc = siteSetup();
    noPlc.plcHost.clear();
    ASSERT_TRUE(Sim::writeStationSettings(folder, noPlc, &error));
    // st still holds true for both lanes from the first load, so false below shows that this load
    // overwrites them.
    ASSERT_TRUE(Station::LoadSaveSettings(st, 0, &UMyUtils::FormIniValue));
    EXPECT_FALSE(st.a.rasterEnabled || st.b.rasterEnabled);
}

} // namespace
