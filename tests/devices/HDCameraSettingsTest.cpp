/*
 * Checks how the camera settings are loaded from and saved to HDCamera.ini, and the text
 * protection used for the passwords in it. The tests write or save the file, load it into a fresh
 * THDCamerasData and compare both the fields and the text left on disk. Loading can write too: a
 * password found in the clear is replaced by its protected form. The tests share one file in the
 * program folder, so those that depend on its content remove or rewrite it first.
 */
#include "devices/HDFileOperate.h"
#include "foundation/ProtectedText.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using HDFileOperate::THDCamerasData;

namespace {

QString iniPath() {
    return TestSupport::programDir() + "/HDCamera.ini";
}

} // namespace

TEST(HDCameraSettings, MissingFileGivesTheDefaultsAndTheDefaultPasswordIsASetting) {
    THDCamerasData data;
    data.LoadHDCameraIni();
    EXPECT_EQ(data.UserName, "admin");
    EXPECT_EQ(data.Password, "807294");
    EXPECT_TRUE(data.IfShowMainCode);
    EXPECT_EQ(data.bIsTcp, 0);
    for (const auto& c : data.Cameras) {
        EXPECT_EQ(c.IP, "0.0.0.0");
        EXPECT_EQ(c.CameraPort, 554);
        EXPECT_EQ(c.TheadPort, 8091);
        EXPECT_EQ(c.CameraLength, 240);
    }
    // Loading alone must not create the file; the defaults exist in memory until something is
    // saved.
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_EQ(THDCamerasData::DefaultPassword(), "807294");
}

