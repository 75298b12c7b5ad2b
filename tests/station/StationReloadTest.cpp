// The reload and the back-end load on the core: the fake weighing back-end on
// loopback for the device record, configuration items and logo; a fake load
// for the choice of the further back-ends' servers.

#include "foundation/velkLogUnit.h"
#include "platform/image/ImageCodec.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/station/StationCoreFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <string>
#include <vector>

using Station::StationTimer;

namespace {

// Builds a successful reply by joining text: the argument is the bare inside of the data object,
// without its braces, so "loadometerNo":"A001" becomes
// {"code":0,"msg":"ok","data":{"loadometerNo":"A001"}}. Nothing is escaped, so a caller has to
// pass valid JSON members.
std::string deviceAnswer(const std::string& data) {
    return R"({"code":0,"msg":"ok","data":{)" + data + "}}";
}

// The logo test compares the saved file with the result of a second call, so the same pixels have
// to encode to the same bytes both times.
QByteArray pngPicture() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return ImageCodec::encodePng(image).bytes;
}

// Gives the tests a back-end that answers everything except the device record. A test that needs
// the record registers its own answer for that path, because the record decides whether the
// station counts as registered.
class StationReload : public StationCoreFixture {
protected:
    // The base set-up runs first because the lines after it work on the core. A logo left on disk
    // would suppress the download, so it is removed. The global device record is replaced as a
    // whole, and its code "dev-1" is what the device request later sends.
    void SetUp() override {
        StationCoreFixture::SetUp();
        core.logoFile = TestSupport::programDir() + "/Excel/" + core.logoName;
        QFile::remove(core.logoFile);
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        UnitOrvane::Loadometer.code = "dev-1";
        answerAllButTheDevice();
    }
    // The login, the configuration items (the logo's address among them), the warehouse and the logo.
    void answerAllButTheDevice() {
        // The Download item is put together at run time from the fake server's own address. That
        // address ends in a slash, so "files/" is appended without one, and the logo's file name
        // then completes the path answered below.
        server().on("/api/sys/login", FakeWeighingBackend::loginAnswer());
        server().on("/api/sys/base/getBaseConfigPage", R"({"code":0,"data":{"list":[
            {"configNo":"Download","configName":")" + fake.server().url().toStdString() +
                                                           R"(files/"},
            {"configNo":"updateWeight","configName":"1"}]}})");
        server().on("/api/sys/getBaseStockPage",
                    R"({"code":0,"data":{"list":[{"stockId":"S1","stockName":"一号库"}]}})");
        server().on("/files/torvoLogo.png",
                    FakeHttpServer::Reply::json(std::string(pngPicture().constData(), pngPicture().size()), 200));
    }
    // The logo is removed again here, before the base tears down, so that a later test does not
    // find it and skip its download.
    void TearDown() override {
        QFile::remove(core.logoFile);
        StationCoreFixture::TearDown();
    }
    FakeHttpServer& server() { return fake.server(); }

    FakeWeighingBackend fake;
};

