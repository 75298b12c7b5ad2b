// Plate pictures under Log/, image/ and error/.

#include "PlateCameraFixture.h"

#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace UnitCarnoCamera;
using namespace PlateCameraTesting;

namespace {

// Fixes the parts of a picture name that normally change, which are the time, the random digits
// and the 32-character id, so that the tests can compare complete paths.
class PlatePictureTest : public PlateCameraFixture {
protected:
    void SetUp() override {
        PlateCameraFixture::SetUp();
        Clock::setForTests([] { return QDateTime(QDate(2022, 9, 14), QTime(10, 11, 12)); });
        // Each draw takes the next entry of digits, starting again after the last, and cuts it to
        // the n characters asked for. The function holds this, so it must be withdrawn before the
        // fixture goes away.
        SetPictureNameSourcesForTests([this](int n) { return digits.value(next++ % digits.size()).left(n); },
                                      [] { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); });
    }
    void TearDown() override {
        SetPictureNameSourcesForTests({}, {});
        Clock::setForTests({});
        PlateCameraFixture::TearDown();
    }
    // The save methods hand back paths relative to the program folder, so the folder is put in
    // front before reading.
    static QByteArray contents(const QString& relative) {
        return TestSupport::readFile(AppPaths::inProgramDir(relative));
    }

    // The random digits in the order they are drawn; a test may replace the list. It must not be
    // empty, because the position is taken modulo its size.
    QStringList digits = {QStringLiteral("57")};
    // Counts the draws of the whole test and is not set back when digits is replaced.
    int next = 0;
};

// The log tree is split by address, year, month and day, the image tree by month and day, the
// error tree by month only.
TEST_F(PlatePictureTest, NamesOfTheThreeTrees) {
    QString path;
    // The flag true puts "plate" in front of the digits here; in the error tree it becomes
    // "_plate" at the end of the name.
    TCarnoCamera::SavePictureToLog("close", QStringLiteral("10.0.0.5"), QStringLiteral("1663"), true,
                                   QStringLiteral("闽A12345"), path);
    EXPECT_EQ(path, QStringLiteral("Log/10.0.0.5/2022/09/14/20220914101112_闽A12345_plate57.jpg"));
    EXPECT_EQ(contents(path), QByteArray("close"));

    // The digits are 57 again, but without "plate" the name differs from the first one, so there
    // is no collision.
    TCarnoCamera::SavePictureToLog("full", QStringLiteral("10.0.0.5"), QStringLiteral("1663"), false,
                                   QStringLiteral("闽A12345"), path);
    EXPECT_EQ(path, QStringLiteral("Log/10.0.0.5/2022/09/14/20220914101112_闽A12345_57.jpg"));

    // The image name uses the 32-character id in place of the random digits, and a code that
    // depends on the camera: 0104 for camera 12, 0101 for camera 1 and, further down, 0103 for
    // camera 2.
    TCarnoCamera::SavePictureToImage(*CarnoCamera12, "full", QStringLiteral("闽A12345"), path);
    EXPECT_EQ(path,
              QStringLiteral("image/2022-09/14/20220914101112-0104-闽A12345-0123456789ABCDEF0123456789ABCDEF.jpg"));
    TCarnoCamera::SavePictureToImage(*CarnoCamera1, "full", QStringLiteral("闽A1"), path);
    EXPECT_TRUE(path.contains(QStringLiteral("-0101-闽A1-")));

    TCarnoCamera::SavePictureToError("err", QStringLiteral("10.0.0.5"), QStringLiteral("1663"), true,
                                     QStringLiteral("闽A99999"), path);
    EXPECT_EQ(path, QStringLiteral("error/2022-09/20220914101112_闽A99999_10.0.0.5_57_plate.jpg"));
    TCarnoCamera::SavePictureToError("err", QStringLiteral("10.0.0.5"), QStringLiteral("1663"), false,
                                     QStringLiteral("闽A99999"), path);
    EXPECT_EQ(path, QStringLiteral("error/2022-09/20220914101112_闽A99999_10.0.0.5_57.jpg"));
}

