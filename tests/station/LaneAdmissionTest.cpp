// Admission of a plate, the look-up retries, the plate typed with Enter and
// the plate change, on the core with fakes.

#include "devices/UnitCarnoCamera.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/station/StationCoreFixture.h"

using LaneFakes::Backend;
using Station::NoCamera;

namespace {

class LaneAdmission : public StationCoreFixture {};

TEST_F(LaneAdmission, DirectionCodesFollowTheCameraModes) {
    struct Case {
        const char* left;
        const char* right;
        int camera; // the camera of the admission, and the entry camera of the plate change
        int admission;
        int change;
    };
    const Case cases[] = {
        {"1", "1", 1, 11, 1},        {"1", "1", NoCamera, 11, 1}, {"2", "3", 1, 12, 2},
        {"2", "3", 11, 13, 3},       {"4", "1", 1, 14, 3},        {"2", "0", NoCamera, 12, 1},
        {"0", "3", NoCamera, 13, 1}, {"2", "3", NoCamera, 11, 1}, {"abc", "x", 11, 11, 1},
    };
    for (const Case& c : cases) {
        core.settings.a.leftEnabled = c.left;
        core.settings.a.rightEnabled = c.right;
        a().entryCamera = c.camera;
        EXPECT_EQ(laneA().admissionCode(c.camera), c.admission) << c.left << c.right << " camera " << c.camera;
        EXPECT_EQ(laneA().plateChangeCode(), c.change) << c.left << c.right << " camera " << c.camera;
    }
    // Exit driving in ignores the weight and asks as an exit.
    a().entryCamera = NoCamera;
    core.settings.a.leftEnabled = "4";
    a().weightValue = "0.5";
    backend.answer = Backend::found();
    laneA().AdmitPlate("闽A12345", {}, false, 1);
    ASSERT_EQ(backend.lookups.size(), 1u);
    EXPECT_EQ(backend.lookups[0].type, 13);
    EXPECT_EQ(a().admittedPlate, "闽A12345");
}

TEST_F(LaneAdmission, RefusalsCarryTheWeighbridgeNumberAndTheLane) {
    struct Case {
        int lane;
        QString admitted;
        QString weight;
        bool valid;
        QString plate;
        QString text; // empty: nothing said
    };
    const Case cases[] = {
        {1, "闽A11111", "0", true, "闽B22222", "DB01地磅A上有车,请稍等排队中"},
        {2, "闽A11111", "0", true, "闽B22222", "DB01地磅B上有车,请稍等排队中"},
        {1, "", "0.5", true, "闽B22222", "DB01地磅A重量不为0,无法抬杆"},
        {2, "", "0.5", true, "闽B22222", "DB01地磅B重量不为0,无法抬杆"},
        {1, "", "0.001", false, "闽B22222", "DB01地磅A重量不为0,无法抬杆"}, // a failed reading is no empty scale
        {1, "闽a11111", "0", true, " 闽A11111 ", ""},                       // the truck already on the lane
    };
    for (const Case& c : cases) {
        talk.memo.clear();
        talk.spoken.clear();
        cameras.frames.clear();
        backend.lookups.clear();
        Station::Lane& lane = core.lane(c.lane);
        lane.admittedPlate = c.admitted;
        lane.weightValue = c.weight;
        lane.weightValid = c.valid;
        const int camera = c.lane == 1 ? 1 : 2;
        station.lane(c.lane).AdmitPlate(c.plate, {}, false, camera);
        EXPECT_TRUE(backend.lookups.empty());
        if (c.text.isEmpty()) {
            EXPECT_TRUE(talk.memo.isEmpty());
            EXPECT_TRUE(cameras.frames.empty());
        } else {
            EXPECT_EQ(talk.memo, QStringList{c.text});
            EXPECT_EQ(talk.spoken, QStringList{c.text});
            EXPECT_EQ(cameras.ledTexts(camera), QStringList{c.text});
        }
        lane.admittedPlate.clear();
        lane.weightValue = "0";
        lane.weightValid = true;
    }
}

TEST_F(LaneAdmission, AdmittedTruckGetsItsBarrierGreetingAndEntry) {
    struct Case {
        QString carFlag;
        QString phase;
    };
    const Case cases[] = {{"1", "进场过磅"}, {"", "进场过磅"}, {"2", "出场过磅"}, {"3", ""}};
    for (const Case& c : cases) {
        laneA().ResetLane();
        cameras.frames.clear();
        cameras.gates.clear();
        cameras.mailboxWrites.clear();
        talk.memo.clear();
        core.settings.a.leftEnabled = "2";
        UnitOrvane::Loadometer.stockGroupId = " 7 ";
        backend.answer = Backend::found(c.carFlag, QString());
        a().ticks = 33;
        laneA().AdmitPlate(" 闽A12345 ", " Log/p.jpg ", false, 1);
        EXPECT_EQ(a().admittedPlate, "闽A12345"); // an entry without its own plate is the given plate's
        EXPECT_EQ(a().admittedPicture, "Log/p.jpg");
        EXPECT_EQ(a().entryCamera, 1);
        EXPECT_EQ(a().phase, c.phase) << c.carFlag.toStdString();
        EXPECT_EQ(a().carFlag, c.carFlag);
        EXPECT_EQ(a().entryId, "E1");
        EXPECT_EQ(a().billId, "B1");
        EXPECT_EQ(a().tableCode, "pur_arrival_entry");
        EXPECT_EQ(a().ticks, 0);
        EXPECT_EQ(backend.lookups.back().carNo, "闽A12345");
        EXPECT_EQ(backend.lookups.back().stockGroupId, "7");
        EXPECT_EQ(backend.lookups.back().type, 12);
        EXPECT_EQ(cameras.gates, std::vector<int>{1});
        ASSERT_EQ(cameras.frames.size(), 4u);
        EXPECT_EQ(cameras.frames[0].text, "2026-12-15");
        EXPECT_EQ(cameras.frames[0].param, 0);
        EXPECT_EQ(cameras.frames[1].text, "闽A12345");
        EXPECT_EQ(cameras.frames[1].param, 1);
        EXPECT_EQ(cameras.frames[2].text, "");
        EXPECT_EQ(cameras.frames[2].param, 2);
        EXPECT_EQ(cameras.ledTexts(1), QStringList{"闽A12345请上磅"});
        EXPECT_EQ(cameras.mailboxWrites, (std::vector<std::pair<int, int>>{{1, 1}}));
        EXPECT_EQ(talk.memo.last(), "车号:闽A12345请上A地磅 【触发成功】");
    }
}

TEST_F(LaneAdmission, EntryPlateReplacesTheWaitingPlateItWasFoundFor) {
    a().waitingPlate = "闽PT0123";
    backend.answer = Backend::found("1", " 闽PT0123A ");
    laneA().AdmitPlate("闽PT0123", {}, false, 11);
    EXPECT_EQ(a().admittedPlate, "闽PT0123A");
    EXPECT_EQ(a().waitingPlate, "闽PT0123A");
    EXPECT_EQ(talk.memo.last(), "车号:闽PT0123A请上A地磅 【触发成功】");
}

TEST_F(LaneAdmission, RefusedLookupsAreRetriedUpToTheLimitAndStopOnSuccess) {
    core.settings.a.maxLike = "3";
    a().waitingPlate = "闽A12345";
    a().lastCamera = 1;
    backend.answer = Backend::refused(1, "没有该车的单据");
    laneA().AdmitPlate("闽A12345", {}, false, 1);
    EXPECT_EQ(timers.likeActive, std::set<int>{1});
    EXPECT_EQ(talk.memo.last(), "车号:闽A12345没有该车的单据(0)");
    EXPECT_EQ(cameras.ledTexts(1), QStringList{"没有该车的单据"});
    EXPECT_TRUE(cameras.gates.empty());

    for (int i = 1; i <= 3; ++i) {
        laneA().LikeTimerTick();
        EXPECT_EQ(talk.memo.last(), QStringLiteral("车号:闽A12345没有该车的单据(%1)").arg(i));
    }
    EXPECT_EQ(backend.lookups.size(), 4u);
    laneA().LikeTimerTick(); // the limit: the timer stops
    EXPECT_EQ(backend.lookups.size(), 4u);
    EXPECT_TRUE(timers.likeActive.empty());
    EXPECT_EQ(a().likeCount, "0");
    EXPECT_EQ(timers.likeStarts, 1);

    // A retry that finds the entry stops the timer.
    laneA().AdmitPlate("闽A12345", {}, false, 1);
    EXPECT_EQ(timers.likeActive, std::set<int>{1});
    laneA().LikeTimerTick();
    backend.answer = Backend::found();
    laneA().LikeTimerTick();
    EXPECT_EQ(a().admittedPlate, "闽A12345");
    EXPECT_TRUE(timers.likeActive.empty());
    EXPECT_EQ(a().likeCount, "0");
    EXPECT_EQ(cameras.gates, std::vector<int>{1});

    // No answer at all starts no retries.
    backend.answer = nullptr;
    laneB().AdmitPlate("闽B1", {}, false, 2);
    EXPECT_EQ(timers.likeActive.count(2), 0u);
    EXPECT_EQ(talk.memo.last(), "车号:闽B1网络连接失败(0)");
    // An HTTP error status is no answer, but its failure rule's code is above
    // 0: a look-up records nothing, so it is asked for again.
    backend.answer = Backend::refused(500, "服务错误！请稍等后，再测试！");
    backend.outcome = CallOutcome::NoAnswer;
    laneB().AdmitPlate("闽B1", {}, false, 2);
    EXPECT_EQ(timers.likeActive.count(2), 1u);
}

// The look-up over the station's real client against the fake weighing
// back-end on loopback: what the back-end answers at first decides whether the
// retry asks again; its next answer is the bill.
class LaneAdmissionOverHttp : public StationCoreFixture {
protected:
    FakeWeighingBackend fake;
    Station::KestromBackend real;
    Station::LaneControl httpLane{core, 1, Station::LanePorts{&talk, &real, &cameras, &timers}};
};

TEST_F(LaneAdmissionOverHttp, LookupRetriesFollowTheAnswerCode) {
    using Reply = FakeHttpServer::Reply;
    const std::string bill = R"({"code":0,"msg":"ok","data":{"carNo":"闽A12345","carFlag":"1",)"
                             R"("tableCode":"pur_arrival_entry","entryId":"E1","billId":"B1"}})";
    struct Case {
        const char* name;
        Reply first;
        bool unreachable;
        bool retried;
    };
    const Case cases[] = {
        {"HTTP 500", Reply::withStatus(500), false, true},
        {"HTTP 401", Reply::withStatus(401), false, true},
        {"HTTP 404", Reply::withStatus(404), false, true},
        {"the token refused (403)", Reply::json(R"({"code":403,"msg":"token已失效"})"), false, true},
        {"a refusal", Reply::json(R"({"code":1,"msg":"没有该车的单据"})"), false, true},
        {"the back-end unreachable", Reply::json(bill), true, false},
        {"an answer without a code", Reply::json(R"({"msg":"?"})"), false, false},
    };
    const QString url = UnitOrvane::PlatformUrl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        httpLane.ResetLane();
        timers.likeActive.clear();
        a().waitingPlate = QStringLiteral("闽A12345");
        a().lastCamera = 1;
        // A refused token comes back once more at the call sent again after the new login.
        fake.server().onSequence("/api/sys/pur/isWeigh", {c.first, c.first, Reply::json(bill)});
        UnitOrvane::PlatformUrl = c.unreachable ? QStringLiteral("http://127.0.0.1:1/") : url;
        httpLane.AdmitPlate(QStringLiteral("闽A12345"), {}, false, 1);
        UnitOrvane::PlatformUrl = url;
        ASSERT_TRUE(a().isFree());
        EXPECT_EQ(timers.likeActive.count(1), c.retried ? 1u : 0u);
        for (int i = 0; i < 3 && a().isFree() && timers.likeActive.count(1) > 0; ++i) {
            httpLane.LikeTimerTick();
        }
        EXPECT_EQ(a().admittedPlate, c.retried ? QStringLiteral("闽A12345") : QString());
    }
}