// Fills both lanes and the core's guards with leftovers, reloads, and expects them gone. The timer
// cases run in the same test because a reload also arms the timers from the settings.
TEST_F(StationReload, LeavesBothLanesFreeGuardsClearAndTimersArmed) {
    for (Station::Lane* lane : {&a(), &b()}) {
        lane->admittedPlate = "闽A1";
        lane->waitingPlate = "闽A2";
        lane->parkedPlate = "闽A3";
        lane->lastCamera = 1;
        lane->testWeight = "1500";
        lane->weightValue = lane->weightValue2 = lane->weightValue3 = "12";
        lane->weighBusy = lane->likeBusy = lane->buttonBusy = true;
    }
    core.weightBusy = core.rasterBusy = core.cameraBusy = true;
    // With the password empty the load stops before its first request. That is why the last memo
    // line reports a failed load and the server's request list stays empty at the end.
    UnitOrvane::LoginPwd.clear();
    const quint64 visit = a().visit;

    struct Case {
        const char* weightRate;
        const char* rasterRate;
        const char* aInterval;
        const char* bInterval;
        int weight, raster, input, output;
    };
    // Text that is no number, empty text, zero and a negative number fall back to 700, 800 and
    // 10000. In the last row "-5" gives 10000 for the output timer while its three neighbours keep
    // their own values.
    const Case cases[] = {
        {"700", "800", "10000", "10000", 700, 800, 10000, 10000},
        {"abc", "", "x", "0", 700, 800, 10000, 10000},
        {"1200", "900", "5000", "-5", 1200, 900, 5000, 10000},
    };
    for (const Case& c : cases) {
        // The settings are set directly as text, past the reader of the settings file, so the
        // fallback seen here is the one made when the timers are started.
        core.settings.weightIPRate = c.weightRate;
        core.settings.rasterIPRate = c.rasterRate;
        core.settings.a.interval = c.aInterval;
        core.settings.b.interval = c.bInterval;
        station.ReloadConfiguration();
        EXPECT_EQ(timers.started.at(StationTimer::Weight), c.weight);
        EXPECT_EQ(timers.started.at(StationTimer::Raster), c.raster);
        // The camera period is the same in the three cases, as none of the four varied settings
        // feeds it.
        EXPECT_EQ(timers.started.at(StationTimer::Camera), 300000);
        EXPECT_EQ(timers.started.at(StationTimer::Input), c.input);
        EXPECT_EQ(timers.started.at(StationTimer::Output), c.output);
    }
    // The leftovers were set once, before the loop, so it is the first reload that has to clear
    // them; the next two start from lanes that are already free.
    for (Station::Lane* lane : {&a(), &b()}) {
        EXPECT_TRUE(lane->isFree());
        EXPECT_TRUE(lane->waitingPlate.isEmpty());
        EXPECT_TRUE(lane->parkedPlate.isEmpty());
        EXPECT_EQ(lane->lastCamera, Station::NoCamera);
        // The exact text matters: the scale tests treat "0" as a typed test weight of zero,
        // whereas a reset lane holds "0.00".
        EXPECT_EQ(lane->testWeight, "0.00");
        EXPECT_TRUE(lane->weightValue.isEmpty() && lane->weightValue2.isEmpty() && lane->weightValue3.isEmpty());
        EXPECT_FALSE(lane->weighBusy || lane->likeBusy || lane->buttonBusy);
    }
    EXPECT_FALSE(core.weightBusy || core.rasterBusy || core.cameraBusy);
    // Three reloads have run, so the check asks for a higher visit number and not for one
    // particular step.
    EXPECT_GT(a().visit, visit);
    EXPECT_EQ(talk.memo.first(), "重新加载配置");
    EXPECT_EQ(talk.memo.last(), "未配置注册或加载失败(服务断开)");
    // Without a stored login the back-end is never asked.
    EXPECT_TRUE(server().requests().empty());
}