TEST_F(PlatePictureTest, CollisionsUseTheRandomDigitsThenTheStampAndACounter) {
    // The first two saves get 57 and 58. The third and fourth draw 57 again, which is taken, so
    // they fall back to the stamp 1663 with the counters 0 and 1. A save draws once and does not
    // try further digits.
    digits = {QStringLiteral("57"), QStringLiteral("58"), QStringLiteral("57"), QStringLiteral("57")};
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        QString path;
        TCarnoCamera::SavePictureToLog(QByteArray::number(i), QStringLiteral("10.0.0.5"), QStringLiteral("1663"), false,
                                       QStringLiteral("闽A1"), path);
        paths << path;
    }
    const QString dir = QStringLiteral("Log/10.0.0.5/2022/09/14/");
    EXPECT_EQ(paths[0], dir + QStringLiteral("20220914101112_闽A1_57.jpg"));
    EXPECT_EQ(paths[1], dir + QStringLiteral("20220914101112_闽A1_58.jpg"));
    EXPECT_EQ(paths[2], dir + QStringLiteral("20220914101112_闽A1_1663_0.jpg"));
    EXPECT_EQ(paths[3], dir + QStringLiteral("20220914101112_闽A1_1663_1.jpg"));
    // The first picture still has its own contents, so the later collisions did not write over it.
    EXPECT_EQ(contents(paths[0]), QByteArray("0"));

    // The first name and all ten numbered names taken: the tenth is overwritten.
    digits = {QStringLiteral("57")};
    // Every draw is now 57, so the eleven saves use the plain name once and then the counters 0 to
    // 9.
    for (int i = 0; i < 11; ++i) {
        QString path;
        TCarnoCamera::SavePictureToError("e", QStringLiteral("10.0.0.5"), QStringLiteral("7"), true,
                                         QStringLiteral("T"), path);
        paths << path;
    }
    QString last;
    // The twelfth save finds no free name and reuses the one with counter 9.
    TCarnoCamera::SavePictureToError("last", QStringLiteral("10.0.0.5"), QStringLiteral("7"), true, QStringLiteral("T"),
                                     last);
    // The list already holds the four log paths, so index 4 is the first error picture and index
    // 14 the eleventh.
    EXPECT_EQ(paths[4], QStringLiteral("error/2022-09/20220914101112_T_10.0.0.5_57_plate.jpg"));
    EXPECT_EQ(paths[5], QStringLiteral("error/2022-09/20220914101112_T_10.0.0.5_7_0_plate.jpg"));
    EXPECT_EQ(paths[14], QStringLiteral("error/2022-09/20220914101112_T_10.0.0.5_7_9_plate.jpg"));
    EXPECT_EQ(last, QStringLiteral("error/2022-09/20220914101112_T_10.0.0.5_7_9_plate.jpg"));
    EXPECT_EQ(contents(last), QByteArray("last"));
}

// Plates, addresses and texts from outside never lead out of the trees;
// ordinary ones keep their names.
TEST_F(PlatePictureTest, NamePartsFromOutsideStayInsideTheirTree) {
    struct Case {
        QString ip;
        QString plate;
        QString path;
    };
    // Slashes, backslashes, colons and line breaks become underscores, while dots and the middle
    // dot of a plate stay. An address of just ".." would be a folder step by itself, so its dots
    // are replaced too, giving "__".
    const Case cases[] = {
        {QStringLiteral("10.0.0.5"), QStringLiteral("粤B·7098D"),
         QStringLiteral("Log/10.0.0.5/2022/09/14/20220914101112_粤B·7098D_57.jpg")},
        {QStringLiteral("../../outside"), QStringLiteral("../A/B"),
         QStringLiteral("Log/.._.._outside/2022/09/14/20220914101112_.._A_B_57.jpg")},
        {QStringLiteral(".."), QStringLiteral("A\\B:C\n"),
         QStringLiteral("Log/__/2022/09/14/20220914101112_A_B_C__57.jpg")},
        {QStringLiteral("127.0.0.1:9301"), QStringLiteral("A"),
         QStringLiteral("Log/127.0.0.1_9301/2022/09/14/20220914101112_A_57.jpg")},
    };
    // The slash at the end keeps a neighbouring folder whose name merely begins with Log from
    // matching.
    const QString root = QFileInfo(AppPaths::programDir()).canonicalFilePath() + QStringLiteral("/Log/");
    for (const Case& c : cases) {
        QString path;
        TCarnoCamera::SavePictureToLog("x", c.ip, QStringLiteral("1"), false, c.plate, path);
        EXPECT_EQ(path, c.path);
        // The canonical path has links and ".." resolved and is empty for a file that does not
        // exist, so this also proves that the picture was written.
        EXPECT_TRUE(QFileInfo(AppPaths::inProgramDir(path)).canonicalFilePath().startsWith(root)) << path.toStdString();
    }
    QString path;
    // In the error tree the address is part of the file name, not a folder.
    TCarnoCamera::SavePictureToError("x", QStringLiteral("10.0.0.5"), QStringLiteral("1"), false,
                                     QStringLiteral("../../x"), path);
    EXPECT_EQ(path, QStringLiteral("error/2022-09/20220914101112_.._.._x_10.0.0.5_57.jpg"));
    TCarnoCamera::SavePictureToImage(*CarnoCamera2, "x", QStringLiteral("/etc/A"), path);
    EXPECT_EQ(path, QStringLiteral("image/2022-09/14/20220914101112-0103-_etc_A-0123456789ABCDEF0123456789ABCDEF.jpg"));
}

TEST_F(PlatePictureTest, AFolderThatCannotBeMadeGivesAnEmptyPath) {
    // The folder has to go first, because a plain file of the same name then takes its place and
    // keeps the picture folders from being made.
    QDir(AppPaths::inProgramDir(QStringLiteral("image"))).removeRecursively();
    ASSERT_TRUE(TestSupport::writeFile(AppPaths::inProgramDir(QStringLiteral("image")), "a file, not a folder"));
    // The old value shows that a failed save clears the path instead of leaving it as it was.
    QString path = QStringLiteral("old");
    TCarnoCamera::SavePictureToImage(*CarnoCamera1, "x", QStringLiteral("A"), path);
    EXPECT_TRUE(path.isEmpty());
}

} // namespace