TEST_F(LaneAdmission, SecondPlateDuringALookupQueuesAndNeverOpensASecondBarrier) {
    cameras.events[1] = {"10.0.0.1", "闽A11111", "蓝色", {}, {}};
    cameras.events[11] = {"10.0.0.2", "闽B22222", "蓝色", {}, {}};
    backend.answer = Backend::found();
    // While the first plate's look-up waits, the other camera reads the next
    // truck and the first camera reads the first truck again.
    backend.during = [&] {
        station.OnPlateRecognised(11);
        station.OnPlateRecognised(1);
    };
    station.OnPlateRecognised(1);
    EXPECT_EQ(backend.lookups.size(), 1u);
    EXPECT_EQ(a().admittedPlate, "闽A11111");
    EXPECT_EQ(a().entryCamera, 1);
    EXPECT_EQ(cameras.gates, std::vector<int>{1});
    EXPECT_TRUE(talk.memo.contains("DB01地磅A上有车,请稍等排队中"));
    EXPECT_EQ(cameras.ledTexts(11), QStringList{"DB01地磅A上有车,请稍等排队中"});

    // The last event was the first truck again; the second truck's event of
    // camera 11 waits for its next reading, as a queued truck does.
    EXPECT_EQ(a().waitingPlate, "闽A11111");
}

