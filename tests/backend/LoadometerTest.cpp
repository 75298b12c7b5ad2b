/*
 * Runs the device and configuration calls against the fake back-end and checks the request sent,
 * the record filled and the UnitOrvane globals changed. SetUp puts a current token in place, so
 * the calls go straight out without a login. A test registers an answer with server.on, makes the
 * call and then compares record, request and logs. Loading, clearing and splitting act on the same
 * record, and they differ in which fields they leave alone.
 */
#include "tests/backend/OrvaneFixture.h"

using namespace UnitOrvane_BaseLoadometer;

namespace {

class LoadometerTest : public OrvaneFixture {
protected:
    // The base SetUp must run too, as it installs the test clock. The expiry lies 3600 seconds
    // after that clock's time, which keeps the token current. The configuration items are globals,
    // so they are cleared here to keep one test's values out of the next.
    void SetUp() override {
        OrvaneFixture::SetUp();
        UnitOrvane::Token = QString::fromStdString(IssuedToken);
        UnitOrvane::TokenExpire = now.addSecs(3600);
        for (TOVBaseConfig* item : UnitOrvane::LoadedConfigItems()) {
            OVClearConfig(*item);
        }
    }
};

// Blanks around some values show which fields the load trims, and tFlag is a number to show that
// it ends up as text.
const char* DeviceAnswer = R"({"code":0,"msg":"ok","data":{"id":" 88 ","loadometerNo":" DB01 ",
  "loadometerName":"东门地磅","loadometerPhone":"13800000000","loginUser":" it ","loginPassword":" 7b2f ",
  "reprintPassword":" 0f5e ","tFlag":1,"tMark":"5","stockGroupId":"2","stockGroupName":"水泥","commPort":"1",
  "commRate":"9600","commParity":"0.02","commStopBits":"1","commByteSize":"8","commFlag":" x ",
  "commReadByte":"DB02, DB03"}})";

} // namespace

TEST_F(LoadometerTest, DeviceRecordIsReadAndReplacesTheOperatorPassword) {
    server.on("/api/sys/base/getBaseLoadometerDeliver", DeviceAnswer);
    TOVBaseLoadometer rec;
    rec.code = " dev-1 ";
    rec.resultCode = 5;
    // The answer's commReadByte has two parts and never reaches index 7, so this old value can
    // vanish only by being cleared.
    rec.readByteItems[7] = "old";
    ASSERT_TRUE(OVGetLoadometerDeliver(rec));
    const auto call = server.last("/api/sys/base/getBaseLoadometerDeliver");
    // The device code goes out trimmed, though the record was given it with blanks.
    EXPECT_EQ(call.body, R"({"code":"dev-1"})");
    EXPECT_EQ(call.header("token"), IssuedToken);
    EXPECT_EQ(rec.id, "88");
    EXPECT_EQ(rec.loadometerNo, "DB01");
    // The answer has no key for this copy; the load derives it from the trimmed loadometerNo.
    EXPECT_EQ(rec.loadometerNoCopy, "DB01");
    EXPECT_EQ(rec.loadometerName, QStringLiteral("东门地磅"));
    EXPECT_EQ(rec.loginUser, "it");
    EXPECT_EQ(rec.loginPassword, "7b2f");
    EXPECT_EQ(rec.reprintPassword, "0f5e");
    EXPECT_EQ(rec.tFlag, "1");
    EXPECT_EQ(rec.tMark, "5");
    EXPECT_EQ(rec.commParity, "0.02");
    EXPECT_EQ(rec.commFlag, " x "); // untrimmed
    EXPECT_EQ(rec.stockGroupId, "2");
    EXPECT_EQ(rec.readByteItems[0], "DB02");
    EXPECT_EQ(rec.readByteItems[1], "DB03");
    EXPECT_TRUE(rec.readByteItems[7].isEmpty()); // the load clears them first
    // A successful load doesn't touch the result code, so the 5 set above is still there.
    EXPECT_EQ(rec.resultCode, 5);
    // The device's reprintPassword also becomes the global one, which is how a device record
    // changes what the operator must type.
    EXPECT_EQ(UnitOrvane::ReprintPwd, "0f5e");
    EXPECT_FALSE(allLogs().contains("7b2f"));
}