// The password used when the file holds none is the installation's setting
// "DefaultPassword", kept protected; without it the shipped value.
TEST(HDCameraSettings, DefaultPasswordIsASettingOfTheFile) {
    struct Case {
        const char* name;
        QString defaultKey;  // the line written, empty: none
        QString passwordKey; // likewise
        QString expected;
    };
    // Protected with this process's key, so the load below can turn it back into the clear text.
    const QString protectedSite = ProtectedText::protect("site-default");
    const Case cases[] = {
        {"absent", "", "", "807294"},
        {"protected", "DefaultPassword=" + protectedSite, "", "site-default"},
        {"in the clear", "DefaultPassword=site-clear", "", "site-clear"},
        {"the login password wins", "DefaultPassword=" + protectedSite, "Password=own", "own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without the file the previous one left, which the load may have
        // rewritten.
        QFile::remove(iniPath());
        QString text = "[CAMERA]\r\nUserName=admin\r\n";
        for (const QString& line : {c.defaultKey, c.passwordKey}) {
            if (!line.isEmpty()) {
                text += line + "\r\n";
            }
        }
        ASSERT_TRUE(TestSupport::writeFile(iniPath(), text.toUtf8()));
        THDCamerasData data;
        data.LoadHDCameraIni();
        EXPECT_EQ(data.Password, c.expected);
        // Read after the load, because it is the load that replaces a password in the clear by its
        // protected form.
        const QString after = TestSupport::readGbkFile(iniPath());
        EXPECT_FALSE(after.contains("site-clear"));
        // The protected default must be in the file exactly when the row wrote a default line,
        // whether that line was protected or clear. A default that came from the code is not
        // written into the file.
        EXPECT_EQ(after.contains("DefaultPassword=ENC1:"), !c.defaultKey.isEmpty());
    }
    // Saving the settings keeps the installation's default as it was.
    QFile::remove(iniPath());
    ASSERT_TRUE(TestSupport::writeFile(iniPath(), "[CAMERA]\r\nDefaultPassword=site-clear\r\n"));
    EXPECT_EQ(THDCamerasData::DefaultPassword(), "site-clear");
    THDCamerasData data;
    // The save writes the chosen login password; the checks after it make sure that the
    // installation's own default is not overwritten by it.
    ASSERT_TRUE(data.SetHDCameraConfig("admin", "chosen", "", "", "", ""));
    EXPECT_EQ(THDCamerasData::DefaultPassword(), "site-clear");
    EXPECT_EQ(QFile::permissions(iniPath()) & (QFile::ReadGroup | QFile::ReadOther), 0);
    QFile::remove(iniPath());
}

TEST(HDCameraSettings, SavedFileIsOwnerOnlyWithoutTheClearPasswordAndReadsBack) {
    THDCamerasData data;
    ASSERT_TRUE(
        data.SetHDCameraConfig("op", "s3cret-pw", "192.168.1.64", "192.168.1.65", "1234567890123456789012345678", ""));
    // The address has 28 characters and is cut to 25.
    EXPECT_EQ(data.Cameras[2].IP, "1234567890123456789012345");
    const QString text = TestSupport::readGbkFile(iniPath());
    EXPECT_FALSE(text.contains("s3cret-pw"));
    EXPECT_TRUE(text.contains("Password=ENC1:"));
    EXPECT_FALSE(text.contains("CameraLength"));
    // Keys in the file count from 1, the array from 0, so TheadPort4 belongs to Cameras[3]. The
    // port is saved, but the camera length above is not.
    EXPECT_TRUE(text.contains("TheadPort4=8091"));
    EXPECT_EQ(QFile::permissions(iniPath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    THDCamerasData back;
    back.LoadHDCameraIni();
    EXPECT_EQ(back.UserName, "op");
    EXPECT_EQ(back.Password, "s3cret-pw");
    EXPECT_EQ(back.Cameras[0].IP, "192.168.1.64");
    EXPECT_EQ(back.Cameras[3].IP, "");
}

TEST(HDCameraSettings, OlderClearTextFileIsReadAndRewrittenProtected) {
    ASSERT_TRUE(TestSupport::writeFile(iniPath(), "[CAMERA]\r\nUserName=viewer\r\nPassword=old-clear\r\n"
                                                  "IfShowMainCode=0\r\nIP2=10.1.1.2\r\nCameraLength2=120\r\n"));
    // Readable by others on purpose, so the check after the load shows that rewriting the file
    // also narrows its permissions.
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    THDCamerasData data;
    data.LoadHDCameraIni();
    EXPECT_EQ(data.Password, "old-clear");
    EXPECT_FALSE(data.IfShowMainCode);
    EXPECT_EQ(data.Cameras[1].IP, "10.1.1.2");
    EXPECT_EQ(data.Cameras[1].CameraLength, 120);
    const QString text = TestSupport::readGbkFile(iniPath());
    EXPECT_FALSE(text.contains("old-clear"));
    EXPECT_TRUE(text.contains("Password=ENC1:"));
    EXPECT_EQ(QFile::permissions(iniPath()) & QFile::ReadOther, 0);

    // The second load starts from the protected form, which proves that the rewritten file still
    // gives the same password.
    THDCamerasData again;
    again.LoadHDCameraIni();
    EXPECT_EQ(again.Password, "old-clear");
}

TEST(HDCameraSettings, UnreadableProtectedPasswordFallsBackToTheDefault) {
    THDCamerasData data;
    ASSERT_TRUE(data.SetHDCameraConfig("admin", "mine", "", "", "", ""));
    // A different key stands for a file copied from another machine: the stored password can no
    // longer be turned back.
    ProtectedText::setKeyMaterialForTests("another machine");
    THDCamerasData elsewhere;
    elsewhere.LoadHDCameraIni();
    // The key material is global. It must be reset before the next protect call, which has to use
    // this process's normal key.
    ProtectedText::setKeyMaterialForTests({});
    EXPECT_EQ(elsewhere.Password, "807294");

    // So does an unreadable installation default.
    ASSERT_TRUE(TestSupport::writeFile(
        iniPath(), ("[CAMERA]\r\nDefaultPassword=" + ProtectedText::protect("site-default") + "\r\n").toUtf8()));
    ProtectedText::setKeyMaterialForTests("another machine");
    // The result is kept and the key reset before the check, so the changed key does not stay in
    // force longer than this one read.
    const QString fallback = THDCamerasData::DefaultPassword();
    ProtectedText::setKeyMaterialForTests({});
    EXPECT_EQ(fallback, "807294");
    QFile::remove(iniPath());
}

TEST(HDCameraSettings, FailedSaveReportsFalse) {
    // A folder at the file's path makes it impossible to open as a file, so the save has to fail.
    ASSERT_TRUE(QDir().mkpath(iniPath())); // a folder where the file should be
    THDCamerasData data;
    EXPECT_FALSE(data.SetHDCameraConfig("admin", "pw", "1.1.1.1", "", "", ""));
    EXPECT_EQ(data.Cameras[0].IP, "1.1.1.1"); // kept in memory all the same
}

TEST(ProtectedTextTest, RoundTripFreshNonceAndTamperingDetected) {
    const QString secret = QStringLiteral("密码 pw=1;\"x\"");
    const QString a = ProtectedText::protect(secret);
    const QString b = ProtectedText::protect(secret);
    // The same text gives a different result each time, so protected values can't be compared to
    // find out whether two passwords are equal.
    EXPECT_NE(a, b);
    // Neither the text nor its decoded body holds the clear secret (a short
    // piece such as "pw" may turn up in random Base64 by chance).
    ASSERT_TRUE(a.startsWith(ProtectedText::Prefix));
    EXPECT_FALSE(a.contains(secret));
    const QByteArray body = QByteArray::fromBase64(a.mid(ProtectedText::Prefix.size()).toLatin1());
    EXPECT_FALSE(body.contains(secret.toUtf8()));
    EXPECT_FALSE(body.contains(QByteArrayLiteral("pw=1")));
    // The "?" stands in when nothing could be read, so a failure can't pass for the empty text in
    // the next check.
    EXPECT_EQ(ProtectedText::unprotect(a).value_or("?"), secret);
    EXPECT_EQ(ProtectedText::unprotect(ProtectedText::protect("")).value_or("?"), "");
    QString tampered = a;
    // Position 10 lies behind the five-character prefix, inside the Base64 body. Swapping to A or
    // B always changes the character and keeps it valid Base64, so the refusal comes from the
    // damaged content and not from its spelling.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ProtectedText::unprotect(tampered).has_value());
    // Text without the prefix is not taken as protected, and a prefix followed by something that
    // is not Base64 gives no value either.
    EXPECT_FALSE(ProtectedText::unprotect("807294").has_value());
    EXPECT_FALSE(ProtectedText::unprotect("ENC1:!!").has_value());
}