TEST_F(LaneAdmission, QueuedPlateIsAdmittedWhenTheLaneIsFinished) {
    cameras.events[1] = {"10.0.0.1", "闽A11111", "蓝色", {}, {}};
    cameras.events[11] = {"10.0.0.2", "闽B22222", "蓝色", {}, {}};
    backend.answer = Backend::found();
    backend.during = [&] { station.OnPlateRecognised(11); };
    station.OnPlateRecognised(1);
    EXPECT_EQ(a().admittedPlate, "闽A11111");
    EXPECT_EQ(a().waitingPlate, "闽B22222");
    EXPECT_EQ(a().lastCamera, 11);

    a().done = true;
    laneA().FinishLane(false);
    EXPECT_EQ(a().admittedPlate, "闽B22222");
    EXPECT_EQ(a().entryCamera, 11);
    EXPECT_EQ(cameras.gates, (std::vector<int>{1, 11}));
}

TEST_F(LaneAdmission, PlateQueuedBehindALookupWithoutAnswerIsAskedForOnce) {
    cameras.events[1] = {"10.0.0.1", "闽A11111", "蓝色", {}, {}};
    cameras.events[11] = {"10.0.0.2", "闽B22222", "蓝色", {}, {}};
    for (const bool secondFound : {true, false}) {
        SCOPED_TRACE(secondFound);
        laneA().ResetLane();
        backend.lookups.clear();
        cameras.gates.clear();
        // The first plate's look-up gets no answer; the second truck is read meanwhile.
        backend.answer = [secondFound](TVCarWeightInfo& rec, int type) {
            if (rec.carNo == "闽B22222" && secondFound) {
                return Backend::found()(rec, type);
            }
            return Backend::refused(-1, "网络连接失败")(rec, type);
        };
        backend.during = [&] { station.OnPlateRecognised(11); };
        station.OnPlateRecognised(1);
        ASSERT_EQ(backend.lookups.size(), 2u);
        EXPECT_EQ(backend.lookups[1].carNo, "闽B22222");
        EXPECT_EQ(a().admittedPlate, secondFound ? "闽B22222" : "");
        EXPECT_EQ(cameras.gates, secondFound ? std::vector<int>{11} : std::vector<int>{});
        EXPECT_EQ(a().waitingPlate, "闽B22222");
        EXPECT_EQ(timers.likeStarts, 0); // no answer starts no retries
    }
}

