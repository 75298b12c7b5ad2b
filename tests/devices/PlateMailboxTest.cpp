// The plate status file bin/CarnoCamera.ini.

#include "PlateCameraFixture.h"

#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

using namespace UnitCarnoCamera;
using namespace PlateCameraTesting;

namespace {

class PlateMailboxTest : public PlateCameraFixture {
protected:
    // The base fixture is set up first; only then is the clock fixed for the test.
    void SetUp() override {
        PlateCameraFixture::SetUp();
        // With the time standing still, the stamp that a write leaves can be compared as a whole
        // string, 2022-09-14 08:30:05.
        Clock::setForTests([] { return QDateTime(QDate(2022, 9, 14), QTime(8, 30, 5)); });
    }
    void TearDown() override {
        // The empty function withdraws the fixed time, so it does not carry over into tests that
        // run later.
        Clock::setForTests({});
        PlateCameraFixture::TearDown();
    }
    static QString file() { return AppPaths::inProgramDir(QStringLiteral("bin/CarnoCamera.ini")); }

    // Opens the camera and gives it a last plate event.
    void admit(TCarnoCamera* camera, const QString& plate) {
        // A failed assertion here returns from this helper only; the calling test is marked as
        // failed but goes on. The address ends in the camera's id, so an id of 12 gives 10.0.0.12.
        ASSERT_TRUE(camera->OpenCamera(QStringLiteral("10.0.0.%1").arg(camera->id), nullptr));
        camera->eventPlate = Gbk::encode(plate);
        // The blanks around the colour are deliberate: the write test expects the file to hold it
        // without them.
        camera->eventColour = Gbk::encode(QStringLiteral(" 黄色 "));
    }
};

TEST_F(PlateMailboxTest, FreshStationReadsNothing) {
    EXPECT_FALSE(CarnoCamera1->ReadPlateMailbox(1));
    EXPECT_FALSE(CarnoCamera1->ReadPlateMailbox(2));
    EXPECT_FALSE(CarnoCamera1->ReadPlateMailbox(3));
}

// Camera 12 writes lane 2 and other camera objects read it, so the plate can reach them only
// through the file.
TEST_F(PlateMailboxTest, WriteReadResetAcrossTheTwoLanes) {
    admit(CarnoCamera12, QStringLiteral("  闽A12345 "));
    ASSERT_TRUE(CarnoCamera12->WritePlateMailbox(2));
    IniFile ini(file());
    EXPECT_EQ(ini.readString(QStringLiteral("CAMERA2"), QStringLiteral("MsgHint")), QStringLiteral("12"));
    EXPECT_EQ(ini.readString(QStringLiteral("CAMERA2"), QStringLiteral("CarNumber")), QStringLiteral("闽A12345"));
    EXPECT_EQ(ini.readString(QStringLiteral("CAMERA2"), QStringLiteral("CarColor")), QStringLiteral("黄色"));
    // Status 0 marks a plate that waits to be read; the hand-edited cases below show that 1 hides
    // it.
    EXPECT_EQ(ini.readString(QStringLiteral("CAMERA2"), QStringLiteral("CarStatus")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("CAMERA2"), QStringLiteral("UpdateTime")),
              QStringLiteral("2022-09-14 08:30:05"));
    EXPECT_TRUE(TestSupport::readFile(file()).contains(Gbk::encode(QStringLiteral("闽A12345")))); // GBK on disk

    ASSERT_TRUE(CarnoCamera1->ReadPlateMailbox(2));
    // The number comes from MsgHint in the file, so camera 1 ends up with the 12 of the writing
    // camera and not with a number of its own.
    EXPECT_EQ(CarnoCamera1->msgHint, 12);
    EXPECT_EQ(CarnoCamera1->triggerPlate, Gbk::encode(QStringLiteral("闽A12345")));
    // Lane 1 has its own section, [CAMERA], beside [CAMERA2], so the write for lane 2 leaves it
    // with nothing to read.
    EXPECT_FALSE(CarnoCamera1->ReadPlateMailbox(1));
    EXPECT_FALSE(CarnoCamera1->ReadPlateMailbox(0)); // lane 0 counts as lane 1

    // The clock moves on so that the stamp of the reset can be told from the 08:30:05 of the
    // write.
    Clock::setForTests([] { return QDateTime(QDate(2022, 9, 14), QTime(9, 0, 0)); });
    ASSERT_TRUE(CarnoCamera12->ResetPlateMailbox(2));
    // A new IniFile is opened after the reset, so the check does not depend on what the earlier
    // object may have kept in memory.
    IniFile after(file());
    EXPECT_EQ(after.readString(QStringLiteral("CAMERA2"), QStringLiteral("UpdateTime")),
              QStringLiteral("2022-09-14 09:00:00"));
    // The reset renews the time but keeps the plate, which can be read after it.
    ASSERT_TRUE(CarnoCamera2->ReadPlateMailbox(2));
    EXPECT_EQ(CarnoCamera2->triggerPlate, Gbk::encode(QStringLiteral("闽A12345")));
}

TEST_F(PlateMailboxTest, HandEditedFilesAreReadSafely) {
    struct Case {
        QByteArray section;
        bool expected;
    };
    // A plate is reported only in the last row, where MsgHint is a number above 0 and CarStatus is
    // a readable 0.
    const Case cases[] = {
        {"MsgHint=1\r\nCarNumber=A\r\nCarStatus=1\r\n", false}, // status 1: nothing waits
        {"MsgHint=1\r\nCarNumber=A\r\n", false},                // a missing status reads as 1
        {"MsgHint=x\r\nCarNumber=A\r\nCarStatus=0\r\n", false},
        {"MsgHint=0\r\nCarNumber=A\r\nCarStatus=0\r\n", false},
        {"MsgHint=11\r\nCarNumber=A\r\nCarStatus=zz\r\n", false},
        {"MsgHint=11\r\nCarNumber=A\r\nCarStatus=0\r\n", true},
    };
    for (const Case& c : cases) {
        // The whole file is replaced for each row, so no key is left over from the row before.
        ASSERT_TRUE(TestSupport::writeFile(file(), "[CAMERA]\r\n" + c.section));
        EXPECT_EQ(CarnoCamera1->ReadPlateMailbox(1), c.expected) << c.section.constData();
    }
    // A plate longer than the trigger field is cut at a character boundary.
    ASSERT_TRUE(TestSupport::writeFile(
        file(), "[CAMERA]\r\nMsgHint=1\r\nCarStatus=0\r\nCarNumber=" + Gbk::encode(QString(12, QChar(0x95FD))) +
                    "\r\nCarColor=" + QByteArray(50, 'c') + "\r\n"));
    ASSERT_TRUE(CarnoCamera1->ReadPlateMailbox(1));
    // Each of these characters takes two bytes in GBK: of 12 characters or 24 bytes, 8 characters
    // or 16 bytes are kept.
    EXPECT_EQ(CarnoCamera1->triggerPlate, Gbk::encode(QString(8, QChar(0x95FD))));
    EXPECT_EQ(CarnoCamera1->triggerColour, QByteArray(32, 'c'));
}

TEST_F(PlateMailboxTest, AClosedCameraWritesNothing) {
    admit(CarnoCamera1, QStringLiteral("闽A1"));
    ASSERT_TRUE(CarnoCamera1->WritePlateMailbox(1));
    const QByteArray before = TestSupport::readFile(file());
    CarnoCamera1->CloseCamera();
    // The plate is changed after closing, so a write that slipped through would alter the bytes
    // compared below.
    CarnoCamera1->eventPlate = "OTHER";
    EXPECT_FALSE(CarnoCamera1->WritePlateMailbox(1));
    EXPECT_FALSE(CarnoCamera1->ResetPlateMailbox(1));
    EXPECT_EQ(TestSupport::readFile(file()), before);
}

} // namespace