// Runs the full reload against different device records and checks what the screen and the
// empty-scale limit make of them, then repeats it with a device the back-end refuses.
TEST_F(StationReload, DeviceRecordShowsItsNumberAndSetsTheEmptyScaleWeight) {
    struct Case {
        std::string data;
        QString display;
        QString emptyWeight;
    };
    // A phone number is shown in brackets unless it is missing or blank. The weight is rounded to
    // four decimals and loses its trailing zeros: "0.2000" gives 0.2 and "0.12345" gives 0.1235.
    // Empty text and "abc" give 0.002.
    const Case cases[] = {
        {R"("loadometerNo":"A001","loadometerName":"东磅","loadometerPhone":"123","commParity":"0.2000")",
         "设备编号: A001 (123)", "0.2"},
        {R"("loadometerNo":"A001","loadometerPhone":"   ","commParity":"")", "设备编号: A001", "0.002"},
        {R"("loadometerNo":"A001","commParity":"abc")", "设备编号: A001", "0.002"},
        {R"("loadometerNo":"A001","commParity":"0.12345")", "设备编号: A001", "0.1235"},
    };
    for (const Case& c : cases) {
        server().on("/api/sys/base/getBaseLoadometerDeliver", deviceAnswer(c.data));
        // Clearing the memo in each pass means that the completion line checked after the loop
        // comes from the last case.
        talk.memo.clear();
        station.ReloadConfiguration();
        EXPECT_EQ(station.screen().machineCodeText, c.display);
        EXPECT_EQ(core.emptyWeight, c.emptyWeight) << c.data;
    }
    EXPECT_EQ(server().last("/api/sys/base/getBaseLoadometerDeliver").text(), R"({"code":"dev-1"})");
    EXPECT_TRUE(talk.memo.contains("加载配置完成 设备编号:A001"));
    EXPECT_EQ(core.stockId, "S1");
    EXPECT_EQ(core.stockName, "一号库");
    // The test buttons follow the updateWeight item, which the fixture's configuration answer sets
    // to "1".
    EXPECT_TRUE(station.screen().testButtonAVisible);
    EXPECT_TRUE(station.screen().testButtonBVisible);
    EXPECT_TRUE(station.screen().curtainReportVisible);
    EXPECT_EQ(talk.progress.last(), "");
    EXPECT_TRUE(talk.progress.contains("加载通用配置完成"));

    // An unregistered device: no configuration load, and the buttons follow the item as it stands.
    server().on("/api/sys/base/getBaseLoadometerDeliver", R"({"code":1,"msg":"无此设备"})");
    // Dropping the recorded requests makes the count of zero below speak for the refused reload
    // alone.
    server().clearRequests();
    // The item is global and still holds "1" from the earlier loads. A refused device skips the
    // configuration request, so nothing would refill or empty it, and the buttons would stay
    // visible without this line.
    UnitOrvane::OVConfig_updateWeight.configName.clear();
    station.ReloadConfiguration();
    EXPECT_EQ(server().count("/api/sys/base/getBaseConfigPage"), 0);
    EXPECT_TRUE(talk.progress.contains("未配置 或 服务中断（网络是否正常）"));
    EXPECT_EQ(talk.memo.last(), "未配置注册或加载失败(服务断开)");
    EXPECT_FALSE(station.screen().testButtonAVisible);
}

// An operator password that no keypad entry can match locks the staff out:
// the load says so in the error log, without the value.
TEST_F(StationReload, AnOperatorPasswordTheKeypadCannotMatchIsLogged) {
    const QString errorLog = velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog"));
    const QString warning = QStringLiteral("操作密码不是32位十六进制摘要");
    struct Case {
        const char* stored;
        bool logged;
    };
    const Case cases[] = {
        {"abc123", true},
        {"0123456789abcdef0123456789abcde", true},   // 31 digits
        {"0123456789ABCDEF0123456789ABCDEF", false}, // a digest in either case
        {"", false},                                 // none sent: the default stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The log is deleted for each case; otherwise the warning written for an earlier password
        // would still be found in a case that expects none.
        QFile::remove(errorLog);
        // The operator password is global and a record with an empty one leaves it unchanged, so
        // each case has to start from the shipped value.
        UnitOrvane::ReprintPwd = UnitOrvane::ShippedReprintPwd;
        server().on("/api/sys/base/getBaseLoadometerDeliver",
                    deviceAnswer(R"("loadometerNo":"A001","reprintPassword":")" + std::string(c.stored) + "\""));
        station.ReloadConfiguration();
        const QString log = TestSupport::readGbkFile(errorLog);
        EXPECT_EQ(log.contains(warning), c.logged) << log.toStdString();
        // Any text contains the empty text, so the search for a leaked value makes sense just for
        // the cases that store something.
        if (*c.stored != 0) {
            EXPECT_FALSE(log.contains(QString::fromUtf8(c.stored)));
        }
    }
    UnitOrvane::ReprintPwd = UnitOrvane::ShippedReprintPwd;
}