TEST_F(LaneAdmission, PlateRefusedForWeightAtTheClearIsAskedForOnceTheScaleIsEmpty) {
    backend.answer = Backend::found();
    laneB().AdmitPlate("闽C11111", {}, false, 2);
    b().done = true;
    b().waitingPlate = "闽C22222";
    b().lastCamera = 12;
    b().weightValue = "30.5"; // the weighed truck still on the scale
    backend.lookups.clear();
    cameras.gates.clear();
    laneB().ClearLane();
    EXPECT_TRUE(b().isFree());
    EXPECT_TRUE(talk.memo.contains("DB01地磅B重量不为0,无法抬杆"));
    EXPECT_EQ(timers.likeActive, std::set<int>{2});

    laneB().LikeTimerTick(); // still on the scale
    EXPECT_TRUE(backend.lookups.empty());
    b().weightValue = "0";
    laneB().LikeTimerTick();
    laneB().LikeTimerTick();
    ASSERT_EQ(backend.lookups.size(), 1u);
    EXPECT_EQ(backend.lookups[0].carNo, "闽C22222");
    EXPECT_EQ(b().admittedPlate, "闽C22222");
    EXPECT_EQ(cameras.gates, std::vector<int>{12});
    EXPECT_TRUE(timers.likeActive.empty());
}

TEST_F(LaneAdmission, LookupThatOutlivesItsVisitAdmitsNothing) {
    backend.answer = Backend::found();
    backend.during = [&] { laneA().ResetLane(); }; // a reload while the back-end answers
    laneA().AdmitPlate("闽A12345", {}, false, 1);
    EXPECT_TRUE(a().admittedPlate.isEmpty());
    EXPECT_TRUE(cameras.gates.empty());
    EXPECT_TRUE(cameras.frames.empty());
}