TEST_F(LoadometerTest, BlankReprintPasswordOrFailureKeepsTheOperatorPassword) {
    // Three blanks count as no password, so the global one stays at its default, yet the rest of
    // the record is still read.
    server.on("/api/sys/base/getBaseLoadometerDeliver", R"({"code":0,"data":{"reprintPassword":"   ",
        "commReadByte":"A"}})");
    TOVBaseLoadometer rec;
    rec.code = "dev-1";
    EXPECT_TRUE(OVGetLoadometerDeliver(rec));
    EXPECT_EQ(UnitOrvane::ReprintPwd, UnitOrvane::DefaultReprintPwd);
    EXPECT_EQ(rec.readByteItems[0], "A");

    // Code 1 makes this a failure even though data is present. That data must neither fill the
    // record nor show up in the failure log.
    server.on("/api/sys/base/getBaseLoadometerDeliver",
              R"({"code":1,"msg":"无此设备","data":{"loginPassword":"lp-secret"}})");
    rec.loginUser = "kept?";
    EXPECT_FALSE(OVGetLoadometerDeliver(rec));
    EXPECT_TRUE(rec.loginUser.isEmpty()); // cleared but for code and the result fields
    EXPECT_EQ(rec.code, "dev-1");
    EXPECT_TRUE(dayLog("FailLog").contains(QStringLiteral("设备档案接口失败")));
    EXPECT_FALSE(allLogs().contains("lp-secret"));

    // Forgetting the earlier requests lets the empty list below prove that a blank code is turned
    // down before anything is sent.
    server.clearRequests();
    rec.code = "  ";
    EXPECT_FALSE(OVGetLoadometerDeliver(rec));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoadometerTest, ClearKeepsLoginStockGroupAndResults) {
    TOVBaseLoadometer rec;
    rec.code = "c";
    rec.id = "1";
    rec.loginUser = "u";
    rec.loginPassword = "p";
    rec.stockGroupId = "2";
    rec.commReadByte = "x";
    rec.loadometerNoCopy = "n";
    rec.readByteItems[3] = "r";
    rec.resultText = "t";
    // Clears less than a load does: loginUser and loginPassword stay here, while a load that fails
    // leaves loginUser empty.
    OVClearLoadometer(rec);
    EXPECT_EQ(rec.code, "c");
    EXPECT_EQ(rec.loginUser, "u");
    EXPECT_EQ(rec.loginPassword, "p");
    EXPECT_EQ(rec.stockGroupId, "2");
    EXPECT_EQ(rec.resultText, "t");
    EXPECT_TRUE(rec.id.isEmpty());
    EXPECT_TRUE(rec.commReadByte.isEmpty());
    EXPECT_TRUE(rec.loadometerNoCopy.isEmpty());
    EXPECT_TRUE(rec.readByteItems[3].isEmpty());
}