// Follows the download through its outcomes: file missing, file present, an answer that is no
// picture, and an error status. The request count shows whether the load went to the server at
// all.
TEST_F(StationReload, LogoIsDownloadedOnceAndNeverOverAGoodFile) {
    server().on("/api/sys/base/getBaseLoadometerDeliver", deviceAnswer(R"("loadometerNo":"A001")"));
    station.LoadBackendDevice();
    // The address is the Download item followed by the logo's file name.
    EXPECT_EQ(core.logoUrl, server().url() + "files/torvoLogo.png");
    ASSERT_TRUE(QFile::exists(core.logoFile));
    EXPECT_EQ(TestSupport::readFile(core.logoFile), pngPicture());
    station.LoadBackendDevice();
    EXPECT_EQ(server().count("/files/torvoLogo.png"), 1);

    // A download that is no picture, or fails, leaves no file; the next load tries again.
    QFile::remove(core.logoFile);
    // The status here is a success, so the status alone cannot decide whether the file is kept;
    // the content has to be a picture.
    server().on("/files/torvoLogo.png", FakeHttpServer::Reply::withStatus(200, "<html>not found</html>"));
    station.LoadBackendDevice();
    EXPECT_FALSE(QFile::exists(core.logoFile));
    server().on("/files/torvoLogo.png", FakeHttpServer::Reply::withStatus(404));
    station.LoadBackendDevice();
    EXPECT_FALSE(QFile::exists(core.logoFile));
    // One good download, no request while the file was there, and two failed attempts make three.
    EXPECT_EQ(server().count("/files/torvoLogo.png"), 3);
    // The pattern ends in a star so that a partly written file with something added after ".png"
    // would be found too.
    EXPECT_TRUE(QDir(TestSupport::programDir() + "/Excel").entryList({"*.png*"}, QDir::Files).isEmpty());
}