TEST_F(LaneAdmission, PlateTypedWithEnterMeetsThePlateTestAndThePassword) {
    talk.validPlate = [](const QString& p) { return p.size() >= 7; };
    a().waitingPlate = "闽A1";
    laneA().PlateKeyEnter();
    EXPECT_EQ(talk.okMessages, QStringList{"非法车牌号"});
    EXPECT_TRUE(backend.lookups.empty());

    UnitOrvane::Loadometer.commPort = "1";
    a().waitingPlate = "闽A12345";
    talk.password = false;
    laneA().PlateKeyEnter();
    EXPECT_EQ(talk.passwordsAsked, QStringList{UnitOrvane::ReprintPwd});
    EXPECT_TRUE(backend.lookups.empty());

    talk.password = true;
    backend.answer = Backend::found();
    laneA().PlateKeyEnter();
    ASSERT_EQ(backend.lookups.size(), 1u);
    EXPECT_EQ(backend.lookups[0].type, 11); // no camera
    EXPECT_EQ(a().admittedPlate, "闽A12345");
    EXPECT_EQ(a().entryCamera, NoCamera);

    // Without a password setting nobody is asked.
    laneA().ResetLane();
    UnitOrvane::Loadometer.commPort = "0";
    talk.passwordsAsked.clear();
    laneA().PlateKeyEnter();
    EXPECT_TRUE(talk.passwordsAsked.isEmpty());
}

TEST_F(LaneAdmission, PlateChangeOfAnAdmittedTruck) {
    admitA("闽A11111", 1);
    core.settings.a.leftEnabled = "2";
    a().waitingPlate = "闽A11111";
    a().ticks = 40;
    cameras.events[1] = {"10.0.0.1", "闽A11111", "蓝色", "full", "close"};
    talk.plate = " 闽A22222 ";

    backend.answer = Backend::refused(1, "没有该车的单据");
    laneA().ChangePlate();
    EXPECT_EQ(talk.platesAsked, QStringList{"闽A11111"});
    EXPECT_EQ(a().admittedPlate, "闽A22222"); // the truck stays admitted under the new plate
    EXPECT_EQ(a().waitingPlate, "闽A22222");
    EXPECT_EQ(a().ticks, 0);
    EXPECT_TRUE(a().phase.isEmpty());
    EXPECT_TRUE(a().entryId.isEmpty());
    ASSERT_FALSE(talk.announced.empty());
    EXPECT_EQ(talk.announced.back().text, "车号:闽A22222没有该车的单据");
    EXPECT_EQ(talk.announced.back().lane, 0);
    EXPECT_EQ(backend.lookups.back().type, 2);
    // The wrong reading's pictures go to the error tree under both plates.
    ASSERT_EQ(cameras.pictures.size(), 2u);
    EXPECT_EQ(cameras.pictures[0].tree, "error");
    EXPECT_EQ(cameras.pictures[0].name, "闽A11111_闽A22222");
    EXPECT_EQ(cameras.gates, std::vector<int>{1}); // no second barrier

    backend.answer = Backend::refused(-1, "x");
    talk.plate = "闽A33333";
    laneA().ChangePlate();
    EXPECT_EQ(talk.announced.back().text, "网络连接失败！请等1分钟再试下（联系现场管理人员）");

    backend.answer = Backend::found("2");
    laneA().ChangePlate();
    EXPECT_EQ(a().phase, "出场过磅");
    EXPECT_EQ(a().entryId, "E1");

    // A weighed lane keeps its plate.
    a().done = true;
    laneA().ChangePlate();
    EXPECT_EQ(talk.announced.back().text, "过磅已完成,不能修改车牌.建议称重前改");
    EXPECT_EQ(talk.announced.back().lane, 1);
}

TEST_F(LaneAdmission, PlateChangeOnAFreeLaneAdmitsWithoutBarrierOrWeightCheck) {
    a().weightValue = "12";
    a().waitingPlate = "闽A11111";
    cameras.mailbox[1] = 11; // the mailbox names the camera that admitted the last truck
    talk.plate = "闽A22222";
    backend.answer = Backend::found();
    UnitOrvane::Loadometer.commPort = "1";
    laneA().ChangePlate();
    EXPECT_EQ(talk.passwordsAsked.size(), 1);
    EXPECT_EQ(a().admittedPlate, "闽A22222");
    EXPECT_EQ(a().waitingPlate, "闽A22222");
    EXPECT_EQ(a().entryCamera, 11);
    EXPECT_TRUE(cameras.gates.empty());
    // No barrier opened: the driver is not told to drive on.
    EXPECT_TRUE(cameras.ledTexts(11).isEmpty());
}