TEST_F(LoadometerTest, SaveSendsTheEditedFieldsTrimmed) {
    server.on("/api/sys/base/saveBaseLoadometerDevice", R"({"code":0})");
    TOVBaseLoadometer rec;
    rec.code = " dev-1 ";
    rec.id = "88";
    rec.loadometerNo = " DB01 ";
    rec.loadometerName = QStringLiteral("东门");
    rec.loadometerPhone = "139";
    rec.reprintPassword = "0f5e";
    rec.tMark = "3";
    rec.commPort = "1";
    rec.commRate = "9600";
    rec.commParity = "0.1";
    rec.commStopBits = "0";
    rec.commReadByte = "DB02";
    rec.tFlag = "1";
    EXPECT_TRUE(OVSaveLoadometerDevice(rec));
    // The comparison is by exact text, so key order counts too. The code travels as deviceId, and
    // id, commRate, commReadByte and tFlag are set above but are not sent.
    EXPECT_EQ(server.last("/api/sys/base/saveBaseLoadometerDevice").text(),
              QStringLiteral(R"({"deviceId":"dev-1","loadometerNo":"DB01","loadometerName":"东门",)"
                             R"("loadometerPhone":"139","reprintPassword":"0f5e","tMark":"3","commPort":"1",)"
                             R"("commParity":"0.1","commStopBits":"0"})"));
    // After a successful save the record has lost its id and its resultCode is -1, so a caller
    // that still needs the old values must keep them beforehand.
    EXPECT_TRUE(rec.id.isEmpty());
    EXPECT_EQ(rec.resultCode, -1);

    // The same record is saved again. Its code outlived the first save, otherwise this call would
    // be turned down like the blank code below and the server's msg could not arrive in
    // resultText.
    server.on("/api/sys/base/saveBaseLoadometerDevice", R"({"code":1,"msg":"编号重复"})");
    EXPECT_FALSE(OVSaveLoadometerDevice(rec));
    EXPECT_EQ(rec.resultText, QStringLiteral("编号重复"));
    EXPECT_FALSE(allLogs().contains("0f5e"));

    server.clearRequests();
    rec.code = "   ";
    EXPECT_FALSE(OVSaveLoadometerDevice(rec));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoadometerTest, SplitCommReadByte) {
    // Comma and blank both separate, but a comma followed by a blank counts once: "DB02, DB03"
    // gives two parts. Two commas in a row keep an empty part, quotes hold "A B" together, and a
    // ninth part is dropped.
    const struct {
        QString commReadByte;
        QStringList items; // all eight
    } cases[] = {
        {"DB02,DB03", {"DB02", "DB03", "", "", "", "", "", ""}},
        {"DB02, DB03", {"DB02", "DB03", "", "", "", "", "", ""}},
        {"DB02 DB03", {"DB02", "DB03", "", "", "", "", "", ""}},
        {"1,2,3,4,5,6,7,8,9", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"a,,b", {"a", "", "b", "", "", "", "", ""}},
        {R"("A B",C)", {"A B", "C", "", "", "", "", "", ""}},
        {"a,", {"a", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        TOVBaseLoadometer rec;
        rec.commReadByte = c.commReadByte;
        OVSplitCommReadByte(rec);
        // All eight items are compared, so a stray value behind the last part is caught as well.
        EXPECT_EQ(QStringList(rec.readByteItems.begin(), rec.readByteItems.end()), c.items)
            << c.commReadByte.toStdString();
    }
    // Blank: items keep what they held; fewer parts leave the rest as they were.
    TOVBaseLoadometer rec;
    rec.readByteItems = {"k0", "k1", "k2", "", "", "", "", ""};
    rec.commReadByte = "  ";
    OVSplitCommReadByte(rec);
    EXPECT_EQ(rec.readByteItems[0], "k0");
    // One part writes index 0 and leaves k1 behind it. Without clearing first, a load would mix
    // the parts of two devices in this way.
    rec.commReadByte = "x";
    OVSplitCommReadByte(rec);
    EXPECT_EQ(rec.readByteItems[0], "x");
    EXPECT_EQ(rec.readByteItems[1], "k1");
}

TEST_F(LoadometerTest, ConfigPageFillsTheNamedItems) {
    // The code is the text "0" here and still counts as success. Numbers 2 and 3 differ only in
    // the case of configNo, so they meet in the same item.
    server.on("/api/sys/base/getBaseConfigPage", R"({"code":"0","data":{"list":[
        {"id":1,"configNo":"DOWNLOAD","configName":"http://upd/","configValue3":"22.10.01"},
        {"id":2,"configNo":"internalTransfer","configName":"http://10.0.0.5:22520/","configValue2":"u1",
         "configValue3":"pw-first","note":"30"},
        {"id":3,"configNo":"internaltransfer","configName":"http://10.0.0.6:22520/","configValue2":"u2",
         "configValue3":"pw-later"},
        {"id":4,"configNo":"printMode","configName":"ExcelOut"},
        {"id":5,"configNo":"unknown","configName":"x"}]}})");
    // The answer has no entry for this item, so it shows whether a successful load empties items
    // that the list leaves out.
    UnitOrvane::OVConfig_operatePWD.configName = "loaded earlier";
    ASSERT_TRUE(OVGetBaseConfigPage());
    EXPECT_EQ(server.last("/api/sys/base/getBaseConfigPage").body, R"({"pageSize":"0","pageNum":"0"})");
    EXPECT_EQ(UnitOrvane::OVConfig_Download.configName, "http://upd/");
    EXPECT_EQ(UnitOrvane::OVConfig_Download.configValue3, "22.10.01");
    // The name is matched without regard to case, but the item keeps its own spelling, not the
    // DOWNLOAD that was sent.
    EXPECT_EQ(UnitOrvane::OVConfig_Download.configNo, "Download");
    // The later entry replaces the whole item, not just the fields it brings: the note "30" of the
    // earlier one is gone.
    EXPECT_EQ(UnitOrvane::OVConfig_internalTransfer.id, "3"); // the later duplicate wins
    EXPECT_EQ(UnitOrvane::OVConfig_internalTransfer.configValue2, "u2");
    EXPECT_TRUE(UnitOrvane::OVConfig_internalTransfer.note.isEmpty());
    EXPECT_EQ(UnitOrvane::OVConfig_printMode.configName, "PrintOut"); // never from the back-end
    // No entry in the answer sets this, so the load itself supplies the 1.
    EXPECT_EQ(UnitOrvane::OVConfig_enableSpeech.configName, "1");
    EXPECT_TRUE(UnitOrvane::OVConfig_operatePWD.configName.isEmpty()); // cleared by a successful load
    EXPECT_FALSE(allLogs().contains("pw-later"));
}

TEST_F(LoadometerTest, ConfigPageWithoutItemsKeepsTheLoadedOnes) {
    UnitOrvane::OVConfig_Download.configName = "http://upd/";
    // An empty list, a missing list and a refusal that still carries an item all count as
    // failures, and none of them may clear or overwrite what was loaded before.
    for (const char* answer : {R"({"code":0,"data":{"list":[]}})", R"({"code":0,"data":{}})",
                               R"({"code":1,"msg":"无权限","data":{"list":[{"configNo":"Download"}]}})"}) {
        server.on("/api/sys/base/getBaseConfigPage", answer);
        EXPECT_FALSE(OVGetBaseConfigPage()) << answer;
        EXPECT_EQ(UnitOrvane::OVConfig_Download.configName, "http://upd/") << answer;
    }
    EXPECT_TRUE(dayLog("OVBaseConfig").contains(QStringLiteral("无权限")));
}