// The first call without an answer (here an HTTP error status, at once; a
// failed login included) ends the load: nothing is asked after it, the logo
// download included, and the warehouse stays unknown until the next load.
TEST_F(StationReload, TheFirstCallWithoutAnAnswerEndsTheBackEndLoad) {
    using Reply = FakeHttpServer::Reply;
    const std::string login = "/api/sys/login";
    const std::string device = "/api/sys/base/getBaseLoadometerDeliver";
    const std::string config = "/api/sys/base/getBaseConfigPage";
    const std::string stock = "/api/sys/getBaseStockPage";
    const std::string logo = "/files/torvoLogo.png";
    struct Script {
        std::string path;
        std::vector<Reply> replies; // in turn, the last one repeats
    };
    // The expected paths are compared as a complete list in order, so an extra request, a missing
    // one or a changed sequence fails the case.
    struct Case {
        const char* what;
        std::vector<Script> scripts; // beside the answers of a back-end that answers everything
        std::vector<std::string> asked;
        bool loaded; // the device record has its number
    };
    const Reply failed = Reply::withStatus(500);
    // A step's failure cuts the list right after it, and what was loaded before it stays: without
    // configuration items the device number is still set. In the 403 case the first login
    // succeeds, the device request is refused for its token, and the second login fails, which
    // gives login, device, login.
    const Case cases[] = {
        {"every call answered", {}, {login, device, config, stock, logo}, true},
        {"login refused", {{login, {Reply::json(R"({"code":1,"msg":"密码错误"})")}}}, {login}, false},
        {"login without an answer", {{login, {failed}}}, {login}, false},
        {"device record without an answer", {{device, {failed}}}, {login, device}, false},
        {"device record refused for its token, the new login without an answer",
         {{device, {Reply::json(R"({"code":403,"msg":"token失效"})")}},
          {login, {Reply::json(FakeWeighingBackend::loginAnswer()), failed}}},
         {login, device, login},
         false},
        {"configuration items without an answer", {{config, {failed}}}, {login, device, config}, true},
        {"warehouse without an answer", {{stock, {failed}}}, {login, device, config, stock}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripts replace the answers of their paths on the shared server, so the plain answers
        // are registered again before this case's scripts go on top.
        answerAllButTheDevice();
        server().on(device, deviceAnswer(R"("loadometerNo":"A001")"));
        for (const Script& script : c.scripts) {
            server().onSequence(script.path, script.replies);
        }
        server().clearRequests();
        // A token kept from the case before would make the login unnecessary, and the expected
        // lists begin with the login.
        UnitOrvane::Token.clear();
        UnitOrvane::TokenExpire = QDateTime();
        // "G7" and "S0" occur in none of the answers, so finding them after the load would mean
        // that the old values had not been cleared.
        UnitOrvane::Loadometer.stockGroupId = "G7";
        core.stockId = "S0";
        QFile::remove(core.logoFile);

        station.LoadBackendDevice();

        std::vector<std::string> asked;
        for (const FakeHttpServer::Recorded& r : server().requests()) {
            asked.push_back(r.path);
        }
        EXPECT_EQ(asked, c.asked);
        // The logo is the last step, so a list that ends with it stands for a load that ran to its
        // end.
        const bool whole = c.asked.back() == logo;
        // The first case leaves A001 in the record, so the empty number expected after a failed
        // login also shows that the load clears the old one.
        EXPECT_EQ(UnitOrvane::Loadometer.loadometerNo, c.loaded ? "A001" : "");
        EXPECT_EQ(UnitOrvane::Loadometer.stockGroupId, ""); // cleared by every load, a stopped one too
        EXPECT_EQ(core.stockId, whole ? "S1" : "");
        EXPECT_EQ(QFile::exists(core.logoFile), whole);
        EXPECT_EQ(talk.progress.last(), "");
    }
}

// Checks which address and login are handed to the further back-ends, depending on the platform's
// address, the external item and the login in the device record.
TEST_F(StationReload, FurtherBackEndsGetTheAddressAndLoginThatFit) {
    struct Case {
        const char* what;
        QString platform;
        QString external; // the external items' address, empty: none
        QString deviceUser, devicePassword;
        QString url, user, password;
    };
    const Case cases[] = {
        {"private platform", "http://192.168.1.9:26000/", "http://it.example.com/", "", "", "http://10.0.0.5:22520/",
         "itUser", "itPw"},
        {"public platform with external", "http://61.10.2.3:26000/", "http://it.example.com/", "", "",
         "http://it.example.com/", "extUser", "extPw"},
        {"public platform, no external", "http://61.10.2.3:26000/", "", "", "", "http://10.0.0.5:22520/", "itUser",
         "itPw"},
        {"device login", "http://192.168.1.9:26000/", "", "dev", "devPw", "http://10.0.0.5:22520/", "dev", "devPw"},
        {"half a device login", "http://192.168.1.9:26000/", "", "dev", "", "http://10.0.0.5:22520/", "itUser", "itPw"},
    };
    ASSERT_TRUE(TestSupport::writeFile(core.logoFile, pngPicture())); // no logo to fetch
    LaneFakes::StationBackend load;
    // The second control works on the same core; it gets the fixture's links with the back-end
    // exchanged, so the choice can be examined without HTTP.
    Station::StationLinks l = links();
    l.stationBackend = &load;
    Station::StationControl withFake(core, l);
    for (const Case& c : cases) {
        load.handed.clear();
        UnitOrvane::PlatformUrl = c.platform;
        load.device.loadometerNo = "A001";
        load.device.loginUser = c.deviceUser;
        load.device.loginPassword = c.devicePassword;
        // The callback fills the global items during the load. It holds the loop's case by
        // reference, which works because it is replaced in the next pass, and once more after the
        // loop, before the next load runs.
        load.config = [&c] {
            auto set = [](TOVBaseConfig& item, const QString& url, const QString& user, const QString& pw) {
                item.configName = url;
                item.configValue2 = user;
                item.configValue3 = pw;
                item.note = "30";
            };
            set(UnitOrvane::OVConfig_internalTransfer, "http://10.0.0.5:22520/", "itUser", "itPw");
            set(UnitOrvane::OVConfig_Pelta2, "http://10.0.0.6:22550/", "p2User", "p2Pw");
            set(UnitOrvane::OVConfig_internalTransferExternal, c.external, "extUser", "extPw");
            set(UnitOrvane::OVConfig_Pelta2External, "", "", "");
        };
        withFake.LoadBackendDevice();
        // This has to be an ASSERT, since the lines below index both entries.
        ASSERT_EQ(load.handed.size(), 2u) << c.what;
        EXPECT_EQ(load.handed[0].backend, Station::FurtherBackend::InternalTransfer);
        EXPECT_EQ(load.handed[0].server.url, c.url) << c.what;
        EXPECT_EQ(load.handed[0].server.user, c.user) << c.what;
        EXPECT_EQ(load.handed[0].server.password, c.password) << c.what;
        // The token time is taken from the item's note.
        EXPECT_EQ(load.handed[0].server.tokenMinutes, "30");
        EXPECT_FALSE(load.handed[0].server.loginNow);
        EXPECT_EQ(load.handed[1].backend, Station::FurtherBackend::Pelta2);
        // Its external item is empty in all the cases, so this back-end keeps its internal address
        // even when the platform is public.
        EXPECT_EQ(load.handed[1].server.url, "http://10.0.0.6:22550/") << c.what;
    }

    // Neither item set: nothing is handed over.
    load.handed.clear();
    load.config = [] {
        UnitOrvane::OVConfig_internalTransfer.configName.clear();
        UnitOrvane::OVConfig_Pelta2.configName.clear();
    };
    withFake.LoadBackendDevice();
    EXPECT_TRUE(load.handed.empty());
    // The loop changed the global platform address, so it is set back to the fake server.
    UnitOrvane::PlatformUrl = fake.server().url();
}

TEST_F(StationReload, RefreshReloadsOnlyWhenTheBackEndIsMissingAndNoLaneIsDone) {
    // An empty device number is what makes the back-end count as missing for the refresh.
    UnitOrvane::Loadometer.loadometerNo.clear();
    server().on("/api/sys/base/getBaseLoadometerDeliver", R"({"code":1,"msg":"无此设备"})");
    a().admittedPlate = "闽A1";
    // A finished lane holds the reload back: the refresh asks nothing and keeps the plate, but it
    // still reaches the layout call.
    a().phase = "已完成";
    station.RefreshClick();
    EXPECT_TRUE(talk.okMessages.isEmpty());
    EXPECT_EQ(a().admittedPlate, "闽A1");
    EXPECT_EQ(server().count("/api/sys/base/getBaseLoadometerDeliver"), 0);
    EXPECT_EQ(devices.calls.last(), "layout");

    // In another phase the same click shows the message, frees the lane and asks for the device
    // record once.
    a().phase = "进场过磅";
    station.RefreshClick();
    EXPECT_EQ(talk.okMessages, QStringList{"地磅后台未能连接！点击确定后重新连接"});
    EXPECT_TRUE(a().isFree());
    EXPECT_EQ(server().count("/api/sys/base/getBaseLoadometerDeliver"), 1);

    // A registered station with free lanes loads the back-end again without a reload.
    server().on("/api/sys/base/getBaseLoadometerDeliver", deviceAnswer(R"("loadometerNo":"A001")"));
    station.LoadBackendDevice();
    a().waitingPlate = "闽A2";
    station.RefreshClick();
    EXPECT_EQ(a().waitingPlate, "闽A2");
    // One request came from the reload, one from the direct load and one from this refresh. The
    // waiting plate is still there, which a reload would have cleared.
    EXPECT_EQ(server().count("/api/sys/base/getBaseLoadometerDeliver"), 3);
}

} // namespace