// A plate the lane's camera read while the staff typed another on the free
// lane: that truck stands before the barrier, the typed one may not, and the
// truck that drives on next is not weighed as the typed truck on a guess.
TEST_F(LaneAdmission, PlateTypedWhileTheCameraReadAnotherLeavesTheLoadInDoubt) {
    struct Case {
        const char* waiting;       // the waiting plate as the keyboard opens
        const char* readMeanwhile; // nothing: no read while the keyboard was open
        bool doubt;
    };
    const QString doubtLine = "车号:闽A22222 暂不过磅: 尚未上磅,改车牌时摄像头1前已是车号闽A33333";
    for (const Case& c : {Case{"闽A11111", "", false}, Case{"", "", false}, Case{"闽A11111", "闽A22222", false},
                          Case{"闽A11111", "闽A33333", true}, Case{"", "闽A33333", true}}) {
        SCOPED_TRACE(std::string(c.waiting) + " / " + c.readMeanwhile);
        laneA().ResetLane();
        talk.memo.clear();
        a().waitingPlate = QString::fromUtf8(c.waiting);
        a().lastCamera = 1;
        talk.plate = "闽A22222";
        backend.answer = Backend::found();
        talk.during = [&] {
            if (*c.readMeanwhile != '\0') {
                a().waitingPlate = QString::fromUtf8(c.readMeanwhile); // as the camera's read leaves it
            }
        };
        laneA().ChangePlate();
        talk.during = {};
        ASSERT_EQ(a().admittedPlate, "闽A22222");
        EXPECT_EQ(a().truck.loadInDoubt, c.doubt);
        EXPECT_EQ(talk.memo.filter(doubtLine).size(), c.doubt ? 1 : 0) << talk.memo.join('\n').toStdString();
        EXPECT_TRUE(cameras.gates.empty());
    }
}

// The staff type the plate of the truck on the scale over a load the free
// lane cannot place (here: readings that fail), and a camera lets another
// truck on meanwhile: the load is the typed truck's by their word, so it is
// not weighed as the new truck's on a guess.
TEST_F(LaneAdmission, PlateTypedForTheLoadWhileAnotherTruckWasLetOnLeavesItsLoadInDoubt) {
    struct Case {
        bool readingFails; // false: the scale read empty as the keyboard opened
        const char* typed;
        bool doubt;
    };
    const QString doubtLine = "车号:闽A22222 暂不过磅: 改车牌时工作人员输入磅上车辆为车号闽A11111";
    core.settings.a.rightEnabled = "4"; // camera 11 lets trucks on whatever the scale reads
    for (const Case& c :
         {Case{true, "闽A11111", true}, Case{true, "闽A22222", false}, Case{false, "闽A11111", false}}) {
        SCOPED_TRACE(std::string(c.typed) + (c.readingFails ? " over failed readings" : " over an empty scale"));
        laneA().ResetLane();
        talk.memo.clear();
        a().weightValue = "0";
        a().weightValid = !c.readingFails;
        talk.plate = QString::fromUtf8(c.typed);
        talk.during = [&] { admitA("闽A22222", 11); };
        laneA().ChangePlate();
        talk.during = {};
        ASSERT_EQ(a().admittedPlate, "闽A22222");
        EXPECT_EQ(a().truck.loadInDoubt, c.doubt);
        EXPECT_EQ(talk.memo.filter(doubtLine).size(), c.doubt ? 1 : 0) << talk.memo.join('\n').toStdString();
    }
}

TEST_F(LaneAdmission, PlateKeyboardAnsweredAfterTheLaneMovedOnChangesNothing) {
    admitA("闽A11111");
    talk.plate = "闽A99999";
    talk.during = [&] {
        a().done = true;
        laneA().FinishLane(false);
        admitA("闽A22222", 11);
    };
    laneA().ChangePlate();
    EXPECT_EQ(a().admittedPlate, "闽A22222");
    EXPECT_EQ(backend.lookups.size(), 2u);
}

} // namespace

namespace {

// The reload clears the scale's readings: until the scale is read again its
// load is unknown, neither empty nor loaded. The truck on the scale before
// the reload is still there; a plate read meanwhile is neither let on nor
// refused, and the first reading decides as it would for a plate read then.
TEST_F(LaneAdmission, PlateReadBeforeTheFirstReadingAfterAReloadWaitsForIt) {
    struct Case {
        const char* name;
        QString reading;
        bool letOn;
    };
    const Case cases[] = {
        {"the truck still on the scale", "30.12", false},
        {"the scale empty", "0", true},
    };
    backend.answer = Backend::found();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A truck admitted and standing on the scale (two readings with a load).
        a().weightValue = "0";
        laneA().OnScaleReading();
        laneA().OnScaleReading();
        admitA("闽A11111");
        a().weightValue = "30.12";
        laneA().OnScaleReading();
        laneA().OnScaleReading();
        station.ReloadConfiguration();
        cameras.gates.clear();
        talk.memo.clear();

        cameras.events[1] = {"10.0.0.1", "闽A22222", "蓝色", {}, {}};
        station.OnPlateRecognised(1);
        EXPECT_TRUE(a().isFree());
        EXPECT_TRUE(cameras.gates.empty());
        EXPECT_TRUE(talk.memo.isEmpty()) << talk.memo.join('\n').toStdString();

        a().weightValue = c.reading;
        laneA().OnScaleReading();
        EXPECT_EQ(a().admittedPlate, c.letOn ? QString("闽A22222") : QString());
        EXPECT_EQ(cameras.gates, c.letOn ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(talk.memo.contains("DB01地磅A重量不为0,无法抬杆"), !c.letOn);
        station.ReloadConfiguration();
    }
}

// A plate the staff typed names a truck that no camera reads: once the
// retries of its look-ups, failed with an HTTP error status, are spent,
// nothing would ask for it again, so the staff are told to type it once more.
TEST_F(LaneAdmission, TypedPlateWhoseRetriesAreSpentIsAskedForAgain) {
    const QString retype = "车号:闽A22222 查询未得到应答,地磅A未登记该车,请稍后再改车牌";
    talk.plate = "闽A22222";
    core.settings.a.maxLike = "2";
    backend.answer = Backend::refused(500, "服务错误！请稍等后，再测试！");
    backend.outcome = CallOutcome::NoAnswer;
    laneA().ChangePlate();
    laneA().LikeTimerTick();
    EXPECT_FALSE(talk.memo.contains(retype));
    laneA().LikeTimerTick();
    EXPECT_EQ(talk.memo.count(retype), 1);
    EXPECT_TRUE(a().isFree());
    laneA().LikeTimerTick(); // the limit: the timer stops

    // A plate a camera read is read again there: nobody is asked to type it.
    talk.memo.clear();
    a().waitingPlate = "闽A33333";
    a().lastCamera = 1;
    laneA().AdmitPlate("闽A33333", {}, false, 1);
    laneA().LikeTimerTick();
    laneA().LikeTimerTick();
    EXPECT_FALSE(talk.memo.contains("车号:闽A33333 查询未得到应答,地磅A未登记该车,请稍后再改车牌"));
}

// Nothing but the staff asks again for a plate they typed: a plate whose
// look-ups the back-end refused until the retries were spent, a plate the
// lane dropped while the keypad was open, and a typed truck cleared with 清
// before it came on are each told, so that they type it once more.
TEST_F(LaneAdmission, TypedPlatesThatDidNotTakeAreAskedForAgain) {
    a().weightValue = "0";
    talk.plate = "闽A22222";

    const QString refused = "车号:闽A22222 查询被拒绝,地磅A未登记该车,请稍后再改车牌";
    core.settings.a.maxLike = "2";
    backend.answer = Backend::refused(1, "拒绝");
    laneA().ChangePlate();
    laneA().LikeTimerTick();
    EXPECT_FALSE(talk.memo.contains(refused));
    laneA().LikeTimerTick();
    EXPECT_EQ(talk.memo.count(refused), 1);
    laneA().ChangePlate(); // typed again before the timer stopped: no retries are left
    EXPECT_EQ(talk.memo.count(refused), 2);
    laneA().LikeTimerTick();
    ASSERT_TRUE(a().isFree());

    const QString dropped = "车号:闽A22222 改车牌时地磅A车道已变,未登记该车,请稍后再改车牌";
    talk.during = [&] { laneA().ResetLane(); };
    laneA().ChangePlate();
    talk.during = {};
    EXPECT_TRUE(a().isFree());
    EXPECT_EQ(talk.memo.count(dropped), 1);

    const QString cleared = "车号:闽A22222 已从地磅A清除,尚未上磅;如需过磅,请稍后再改车牌";
    backend.answer = Backend::found();
    laneA().ChangePlate();
    ASSERT_EQ(a().admittedPlate, "闽A22222");
    laneA().ClearLane();
    EXPECT_TRUE(a().isFree());
    EXPECT_EQ(talk.memo.count(cleared), 1);

    // A truck a camera let on is read again there when it comes back.
    admitA("闽A33333", 1);
    laneA().ClearLane();
    EXPECT_FALSE(talk.memo.join('\n').contains("闽A33333 已从地磅A清除"));
}

// A plate typed on the free lane for the load on its scale is that truck's:
// should the scale read empty while the keypad is open, the truck has gone and
// the plate does not take (the next truck on would be weighed in its name).
// Over a load that stays, or typed over an empty scale, it takes.
TEST_F(LaneAdmission, PlateTypedForALoadThatLeftWhileTypingDoesNotTake) {
    const QString dropped = "车号:闽A22222 改车牌时地磅A车道已变,未登记该车,请稍后再改车牌";
    struct Case {
        const char* before;
        const char* meanwhile;
        bool takes;
    } cases[] = {{"20", "20", true}, {"20", "0", false}, {"0", "0", true}, {"0", "20", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.meanwhile);
        station.ReloadConfiguration();
        talk.memo.clear();
        backend.answer = Backend::found();
        talk.plate = "闽A22222";
        a().weightValue = c.before;
        laneA().OnScaleReading();
        laneA().OnScaleReading();
        bool typing = true;
        talk.during = [&] {
            if (typing) {
                typing = false;
                a().weightValue = c.meanwhile;
                laneA().OnScaleReading();
            }
        };
        laneA().ChangePlate();
        talk.during = {};
        EXPECT_EQ(a().admittedPlate, c.takes ? "闽A22222" : "");
        EXPECT_EQ(talk.memo.count(dropped), c.takes ? 0 : 1) << talk.memo.join('\n').toStdString();
    }
}

// A 改车牌 meant to end a hold that does not take leaves the hold told again:
// the lane moved on while the staff answered whether the truck is on the
// scale, the look-up over a visit whose weighing stopped was refused, or the
// staff said the typed truck is not on the scale yet while the next load is
// in doubt.
TEST_F(LaneAdmission, HoldsThatAPlateChangeDidNotEndAreToldAgain) {
    const QString noTruck = "地磅A上有重量,但不是已登记车辆的";
    a().weightValue = "20";
    laneA().OnScaleReading();
    laneA().OnScaleReading();
    ASSERT_EQ(talk.memo.filter(noTruck).size(), 1);
    talk.plate = "闽A22222";
    // The keypad first, then "是否已在地磅上?", during which the lane moves on.
    talk.during = [&] { talk.during = [&] { laneA().ResetLane(); }; };
    laneA().ChangePlate();
    ASSERT_EQ(talk.questions, QStringList{"车号:闽A22222 是否已在地磅上?"});
    EXPECT_TRUE(a().isFree());
    laneA().OnScaleReading();
    laneA().OnScaleReading();
    EXPECT_EQ(talk.memo.filter(noTruck).size(), 2);

    const QString retold = "车号:闽A22222 暂不过磅,磅上可能已换车;如需过磅,请用改车牌输入磅上车辆的车牌";
    station.ReloadConfiguration();
    a().weightValue = "0";
    laneA().OnScaleReading();
    admitA("闽A11111", 1);
    a().weightValue = "20";
    laneA().OnScaleReading();
    laneA().OnScaleReading();
    a().weighingStopped = true;
    talk.memo.clear();
    backend.answer = Backend::refused(1, "拒绝");
    laneA().ChangePlate();
    EXPECT_EQ(talk.memo.filter(retold).size(), 1) << talk.memo.join('\n').toStdString();

    const QString notOnYet = "车号:闽A22222 暂不过磅,磅上来车可能不是本车;如需过磅,请用改车牌输入磅上车辆的车牌";
    station.ReloadConfiguration();
    a().weightValue = "0";
    laneA().OnScaleReading();
    admitA("闽A11111", 1);
    a().truck.loadInDoubt = true;
    talk.memo.clear();
    talk.yesNo = false;
    backend.answer = Backend::found();
    laneA().ChangePlate();
    EXPECT_EQ(a().admittedPlate, "闽A22222");
    EXPECT_EQ(talk.memo.filter(notOnYet).size(), 1) << talk.memo.join('\n').toStdString();
}

} // namespace
