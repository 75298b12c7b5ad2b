// The weighing of a lane on fakes: the pre-check, the snapshots and their
// upload modes, the bill steps, the weigh timer and buttons, the hold after a
// forced admission and a weighing that comes back after its visit ended.

#include "station/core/LaneStaffTexts.h"
#include "tests/station/WeighingTestSupport.h"

#include <QRegularExpression>

namespace {

using namespace WeighTest;
using Station::NoCamera;

// ---- pre-check ---------------------------------------------------------------------------------------------------

TEST_F(WeighingFixture, PrecheckRefusesWithTheDriversText) {
    // A row's setUp runs after the lane has been given a plate, steady readings of 30.12 and
    // curtains switched off, so it changes only the condition it tests. A refusal can then be
    // traced to that one change.
    struct Case {
        const char* name;
        std::function<void(Station::Lane&, Station::MainScreenState&)> setUp;
        QString arriveType;
        QString refusal; // empty: accepted
    };
    // Sets the entry camera as well as the curtains, because the same blocked curtain means the
    // tail for one direction of travel and the nose for the other. The returned lambda copies its
    // arguments, as it runs long after this call has returned.
    const auto curtains = [](bool enabled, int camera, const char* left, const char* right) {
        return [=](Station::Lane& l, Station::MainScreenState& c) {
            c.settings.a.rasterEnabled = enabled;
            l.entryCamera = camera;
            l.leftCurtainState = QString::fromLatin1(left);
            l.rightCurtainState = QString::fromLatin1(right);
        };
    };
    // Overrides the three weights and the light separately, so that a disagreement between
    // readings and an unstable light can be tested apart from each other.
    const auto readings = [](const char* w1, const char* w2, const char* w3, bool stable) {
        return [=](Station::Lane& l, Station::MainScreenState&) {
            l.weightValue = QString::fromLatin1(w1);
            l.weightValue2 = QString::fromLatin1(w2);
            l.weightValue3 = QString::fromLatin1(w3);
            l.stableLight = stable;
        };
    };
    // The refusal opens with the lane's first reading. It fits both rows that use it because their
    // first weight is 30.12, also where only the third one differs (30.1).
    const QString unstable = QStringLiteral("30.12地磅重量未稳定,请稍等5秒后重复操作");
    // Curtain 1 blocked is the tail for a truck from camera 1 and the nose for one from camera 11;
    // curtain 2 is the reverse. With no camera the direction is unknown, so the text names neither
    // end. Both curtains blocked is accepted, and so is a blocked curtain while curtains are
    // disabled. The 0.75 row has equal, stable readings, which leaves the 0.8 minimum as the only
    // ground for refusing it.
    const Case cases[] = {
        {"no plate",
         [](Station::Lane& l, Station::MainScreenState&) { l.admittedPlate = QStringLiteral("  "); },
         {},
         QStringLiteral("无车牌,不能过磅")},
        {"no plate, re-weighing", [](Station::Lane& l, Station::MainScreenState&) { l.admittedPlate.clear(); },
         QStringLiteral("02重车复磅"), QStringLiteral("无车牌,不能复磅")},
        {"camera 1, curtain 1 blocked", curtains(true, 1, "1", "0"), {}, QStringLiteral("车尾未通过光栅，请向前一点")},
        {"camera 1, curtain 2 blocked", curtains(true, 1, "0", "1"), {}, QStringLiteral("车头超出光栅，请向后一点")},
        {"camera 11, curtain 1 blocked", curtains(true, 11, "1", "0"), {}, QStringLiteral("车头超出光栅，请向后一点")},
        {"camera 11, curtain 2 blocked",
         curtains(true, 11, "0", "1"),
         {},
         QStringLiteral("车尾未通过光栅，请向前一点")},
        {"typed in, one curtain blocked",
         curtains(true, NoCamera, "0", "1"),
         {},
         QStringLiteral("车超出地磅范围，请核对下")},
        {"both curtains blocked", curtains(true, 1, "1", "1"), {}, {}},
        {"curtains off", curtains(false, 1, "1", "0"), {}, {}},
        {"below the minimum", readings("0.75", "0.75", "0.75", true), {}, QStringLiteral("0.75当前重量低于最小值0.8")},
        {"readings differ", readings("30.12", "30.12", "30.1", true), {}, unstable},
        {"yellow light", readings("30.12", "30.12", "30.12", false), {}, unstable},
        {"three equal readings, lime", readings("30.12", "30.12", "30.12", true), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station::Lane& l = laneA.lane();
        admit(laneA, Plate, 1);
        steady(l, QStringLiteral("30.12"));
        // Rows share one lane and one settings object, so the switch left on by a curtain row has
        // to go off before the next row sets up its own condition.
        core.settings.a.rasterEnabled = false;
        // Emptied so that a value found after the call was written by this pre-check and not by
        // the row before.
        l.weightTaken.clear();
        c.setUp(l, core);
        talk.announced.clear();
        const bool ok = weighA.PrecheckLane(c.arriveType);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(talk.announced.empty());
            // An accepted pre-check leaves the weight it settled on in weightTaken; a refused one
            // leaves the field empty, so no later step can pick up a weight that was turned down.
            EXPECT_EQ(l.weightTaken, QStringLiteral("30.12"));
        } else {
            EXPECT_FALSE(ok);
            ASSERT_EQ(talk.announced.size(), 1u);
            // The number in an Announcement is the lane spoken to: 1 for A, 2 for B, and 0 where
            // the text goes to both.
            EXPECT_EQ(talk.announced[0], (Announcement{c.refusal, 1}));
            EXPECT_TRUE(l.weightTaken.isEmpty());
        }
    }
}

TEST_F(WeighingFixture, PrecheckOfLaneBSpeaksOnLaneB) {
    // Nothing was admitted on lane B, so the missing plate refuses it before readings or curtains
    // matter.
    EXPECT_FALSE(weighB.PrecheckLane(QString()));
    EXPECT_EQ(talk.announced.at(0), (Announcement{QStringLiteral("无车牌,不能过磅"), 2}));
}

// ---- snapshots ---------------------------------------------------------------------------------------------------

class Snapshots : public WeighingFixture {
protected:
    // Lane A takes its pictures from channels 1 and 2, lane B from 3 and 4, so all four need a
    // path here.
    void SetUp() override {
        WeighingFixture::SetUp();
        for (int channel = 1; channel <= 4; ++channel) {
            snapshots.paths.insert(channel, QStringLiteral("Log/cam%1/shot").arg(channel));
        }
    }
    // Starts the upload and then runs the waits it parked on the manual timers; without fireAll
    // the chain would stop at its first wait. An empty result means the callback was not called at
    // all, which is different from a reported false.
    std::optional<bool> upload(Station::LaneWeighing& w) {
        std::optional<bool> result;
        w.UploadSnapshots([&result](bool ok) { result = ok; });
        timers.fireAll();
        return result;
    }
    // Left and right upload modes: "0" sends nothing, "1" makes a refused upload fail the whole
    // step, "2" notes the refusal and goes on.
    void modes(Station::LaneSettings& s, const char* left, const char* right) {
        s.midEnabled = QString::fromLatin1(left);
        s.midEnabled2 = QString::fromLatin1(right);
    }
};

TEST_F(Snapshots, UploadModes) {
    struct Case {
        const char* name;
        const char* left;
        const char* right;
        // An empty string stands for a refused upload.
        std::deque<QString> answers; // upload answers in turn
        bool result;
        QStringList spoken;
        QStringList memo; // upload lines of the on-screen log
        QString leftUrl, rightUrl;
        QList<int> waits;
    };
    const QString one = QStringLiteral("正在上传图片1,稍等");
    const QString two = QStringLiteral("正在上传图片2,稍等");
    // Both pictures are taken in each row, even with both modes "0"; the modes decide only on
    // waiting and sending. An enabled left side waits 200 and an enabled right side 300, so "right
    // only" gives just 300. "First refused, mode 1" still shows both waits, because both pictures
    // are taken before the first one is sent, but the second upload is never announced.
    const Case cases[] = {
        {"none", "0", "0", {}, true, {}, {}, {}, {}, {}},
        {"both",
         "1",
         "1",
         {"u/1.jpg", "u/2.jpg"},
         true,
         {one, two},
         {"上传图片1成功", "上传图片2成功"},
         "u/1.jpg",
         "u/2.jpg",
         {200, 300}},
        {"first refused, mode 1",
         "1",
         "1",
         {""},
         false,
         {one, QStringLiteral("上传图片1失败,请重新点击")},
         {},
         {},
         {},
         {200, 300}},
        {"first refused, mode 2",
         "2",
         "1",
         {"", "u/2.jpg"},
         true,
         {one, two},
         {"上传图片1失败(忽略)", "上传图片2成功"},
         {},
         "u/2.jpg",
         {200, 300}},
        {"right only", "0", "2", {"u/2.jpg"}, true, {two}, {"上传图片2成功"}, {}, "u/2.jpg", {300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        admit(laneA, Plate, 1);
        Station::Lane& l = laneA.lane();
        modes(core.settings.a, c.left, c.right);
        backend.uploads = c.answers;
        talk.announced.clear();
        talk.memo.clear();
        // The fakes keep adding to their records, so these are emptied per row; otherwise the
        // waits and archived channels of earlier rows would be compared too.
        timers.delays.clear();
        snapshots.archived.clear();
        EXPECT_EQ(upload(weighA), c.result);
        EXPECT_EQ(talk.texts(), c.spoken);
        // The on-screen log also holds other lines. Only the upload results begin with this
        // prefix; the spoken "正在上传图片" does not.
        QStringList uploadLines;
        for (const QString& m : talk.memo) {
            if (m.startsWith(QStringLiteral("上传图片"))) {
                uploadLines << m;
            }
        }
        EXPECT_EQ(uploadLines, c.memo);
        EXPECT_EQ(l.imageLeftUrl, c.leftUrl);
        EXPECT_EQ(l.imageRightUrl, c.rightUrl);
        EXPECT_EQ(timers.delays, c.waits);
        // Archiving does not depend on the upload modes: channels 1 and 2 are filed even where
        // nothing is sent.
        EXPECT_EQ(snapshots.archived, (QList<int>{1, 2}));
        EXPECT_FALSE(l.imageLeft.isEmpty());
        EXPECT_FALSE(l.imageRight.isEmpty());
    }
    EXPECT_TRUE(
        dayLog(QStringLiteral("avelkWegihtImage")).contains(Plate + QStringLiteral("(进场过磅):Log/cam1/shot")));
}

TEST_F(Snapshots, SecondAttemptKeepsItsPicturesAndSendsOnlyWhatIsMissing) {
    modes(core.settings.a, "1", "1");
    // Only one answer is queued for two pictures; with the queue used up, the fake refuses the
    // second.
    backend.uploads = {QStringLiteral("u/1.jpg")}; // the second picture is refused
    EXPECT_EQ(upload(weighA), false);
    const QString left = laneA.lane().imageLeft;
    const QString right = laneA.lane().imageRight;

    backend.uploads = {QStringLiteral("u/2.jpg")};
    // Emptied so that the checks below see the second attempt alone. The shrink record is left to
    // run on over both attempts.
    snapshots.taken.clear();
    backend.uploaded.clear();
    EXPECT_EQ(upload(weighA), true);
    EXPECT_TRUE(snapshots.taken.isEmpty()); // the same pictures
    EXPECT_EQ(laneA.lane().imageLeft, left);
    EXPECT_EQ(backend.uploaded, QStringList{QStringLiteral("B64:") + right}); // only the one without address
    EXPECT_EQ(laneA.lane().imageLeftUrl, QStringLiteral("u/1.jpg"));
    EXPECT_EQ(laneA.lane().imageRightUrl, QStringLiteral("u/2.jpg"));
    // Three entries in all: two pictures prepared in the first attempt and one in the second,
    // since the left picture already had its address and was not prepared again.
    EXPECT_EQ(snapshots.shrinks, (QList<bool>{true, true, true})); // lane A's pictures are shrunk
}

TEST_F(Snapshots, UnreadablePictureIsTakenAgainAtTheNextAttempt) {
    modes(core.settings.a, "1", "0");
    // An empty file content makes the fake's read fail. The upload then has nothing to send, which
    // counts as a failed picture in mode "1".
    snapshots.files.insert(QStringLiteral("Log/cam1/shot-1.jpg"), QString()); // the first file cannot be read
    EXPECT_EQ(upload(weighA), false);
    EXPECT_EQ(talk.texts().last(), QStringLiteral("上传图片1失败,请重新点击"));
    // The failed picture's path is dropped. If it stayed, the next attempt would keep the
    // unreadable file, as a retry reuses the pictures it already has.
    EXPECT_TRUE(laneA.lane().imageLeft.isEmpty());
    EXPECT_TRUE(backend.uploaded.isEmpty());
    EXPECT_TRUE(
        dayLog(QStringLiteral("avelkWegihtImage")).contains(QStringLiteral("shot-1.jpg【生成base64字符串识别】")));

    backend.uploads = {QStringLiteral("u/1.jpg")};
    EXPECT_EQ(upload(weighA), true);
    // Number 3 because the first attempt used 1 for the left picture and 2 for the right one,
    // which is taken although its mode is "0".
    EXPECT_EQ(laneA.lane().imageLeft, QStringLiteral("Log/cam1/shot-3.jpg")); // a new snapshot
    EXPECT_EQ(laneA.lane().imageLeftUrl, QStringLiteral("u/1.jpg"));
}

TEST_F(Snapshots, LaneBNumbersItsPictures3And4AndSendsThemAsFiled) {
    admit(laneB, QStringLiteral("粤B00001"), 2);
    modes(core.settings.b, "2", "1");
    // The left picture is accepted and the right one refused. The right mode is "1", so the step
    // fails even though picture 3 has gone through.
    backend.uploads = {QStringLiteral("u/3.jpg"), QString()};
    EXPECT_EQ(upload(weighB), false);
    EXPECT_EQ(snapshots.archived, (QList<int>{3, 4}));
    EXPECT_EQ(talk.texts(), (QStringList{QStringLiteral("正在上传图片3,稍等"), QStringLiteral("正在上传图片4,稍等"),
                                         QStringLiteral("上传图片4失败,请重新点击")}));
    EXPECT_EQ(talk.announced.back().lane, 2);
    EXPECT_TRUE(talk.memo.contains(QStringLiteral("上传图片3成功")));
    // Lane B sends its pictures at full size, where lane A asks for them shrunk.
    EXPECT_EQ(snapshots.shrinks, (QList<bool>{false, false}));
    EXPECT_TRUE(dayLog(QStringLiteral("bvelkWegihtImage")).contains(QStringLiteral("粤B00001(进场过磅):Log/cam3")));
}

TEST_F(Snapshots, LaneResetDuringTheWaitWritesNothingOnTheNewVisit) {
    modes(core.settings.a, "1", "1");
    std::optional<bool> result;
    // Started directly and not through upload(), which would run the waits at once and leave no
    // moment in which to reset the lane.
    weighA.UploadSnapshots([&result](bool ok) { result = ok; });
    ASSERT_EQ(timers.pending.size(), 1u); // waiting after the left picture
    laneA.ResetLane();
    admit(laneA, QStringLiteral("粤C99999"), 11);
    timers.fireAll();
    // The callback still comes, with false, so a caller waiting on the upload can end its own step
    // although the visit is gone.
    EXPECT_EQ(result, false);
    EXPECT_TRUE(laneA.lane().imageLeft.isEmpty());
    EXPECT_TRUE(laneA.lane().imageRight.isEmpty());
    EXPECT_TRUE(backend.uploaded.isEmpty());
}

// A camera that answers later: its picture of a truck gone meanwhile lands
// on no visit, and a weighing freed before the answer drops it with a log line.
TEST_F(Snapshots, PictureAnsweredLaterLandsOnNoOtherVisitAndNotOnAFreedWeighing) {
    modes(core.settings.a, "1", "1");
    // The fake now keeps picture requests open until answerAll, so a lane can change hands between
    // the request and the answer.
    snapshots.deferred = true;
    std::optional<bool> result;
    weighA.UploadSnapshots([&result](bool ok) { result = ok; });
    ASSERT_EQ(snapshots.waiting.size(), 1u); // the left picture asked for
    EXPECT_TRUE(snapshots.taken.isEmpty());
    laneA.ResetLane();
    admit(laneA, QStringLiteral("粤C99999"), 11);
    // The answer comes only after the next truck is admitted; a picture stored without checking
    // the visit would land on 粤C99999.
    snapshots.answerAll();
    timers.fireAll();
    EXPECT_EQ(result, false);
    EXPECT_TRUE(laneA.lane().imageLeft.isEmpty());
    EXPECT_TRUE(laneA.lane().imageRight.isEmpty());
    EXPECT_EQ(snapshots.taken, QList<int>{1}); // nothing more asked for
    EXPECT_TRUE(backend.uploaded.isEmpty());

    // Emptied so that the has_value check below speaks only for the freed weighing and not for the
    // false reported above.
    result.reset();
    {
        // Lives only in this block: it is destroyed with its picture request still open, and the
        // answer that follows must not touch it.
        Station::LaneWeighing freed{laneA, weighingPorts};
        freed.UploadSnapshots([&result](bool ok) { result = ok; });
        ASSERT_EQ(snapshots.waiting.size(), 1u);
    }
    snapshots.answerAll();
    // Unlike an ended visit, which reports false, a destroyed weighing does not call back at all;
    // the dropped answer shows only in the error log.
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(laneA.lane().imageLeft.isEmpty());
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog"))
                    .contains(QStringLiteral("UploadSnapshotsA: the lanes closed, snapshot of channel 1 dropped")));
}

// ---- bill weighing -----------------------------------------------------------------------------------------------

TEST_F(WeighingFixture, BillStepsByTableCodeAndPhase) {
    struct Case {
        const char* tableCode;
        const char* carFlag; // of the entry found: below 2 first weighing, 2 second
        const char* shipFlag;
        bool recorded;
        QStringList calls;
        QString msg;
        QString carFlagAfter;
    };
    // carFlag 0 or 1 leads to a first weighing and ends at 2; carFlag 2 leads to a second weighing
    // and ends at 3. A second weighing also writes the stock bill, unless shipFlag is "1". The
    // upper-case row shows that the table code is matched without regard to case. A base_car_log
    // entry is finished in one step, from 1 straight to 3, and is refused at 2. An unknown table
    // code makes no back-end weighing call.
    const Case cases[] = {
        {"pur_arrival_entry", "1", "0", true, {"purOnceWeigh"}, " 送货单一次称重成功！30.12", "2"},
        {"pur_arrival_entry",
         "2",
         "0",
         true,
         {"purTwiceWeigh", "saveStkInPurchase"},
         " 送货单二次称重成功！30.12 已生成采购入库单",
         "3"},
        {"PUR_ARRIVAL_ENTRY", "2", "1", true, {"purTwiceWeigh"}, " 送货单二次称重成功！30.12", "3"},
        {"sal_order_entry", "0", "0", true, {"salFirstWeigh"}, " 提货单一次称重成功！30.12", "2"},
        {"sal_order_entry",
         "2",
         "0",
         true,
         {"salTwiceWeigh", "saveStkOutSale"},
         " 提货单二次称重成功！30.12 已生成销售出库单",
         "3"},
        {"base_car_log", "1", "0", true, {"baseCarLog"}, " 小车进出成功！30.12", "3"},
        {"base_car_log", "2", "0", false, {}, "", "2"},
        {"other_entry", "1", "0", false, {}, "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tableCode) + " " + c.carFlag + " " + c.shipFlag);
        backend.calls.clear();
        backend.entry.tableCode = QString::fromLatin1(c.tableCode);
        backend.entry.carFlag = QString::fromLatin1(c.carFlag);
        backend.entry.shipFlag = QString::fromLatin1(c.shipFlag);
        // The second weighing of a sale is refused without a warehouse, so it is filled in for the
        // whole table.
        backend.entry.stockId = QStringLiteral("S1");
        admit(laneA, Plate, 1);
        talk.memo.clear();
        EXPECT_EQ(weighLaneA(), c.recorded);
        EXPECT_EQ(backend.weighCalls(), c.calls);
        const Station::Lane& l = laneA.lane();
        EXPECT_EQ(l.done, c.recorded);
        if (c.recorded) {
            EXPECT_EQ(l.weighInfo.msg, c.msg);
            EXPECT_EQ(l.weighInfo.carFlag, c.carFlagAfter);
            // msg itself begins with a space, so two spaces stand between the plate and the text
            // in the log line.
            EXPECT_EQ(talk.memo.last(), QStringLiteral("车号:") + Plate + QLatin1Char(' ') + c.msg);
            // The print time fills the weighing's empty time.
            const bool first = QString::fromLatin1(c.carFlag).toInt() < 2;
            // Which time is filled depends on the step: the arrival time for a vehicle log, the
            // arrival weighing time for a first weighing, the leaving weighing time for a second.
            const QString& time = QString::fromLatin1(c.tableCode) == QLatin1String("base_car_log")
                                      ? l.weighInfo.carArriveTime
                                  : first ? l.weighInfo.carArriveWeightTime
                                          : l.weighInfo.carLeaveWeightTime;
            EXPECT_EQ(time, backend.time);
        } else {
            // With nothing recorded the line still appears, with an empty message after the plate.
            EXPECT_EQ(talk.memo.last(), QStringLiteral("车号:") + Plate + QLatin1Char(' '));
            EXPECT_NE(l.phase, Station::PhaseDone);
        }
    }
}

TEST_F(WeighingFixture, WeighingFieldsCarryNumberMachineWeightAndAddresses) {
    laneA.lane().imageLeftUrl = QStringLiteral("u/1.jpg");
    // The blanks around this address are deliberate: the joined image field must come out as
    // "u/1.jpg,u/2.jpg", trimmed and with a bare comma.
    laneA.lane().imageRightUrl = QStringLiteral(" u/2.jpg ");
    ASSERT_EQ(weighLaneA(), true);
    ASSERT_EQ(backend.weighed.size(), 1u);
    const TVCarWeightInfo& sent = backend.weighed[0];
    // The weighing number is made by the station: "in" followed by 32 upper-case hexadecimal
    // digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^in[0-9A-F]{32}$")).match(sent.carArriveNo).hasMatch())
        << sent.carArriveNo.toStdString();
    EXPECT_EQ(sent.carArriveMachine, QStringLiteral("1号地磅"));
    EXPECT_EQ(sent.carArriveWeightAmount, QStringLiteral("30.12"));
    EXPECT_EQ(sent.carArriveImage, QStringLiteral("u/1.jpg,u/2.jpg"));
    // The bill is looked up before anything is recorded, so the look-up is the first back-end call
    // of a weighing.
    EXPECT_EQ(backend.calls.first(), QStringLiteral("isWeigh 1"));
    // "011号地磅" is two values run together: the device number 01 and the machine name 1号地磅.
    EXPECT_TRUE(dayLog(QStringLiteral("velkCommLog"))
                    .contains(QStringLiteral("称重当前重量: 30.12 车牌号: ") + Plate +
                              QStringLiteral(" 地磅编号: 011号地磅(A)")));
    EXPECT_TRUE(talk.memo.contains(QStringLiteral("车号:") + Plate + QStringLiteral(" 开始过磅 当前重量: 30.12")));
}

TEST_F(WeighingFixture, WeighDirectionCode) {
    struct Case {
        int camera;
        const char* left;
        const char* right;
        int code;
    };
    // The mode of the side the truck entered by gives the code: 2 gives 2, 3 or 4 gives 3, and 1
    // gives 1. Camera 11 with modes "2" and "3" thus reads the right side and gives 3. With no
    // camera a single enabled side decides ("0" and "4" give 3), but two sides that disagree ("2"
    // and "3") fall back to 1.
    const Case cases[] = {
        {1, "2", "3", 2},        {11, "2", "3", 3},       {11, "1", "4", 3},       {1, "1", "1", 1},
        {NoCamera, "2", "0", 2}, {NoCamera, "0", "4", 3}, {NoCamera, "2", "3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        laneA.lane().entryCamera = c.camera;
        core.settings.a.leftEnabled = QString::fromLatin1(c.left);
        core.settings.a.rightEnabled = QString::fromLatin1(c.right);
        EXPECT_EQ(weighA.WeighDirectionCode(), c.code);
    }
}

TEST_F(WeighingFixture, VehicleLogStateFollowsTheCamerasDirection) {
    struct Case {
        int camera;
        const char* mode;
        const char* carFlag;
        const char* name;
    };
    // The log's state comes from the camera's mode: 2 is an entry (flag 1), 3 or 4 an exit (flag
    // 2), and 1 names no direction (flag 0). With no camera it is flag 0 even though the modes say
    // 3.
    const Case cases[] = {{1, "2", "1", "已入场"},
                          {12, "3", "2", "已出场"},
                          {11, "4", "2", "已出场"},
                          {1, "1", "0", "已完成"},
                          {NoCamera, "3", "0", "已完成"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        // Both sides of both lanes get the row's mode, so the result does not hang on which side
        // or lane the row's camera belongs to.
        core.settings.a.leftEnabled = core.settings.a.rightEnabled = QString::fromLatin1(c.mode);
        core.settings.b.leftEnabled = core.settings.b.rightEnabled = QString::fromLatin1(c.mode);
        backend.weighed.clear();
        TVCarWeightInfo e;
        e.carArriveWeightAmount = QStringLiteral("1.5");
        ASSERT_TRUE(weighA.CarLogWeigh(e, c.camera));
        EXPECT_EQ(backend.weighed.at(0).carFlag, QString::fromLatin1(c.carFlag));
        EXPECT_EQ(backend.weighed.at(0).carFlagName, QString::fromUtf8(c.name));
        EXPECT_EQ(backend.weighed.at(0).carLeaveMachine, QStringLiteral("01"));
        // The caller's entry ends as "3", finished, while the record sent carries the direction
        // flag; the two must not be mixed up.
        EXPECT_EQ(e.carFlag, QStringLiteral("3"));
    }
}

class BaggedSale : public WeighingFixture {
protected:
    // A second weighing of a bagged sale: 46 on the scale less 14.5 on arrival is 31.5 net. The
    // order is for 30, and the upper limit of 31.2 in the refusal text matches 30 + 600 × 2 /
    // 1000, from the bag count and the size of the bag error. The net is 0.3 too much.
    void SetUp() override {
        WeighingFixture::SetUp();
        backend.entry.tableCode = QStringLiteral("sal_order_entry");
        backend.entry.carFlag = QStringLiteral("2");
        backend.entry.stockId = QStringLiteral("S1");
        backend.entry.bagFlag = QStringLiteral("1");
        backend.entry.baseQuantity = QStringLiteral("30");
        backend.entry.bagError = QStringLiteral("-2");
        backend.entry.bagQuantity = QStringLiteral("600");
        backend.entry.carArriveWeightAmount = QStringLiteral("14.5");
        steady(laneA.lane(), QStringLiteral("46"));
        admit(laneA, Plate, 1);
    }
};

TEST_F(BaggedSale, NetAboveTheOrderIsRefusedUnlessWeighedWithThePassword) {
    const QString refusal = QStringLiteral(" 当前净重为31.5吨 大于订单数量【0~31.2】");
    EXPECT_EQ(weighLaneA(true), false);
    // The limit is checked before the back-end is asked to record, so a refused load leaves the
    // bill open.
    EXPECT_FALSE(backend.weighCalls().contains(QStringLiteral("salTwiceWeigh")));
    EXPECT_EQ(talk.memo.last(), QStringLiteral("车号:") + Plate + QLatin1Char(' ') + refusal);
    EXPECT_TRUE(talk.announced.empty()); // the driver hears nothing of it

    // The same load of 31.5 is weighed again. Only the accepted password differs, and it lifts the
    // limit on the net weight.
    talk.passwordAnswer = true;
    weighA.BtnWeightPasswordClick();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), (QStringList{QStringLiteral("salTwiceWeigh"), QStringLiteral("saveStkOutSale")}));
    EXPECT_TRUE(laneA.lane().done);
}

TEST_F(BaggedSale, NetEqualToTheOrderPasses) {
    backend.entry.carArriveWeightAmount = QStringLiteral("15");
    // The limit is inclusive. In binary doubles 46.2 - 15 comes out slightly above 31.2, so a bare
    // double comparison would refuse this load; keep the comparison tolerant of that when changing
    // it.
    steady(laneA.lane(), QStringLiteral("46.2")); // 31.2 net, as the order allows
    EXPECT_EQ(weighLaneA(true), true);
}

TEST_F(BaggedSale, WithoutWarehouseNothingIsSent) {
    // The missing warehouse must be found before the weighing call: once the second weighing is
    // recorded, the stock bill that follows it would have no warehouse to draw on.
    backend.entry.stockId.clear();
    EXPECT_EQ(weighLaneA(false), false);
    EXPECT_TRUE(backend.weighCalls().isEmpty());
    EXPECT_EQ(talk.memo.last(),
              QStringLiteral("车号:") + Plate + QStringLiteral(" 没有出货仓库，无法二次过磅! 请补充后台补充仓库"));
}

TEST_F(WeighingFixture, SuccessMarksTheLaneDoneOpensTheExitAndPrintsOneTicket) {
    EXPECT_EQ(weighLaneA(), true);
    const Station::Lane& l = laneA.lane();
    EXPECT_TRUE(l.done);
    EXPECT_EQ(l.phase, QStringLiteral("已完成"));
    EXPECT_EQ(l.weighInfo.carArriveWeightAmount, QStringLiteral("30.12"));
    EXPECT_EQ(cameras.gates, QList<int>{11}); // the barrier opposite the entry camera
    ASSERT_EQ(tickets.printed.size(), 1u);
    EXPECT_EQ(tickets.printed[0].ticket, Station::BillTicket::Unload);
    // The ticket and the lane must carry the same weighing number, since a later reprint works
    // from the lane's weighInfo.
    EXPECT_EQ(tickets.printed[0].entry.carArriveNo, l.weighInfo.carArriveNo);
    EXPECT_EQ(l.ticks, 0);

    // A lane weighed already tells the driver to leave.
    talk.announced.clear();
    // The repeated call is refused because the visit is done, so there is neither a second record
    // nor a second ticket.
    EXPECT_EQ(weighLaneA(), false);
    EXPECT_EQ(talk.announced.at(0),
              (Announcement{QStringLiteral("车号:") + Plate + QStringLiteral("过磅已完成，请下地磅"), 0}));
    EXPECT_EQ(tickets.printed.size(), 1u);
}

TEST_F(WeighingFixture, SecondWeighingTicketWithoutArriveNumberFailsVisiblyAndCanBeTriedAgain) {
    backend.entry.carFlag = QStringLiteral("2");
    // A second weighing takes its number from the entry found. With that empty the weighing can
    // still be recorded, but the ticket cannot be printed.
    backend.entry.carArriveNo.clear();
    admit(laneA, Plate, 1);
    // A failed ticket does not undo the weighing: the result is true and the lane is done, because
    // the back-end already has the record.
    ASSERT_EQ(weighLaneA(), true);
    EXPECT_TRUE(laneA.lane().done);
    EXPECT_TRUE(tickets.printed.empty());
    const QString failed =
        QStringLiteral("车号:") + Plate + QStringLiteral(" 打印失败:") + Station::NoWeighingNumberText;
    EXPECT_TRUE(talk.memo.contains(failed));
    EXPECT_TRUE(talk.progress.contains(Station::PrintFailedText));
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog")).contains(failed));

    // 补打 tries the ticket again rather than calling the truck unweighed.
    weighA.BtnPrintBDClick();
    // The failure text normally starts with the weighing number; here that is empty and only
    // "补打失败" is left.
    EXPECT_EQ(talk.announced.back(), (Announcement{QStringLiteral("补打失败"), 1}));
    // Once the lane has a number, the reprint goes through with the ticket of a second purchase
    // weighing, so the kind of ticket was not lost in the failed attempt.
    laneA.lane().weighInfo.carArriveNo = QStringLiteral("in0001");
    weighA.BtnPrintBDClick();
    ASSERT_EQ(tickets.printed.size(), 1u);
    EXPECT_EQ(tickets.printed[0].ticket, Station::BillTicket::StkInPurchase);
}

TEST_F(WeighingFixture, LookUpFailuresClearTheEntryAndTellTheDriver) {
    struct Case {
        int code;
        std::optional<CallOutcome> outcome; // unset: as the code gives it
        QStringList spoken;
    };
    // Without an explicit outcome, -1 counts as no answer and gives the network text, while 1 and
    // 500 give the back-end's words. An explicit outcome overrides this: -1 marked Answered no
    // longer speaks of the network.
    const Case cases[] = {
        {1, {}, {QStringLiteral("车号:") + Plate + QStringLiteral("没有找到单据")}},
        {-1, {}, {Station::NetworkFailedText}},
        {500, {}, {QStringLiteral("车号:") + Plate + QStringLiteral("没有找到单据")}},
        // Answered without an entry: the back-end's words, not the network text.
        {-1, CallOutcome::Answered, {QStringLiteral("车号:") + Plate + QStringLiteral("没有找到单据")}},
        // No answer, with the failure rule's own text.
        {500, CallOutcome::NoAnswer, {QStringLiteral("车号:") + Plate + QStringLiteral("没有找到单据")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        admit(laneA, Plate, 1);
        // A leftover value, so that the check below proves that a failed look-up clears it. If it
        // stayed, the lane could carry the bill type of an earlier look-up.
        laneA.lane().tableCode = QStringLiteral("x");
        backend.found = false;
        backend.failCode = c.code;
        backend.failOutcome = c.outcome;
        talk.announced.clear();
        EXPECT_EQ(weighLaneA(), false);
        EXPECT_EQ(talk.texts(), c.spoken);
        EXPECT_TRUE(laneA.lane().tableCode.isEmpty());
        EXPECT_TRUE(laneA.lane().phase.isEmpty());
    }
}

TEST_F(WeighingFixture, ReadingThatChangedDuringTheUploadsIsRefused) {
    core.settings.a.midEnabled = QStringLiteral("1");
    snapshots.paths.insert(1, QStringLiteral("Log/cam1/shot"));
    backend.uploads = {QStringLiteral("u/1.jpg")};
    // Only the first of the three readings changes, while the upload runs. The pre-check has
    // already passed at 30.12, so the reading has to be checked again after the uploads and before
    // anything is recorded.
    backend.during[QStringLiteral("upload")] = [this] { laneA.lane().weightValue = QStringLiteral("31.5"); };
    EXPECT_EQ(weighLaneA(), false);
    ASSERT_FALSE(talk.announced.empty());
    EXPECT_EQ(talk.announced.back(), (Announcement{QStringLiteral("31.5地磅重量未稳定,请稍等5秒后重复操作"), 1}));
    EXPECT_TRUE(backend.weighCalls().isEmpty());
}

TEST_F(WeighingFixture, WeighingAnsweredAfterTheVisitEndedChangesNothingOnTheNewVisit) {
    const QString next = QStringLiteral("粤C99999");
    // The hook runs inside the fake's weigh call, so the visit is exchanged after the request has
    // gone out and before its answer is handled.
    backend.during[QStringLiteral("purOnceWeigh")] = [&] {
        // The light curtains finish the lane while the back-end answers; the next truck comes in.
        laneA.ResetLane();
        admit(laneA, next, 11);
    };
    // False although the back-end recorded the weighing: the result speaks for the visit on the
    // lane, and that one has not been weighed.
    EXPECT_EQ(weighLaneA(), false);
    const Station::Lane& l = laneA.lane();
    EXPECT_EQ(l.admittedPlate, next);
    EXPECT_FALSE(l.done);
    EXPECT_EQ(l.phase, QStringLiteral("进场过磅"));
    EXPECT_TRUE(l.weighInfo.carArriveNo.isEmpty());
    // Barrier 1 or 11 opening now would act for the new visit, so the late answer opens none.
    EXPECT_TRUE(cameras.gates.isEmpty());
    // The recorded weighing is the earlier truck's: its ticket prints.
    ASSERT_EQ(tickets.printed.size(), 1u);
    EXPECT_EQ(tickets.printed[0].entry.carNo, Plate);
    EXPECT_TRUE(talk.memo.last().contains(QStringLiteral("后台已记录称重")));
    EXPECT_TRUE(talk.memo.last().contains(Plate));
    // The running mark must be released on this path too, or the new truck could not be weighed.
    EXPECT_FALSE(weighA.weighing());
}

TEST_F(WeighingFixture, LostWeighingAnswerLeavesTheVisitAtOneWeighing) {
    // The back-end records the first weighing, but its answer never reaches the station.
    backend.results[QStringLiteral("purOnceWeigh")] = false;
    // The entry moves to its second phase while the call reports failure. That is the only trace
    // of the lost record the station can find later.
    backend.during[QStringLiteral("purOnceWeigh")] = [this] { backend.entry.carFlag = QStringLiteral("2"); };
    // The first tick sends the weighing and loses its answer. The second looks the bill up, finds
    // flag 2 where the visit was admitted for its first weighing, and stops. The third shows that
    // a stopped visit stays silent.
    for (int tick = 0; tick < 3; ++tick) {
        weighA.WeighTimerTick();
        timers.fireAll();
    }
    const Station::Lane& l = laneA.lane();
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    // No ticket and no open barrier: the station suspects a record but holds no confirmed weighing
    // to print or to let the truck out on.
    EXPECT_TRUE(tickets.printed.empty());
    EXPECT_TRUE(cameras.gates.isEmpty());
    EXPECT_FALSE(l.done);
    EXPECT_EQ(l.phase, QStringLiteral("进场过磅"));
    const QString told = QStringLiteral("车号:") + Plate + QStringLiteral(" 本次过磅可能已记录,请联系管理员处理");
    EXPECT_EQ(talk.announced, (std::vector<Announcement>{{told, 1}})); // once, not at every tick
    const QString error = dayLog(QStringLiteral("ErrorLog"));
    EXPECT_TRUE(error.contains(QStringLiteral(" 单据:DH001/E1 入场时状态:进场过磅 当前状态:出场过磅")))
        << error.toStdString();

    // The staff's weigh button gets the same answer and records nothing.
    weighA.BtnWeightClick();
    timers.fireAll();
    // A second purOnceWeigh, or a purTwiceWeigh with the truck still loaded as before, would spoil
    // the bill; neither may be sent within this visit.
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_EQ(talk.announced.back(), (Announcement{told, 1}));

    // Cleared and admitted again, the truck is in its second weighing and is weighed.
    admit(laneA, Plate, 1);
    // A new admission takes its phase from the entry as it now stands, flag 2, so entry and visit
    // agree again and the second weighing may run.
    weighA.WeighTimerTick();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), (QStringList{QStringLiteral("purOnceWeigh"), QStringLiteral("purTwiceWeigh"),
                                                 QStringLiteral("saveStkInPurchase")}));
    EXPECT_TRUE(laneA.lane().done);
}

// The back-end records a weighing but its answer is lost: after a second
// weighing the next look-up finds the bill closed, after a first one in its
// second phase. The lane weighs that truck no more and says so once; after a
// second weighing it writes no stock bill and leaves the figures for entry by
// hand. The truck counts as sent off: once it has left the scale the lane
// frees itself, without reminding the departed driver.
TEST_F(WeighingFixture, LostWeighingAnswerStopsTheVisitAndTheLaneFreesOnceTheScaleIsEmpty) {
    struct Case {
        int lane;
        const char* tableCode;
        const char* carFlag; // "2": a second weighing
        const char* call;
        QString failLog; // after the bill's number; empty: nothing expected
    };
    const QString closed = QStringLiteral(" 二次过磅未收到结果,单据已关闭,称重可能已记录");
    const QString figures = QStringLiteral(" 一次重量:14.5 二次重量:30.12 净重:15.62");
    // Only second weighings expect a line in the fail log, as only they would have written a stock
    // bill. Its net weight is the difference of the two figures: 30.12 - 14.5 = 15.62.
    const Case cases[] = {
        {1, "pur_arrival_entry", "2", "purTwiceWeigh", closed + ",未生成采购入库单,请核对后手工录入" + figures},
        {2, "pur_arrival_entry", "2", "purTwiceWeigh", closed + ",未生成采购入库单,请核对后手工录入" + figures},
        {1, "sal_order_entry", "2", "salTwiceWeigh", closed + ",未生成销售出库单,请核对后手工录入" + figures},
        {2, "sal_order_entry", "2", "salTwiceWeigh", closed + ",未生成销售出库单,请核对后手工录入" + figures},
        {2, "pur_arrival_entry", "1", "purOnceWeigh", {}},
        {1, "sal_order_entry", "1", "salFirstWeigh", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " lane " + std::to_string(c.lane));
        Station::LaneControl& control = c.lane == 1 ? laneA : laneB;
        Station::LaneWeighing& weighing = c.lane == 1 ? weighA : weighB;
        Station::Lane& l = control.lane();
        const QString plate = c.lane == 1 ? Plate : QStringLiteral("粤B54321");
        const bool second = QString::fromLatin1(c.carFlag) == QLatin1String("2");
        // The fakes are shared by all rows, and a second-weighing row leaves the bill not found;
        // without this the next row could not be looked up.
        backend.found = true;
        backend.calls.clear();
        backend.results.clear();
        backend.during.clear();
        backend.entry.tableCode = QString::fromLatin1(c.tableCode);
        backend.entry.carFlag = QString::fromLatin1(c.carFlag);
        backend.entry.stockId = QStringLiteral("S1");
        backend.entry.carArriveWeightAmount = second ? QStringLiteral("14.5") : QString();
        admit(control, plate, control.description().leftCamera);
        steady(l, QStringLiteral("30.12"));
        backend.results[QString::fromLatin1(c.call)] = false;
        // Imitates the back-end after recording: a second weighing closes the bill, so it is no
        // longer found, and a first one moves it on to flag 2. The station sees only the failed
        // call.
        backend.during[QString::fromLatin1(c.call)] = [this, second] {
            if (second) {
                backend.found = false;
                backend.failMsg = QStringLiteral("没有可过磅的送货单或提货单");
            } else {
                backend.entry.carFlag = QStringLiteral("2");
            }
        };
        talk.announced.clear();
        for (int tick = 0; tick < 3; ++tick) {
            weighing.WeighTimerTick();
            timers.fireAll();
        }
        EXPECT_EQ(backend.weighCalls(), QStringList{QString::fromLatin1(c.call)}); // and no stock bill
        EXPECT_FALSE(l.done);
        EXPECT_TRUE(tickets.printed.empty());
        const QString told = QStringLiteral("车号:") + plate + QStringLiteral(" 本次过磅可能已记录,请联系管理员处理");
        // Three ticks, one announcement, and on the truck's own lane.
        EXPECT_EQ(talk.announced, (std::vector<Announcement>{{told, c.lane}}));
        const QString error = dayLog(QStringLiteral("ErrorLog"));
        EXPECT_TRUE(error.contains(QStringLiteral("车号:") + plate + QStringLiteral(" 单据:DH001/E1 入场时状态:") +
                                   (second ? QStringLiteral("出场过磅 当前状态:没有可过磅的送货单或提货单")
                                           : QStringLiteral("进场过磅 当前状态:出场过磅"))))
            << error.toStdString();
        if (!c.failLog.isEmpty()) {
            const QString fail = dayLog(QStringLiteral("FailLog"));
            EXPECT_TRUE(fail.contains(QStringLiteral("车号:") + plate + QStringLiteral(" 单据:DH001/E1") + c.failLog))
                << fail.toStdString();
        }

        // The truck drives off the scale.
        steady(l, QStringLiteral("0"));
        int ticks = 0;
        // The cap of 200 only keeps the loop from running on if the lane never frees itself; the
        // limit that counts is the 10 rounds checked below.
        for (; ticks < 200 && !l.isFree(); ++ticks) {
            control.CurtainsWhileWaiting(false);
        }
        EXPECT_TRUE(l.isFree());
        EXPECT_LE(ticks, 10);
        // The one announcement is the earlier warning, so freeing the lane added none.
        EXPECT_EQ(talk.announced.size(), 1u); // no "请快上磅称重"
    }
}

// A weighing whose answer was lost, the truck then standing in its exit
// curtain as it waits to leave: the pre-check refuses every weighing, and the
// look-up, which records nothing, decides all the same that the bill moved on.
TEST_F(WeighingFixture, LostWeighingIsDecidedByTheLookUpWhileThePreCheckRefuses) {
    backend.results[QStringLiteral("purOnceWeigh")] = false;
    backend.during[QStringLiteral("purOnceWeigh")] = [this] { backend.entry.carFlag = QStringLiteral("2"); };
    weighA.WeighTimerTick();
    timers.fireAll();
    Station::Lane& l = laneA.lane();
    // After the lost answer the weighing is only in doubt. The visit is stopped when a later
    // look-up shows that the bill has moved on, so the two states are kept apart.
    ASSERT_TRUE(l.unconfirmedWeighing.has_value());
    ASSERT_FALSE(l.weighingStopped);
    // Curtains are switched on only now; had they been on with this state before, the first
    // weighing would have been refused and no answer could have been lost.
    core.settings.a.rasterEnabled = true;
    l.entryCamera = 1;
    l.leftCurtainState = QStringLiteral("0");
    l.rightCurtainState = QStringLiteral("1"); // its nose in the exit curtain
    // The pre-check refuses here, since curtain 2 is the nose for a truck from camera 1. The
    // look-up for the doubtful weighing must therefore not wait for a passed pre-check.
    weighA.WeighTimerTick();
    timers.fireAll();
    EXPECT_TRUE(l.weighingStopped);
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_TRUE(
        talk.memo.join(QLatin1Char('\n'))
            .contains(QStringLiteral("车号:") + Plate + QStringLiteral(" 本次过磅可能已记录,请联系管理员处理")));
}

// The lane's reset drops the curtain states it had read: readings taken
// before it may show a truck where it stood in a curtain, so a weighing
// settles only on readings taken after the reset.
TEST_F(WeighingFixture, ResetLaneWeighsOnlyOnReadingsTakenAfterIt) {
    core.settings.rasterIP = QStringLiteral("10.0.0.9");
    core.settings.a.rasterEnabled = true;
    Station::Lane& l = laneA.lane();
    // The two counters tell how many readings were taken and from which one the curtain states
    // count. Equal at 10, they pass the pre-check below, which shows that the setup itself is in
    // order.
    l.readingsTaken = 10;
    l.curtainsReadFrom = 10;
    ASSERT_TRUE(weighA.PrecheckLane(QString()));
    l.leftCurtainState = QStringLiteral("1"); // the truck in its entry curtain
    laneA.ResetLane();
    admit(laneA, Plate, 1);
    steady(l, QStringLiteral("30.12"));
    // Plate and steady weight are back, but the counters still stand at 10, before the reset.
    // Accepting them would weigh on curtain states that the reset has thrown away.
    EXPECT_FALSE(weighA.PrecheckLane(QString()));
    l.readingsTaken = 13;
    // Both counters move on to 13, so the curtain states now come from readings after the reset
    // and the same lane passes.
    l.curtainsReadFrom = 13;
    EXPECT_TRUE(weighA.PrecheckLane(QString()));
}

// A weighing whose answer was lost stops the visit; should the truck on the
// scale meanwhile be another one (the staff swapped them by hand), the line
// tells the staff to type its plate, and once they do, that truck is weighed
// on its own bill. The same truck typed again stays stopped.
TEST_F(WeighingFixture, StoppedVisitTellsTheStaffToTypeAnotherTruckOnTheScaleAndWeighsIt) {
    backend.results[QStringLiteral("purOnceWeigh")] = false;
    backend.during[QStringLiteral("purOnceWeigh")] = [this] { backend.entry.carFlag = QStringLiteral("2"); };
    weighA.WeighTimerTick();
    timers.fireAll();
    // A second tick is needed: the first only loses the answer, and it is the look-up of the
    // second that stops the visit and writes the line.
    weighA.WeighTimerTick();
    timers.fireAll();
    Station::Lane& l = laneA.lane();
    ASSERT_TRUE(l.weighingStopped);
    const QString line = QStringLiteral("车号:") + Plate + QStringLiteral(" 本次过磅可能已记录,请联系管理员处理") +
                         QString::fromUtf8(Station::AnotherTruckDoubtText) +
                         QStringLiteral("如需过磅,请用改车牌输入磅上车辆的车牌;如需让其下磅,请按下A磅");
    EXPECT_EQ(talk.memo.count(line), 1) << talk.memo.join(QLatin1Char('\n')).toStdString();
    // The back-end would now answer normally, so a weighing that fails to appear below is held
    // back by the stopped visit and not by the fake.
    backend.results.clear();
    backend.during.clear();

    // The same truck, its bill entry the same: the weighing may have been recorded, nothing more is weighed.
    talk.plate = Plate;
    laneA.ChangePlate();
    // Typing the same plate must not count as a new truck, or the staff could weigh the same load
    // a second time by confirming its plate.
    weighA.WeighTimerTick();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_TRUE(l.weighingStopped);

    // Another truck, with a bill entry of its own, stands on the scale.
    const QString other = QStringLiteral("粤A54321");
    // A first weighing is due again, with other bill and entry numbers. These tell the lane that
    // the doubt about E1 does not concern this truck.
    backend.entry.carFlag = QStringLiteral("1");
    backend.entry.billId = QStringLiteral("B2");
    backend.entry.billNo = QStringLiteral("DH002");
    backend.entry.entryId = QStringLiteral("E2");
    steady(l, QStringLiteral("20.26"));
    talk.plate = other;
    laneA.ChangePlate();
    weighA.WeighTimerTick();
    timers.fireAll();
    // The first call is the one whose answer was lost, the second belongs to the new truck.
    EXPECT_EQ(backend.weighCalls(), (QStringList{QStringLiteral("purOnceWeigh"), QStringLiteral("purOnceWeigh")}));
    ASSERT_EQ(backend.weighed.size(), 2u);
    EXPECT_EQ(backend.weighed.back().carNo, other);
    EXPECT_EQ(backend.weighed.back().entryId, QStringLiteral("E2"));
    EXPECT_EQ(backend.weighed.back().carArriveWeightAmount, QStringLiteral("20.26"));
    EXPECT_TRUE(l.done);
}

TEST_F(WeighingFixture, PlateChangeIsKeptOutOfARunningWeighing) {
    const QString other = QStringLiteral("粤A54321");
    talk.plate = other;
    const Announcement running{QStringLiteral("正在过磅,不能改车牌"), 1};
    const Announcement weighed{QStringLiteral("过磅已完成,不能修改车牌.建议称重前改"), 1};

    // A click handled while the weigh call waits for the back-end: refused, the keyboard stays shut.
    backend.during[QStringLiteral("purOnceWeigh")] = [this] { laneA.ChangePlate(); };
    weighA.WeighTimerTick();
    timers.fireAll();
    // The refusal comes before the plate is asked for; a keyboard opened here would let the plate
    // change under a weighing already sent.
    EXPECT_EQ(talk.platesAsked, 0);
    EXPECT_EQ(talk.announced, std::vector<Announcement>{running});
    EXPECT_TRUE(laneA.lane().done);
    EXPECT_EQ(cameras.gates, QList<int>{11});
    EXPECT_EQ(tickets.printed.size(), 1u);
    // One more tick shows that the refused click did not reopen the finished visit.
    weighA.WeighTimerTick();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});

    // The keyboard was opened before the weighing, which starts or finishes while it is up.
    struct Case {
        const char* name;
        bool finishes;
        QString told;
    };
    for (const Case& c :
         {Case{"weighing still running", false, running.text}, Case{"weighing finished", true, weighed.text}}) {
        SCOPED_TRACE(c.name);
        admit(laneA, Plate, 1);
        tickets.printed.clear();
        talk.announced.clear();
        backend.during.clear();
        // Runs while the plate keyboard is up, after ChangePlate has passed its first check. The
        // lane must therefore be checked again when the plate comes back, before 粤A54321 replaces
        // the weighed plate.
        talk.duringPlate = [&] {
            weighA.WeighTimerTick(); // the snapshot wait holds the weighing
            if (c.finishes) {
                timers.fireAll();
            }
        };
        // The left picture's upload brings a timer wait, which is what keeps the weighing running
        // while the keyboard is open.
        core.settings.a.midEnabled = QStringLiteral("1");
        snapshots.paths.insert(1, QStringLiteral("Log/cam1/shot"));
        backend.uploads = {QStringLiteral("u/1.jpg")};
        laneA.ChangePlate();
        // In the first case this finishes the weighing that was still waiting; in the second it
        // was finished by the hook.
        timers.fireAll();
        EXPECT_TRUE(talk.texts().contains(c.told));
        const Station::Lane& l = laneA.lane();
        // Had the new plate been taken, the recorded weighing and its ticket would stand under a
        // plate that was not weighed.
        EXPECT_EQ(l.admittedPlate, Plate);
        EXPECT_EQ(l.phase, Station::PhaseDone);
        EXPECT_EQ(tickets.printed.size(), 1u);
        EXPECT_EQ(tickets.printed[0].entry.carNo, Plate);
        // The weighed truck's ticket can be printed again.
        weighA.BtnPrintBDClick();
        EXPECT_EQ(tickets.printed.size(), 2u);
    }
}

TEST_F(WeighingFixture, AutoClearDoesNotWeighTheOldTruckForTheNextOne) {
    core.settings.finishWeightAutoClear = true;
    const QString next = QStringLiteral("粤C99999");
    laneA.lane().waitingPlate = next; // queued while the lane was busy
    laneA.lane().lastCamera = 1;
    EXPECT_EQ(weighLaneA(), true);
    ASSERT_EQ(laneA.lane().admittedPlate, next); // admitted at once, by force
    // Set by hand to a phase in which a weighing is due, so that only the wait for an empty scale
    // can hold it back.
    laneA.lane().phase = QStringLiteral("进场过磅");
    EXPECT_TRUE(weighA.needsEmptyScale());

    // The weighed truck still stands on the scale: neither the timer nor the button weighs.
    backend.calls.clear();
    weighA.WeighTimerTick();
    timers.fireAll();
    weighA.BtnWeightClick();
    timers.fireAll();
    // Not even the bill is looked up. Without this hold the weight of the truck just finished
    // would be recorded for 粤C99999.
    EXPECT_TRUE(backend.calls.isEmpty());
    EXPECT_EQ(talk.texts().last(), Station::ScaleNotClearedText);

    // It drives off; the next truck drives on and is weighed.
    steady(laneA.lane(), QStringLiteral("0"));
    // A single reading of 0 is not relied on here; the helper plays the truck's leaving, and only
    // then is the hold expected to be gone.
    truckLeavesA();
    EXPECT_FALSE(weighA.needsEmptyScale());
    steady(laneA.lane(), QStringLiteral("18.4"));
    weighA.WeighTimerTick();
    timers.fireAll();
    ASSERT_EQ(backend.weighed.size(), 2u);
    EXPECT_EQ(backend.weighed[1].carNo, next);
    EXPECT_EQ(backend.weighed[1].carArriveWeightAmount, QStringLiteral("18.4"));
    EXPECT_TRUE(laneA.lane().isFree()); // weighed and cleared at once, no other truck waiting
}

TEST_F(WeighingFixture, TruckAdmittedByAutoClearGetsItsBarrierOnceTheScaleReadsEmpty) {
    core.settings.finishWeightAutoClear = true;
    const QString next = QStringLiteral("粤C99999");
    laneA.lane().waitingPlate = next; // queued at the entry camera while the lane was busy
    laneA.lane().lastCamera = 1;
    ASSERT_EQ(weighLaneA(), true);
    ASSERT_EQ(laneA.lane().admittedPlate, next);
    // The next truck is admitted but its entry barrier stays shut, because it would otherwise
    // drive onto a scale that is still occupied.
    EXPECT_EQ(cameras.gates, QList<int>{11}); // the weighed truck's exit only
    cameras.led.clear();

    weighA.OnScaleReading(); // the weighed truck still on the scale
    EXPECT_EQ(cameras.gates, QList<int>{11});
    steady(laneA.lane(), QStringLiteral("0"));
    truckLeavesA();
    weighA.WeighTimerTick();
    // Barrier 1, on the side where the next truck waits, opens only after the scale reads empty.
    // The 11 before it was the weighed truck's exit.
    EXPECT_EQ(cameras.gates, (QList<int>{11, 1}));
    EXPECT_EQ(cameras.led, QStringList{QStringLiteral("1:") + next + QStringLiteral("请上磅")});
}

// The barrier that lets the next truck on once the scale is clear answers
// late, that it stayed shut, after that truck came on by another way (the
// staff lifted it by hand), was weighed and cleared: it stands at no barrier,
// and is told nothing about one.
TEST_F(WeighingFixture, LateShutAnswerForATruckThatCameOnMeanwhileTellsNothing) {
    core.settings.finishWeightAutoClear = true;
    const QString next = QStringLiteral("粤C99999");
    laneA.lane().waitingPlate = next;
    laneA.lane().lastCamera = 1;
    ASSERT_EQ(weighLaneA(), true);
    ASSERT_EQ(laneA.lane().admittedPlate, next);
    steady(laneA.lane(), QStringLiteral("0"));
    // Set after the weighed truck's exit barrier has been answered, so the one answer held back is
    // that of the entry barrier.
    cameras.holdAnswers = true;
    truckLeavesA();
    weighA.WeighTimerTick();
    ASSERT_EQ(cameras.gates, (QList<int>{11, 1}));
    ASSERT_EQ(cameras.held.size(), 1u);
    cameras.holdAnswers = false;

    steady(laneA.lane(), QStringLiteral("18.4"));
    // The new load is read before the timer runs, so the lane knows of a truck on the scale
    // although the entry barrier has not answered.
    weighA.OnScaleReading();
    weighA.OnScaleReading();
    weighA.WeighTimerTick();
    timers.fireAll();
    ASSERT_EQ(backend.weighed.size(), 2u);
    ASSERT_TRUE(laneA.lane().isFree());
    // The barrier reports that it stayed shut, but the visit it was opened for is over. The answer
    // must be dropped and not told to whoever is on the lane now.
    cameras.answerHeld(false);
    for (const QString& text : talk.memo + talk.texts()) {
        EXPECT_FALSE(text.contains(QStringLiteral("入口道闸未能打开"))) << text.toStdString();
    }
}

TEST_F(WeighingFixture, HoldAfterAutoClearEndsWithTheVisit) {
    weighA.RequireEmptyScale();
    EXPECT_TRUE(weighA.needsEmptyScale());
    // The reset ends the hold without any empty reading, so a hold cannot outlive its visit and
    // block a later one.
    laneA.ResetLane();
    EXPECT_FALSE(weighA.needsEmptyScale());
}

// ---- timer and buttons -------------------------------------------------------------------------------------------

TEST_F(WeighingFixture, TimerWeighsOnlyATruckOnTheScaleAndKeepsItsGuardAcrossTheWaits) {
    core.settings.a.midEnabled = QStringLiteral("1");
    snapshots.paths.insert(1, QStringLiteral("Log/cam1/shot"));
    backend.uploads = {QStringLiteral("u/1.jpg")};
    // Below the 0.8 minimum, so the timer does not even look up a bill.
    steady(laneA.lane(), QStringLiteral("0.5"));
    weighA.WeighTimerTick();
    EXPECT_TRUE(backend.calls.isEmpty());

    steady(laneA.lane(), QStringLiteral("30.12"));
    weighA.WeighTimerTick();
    ASSERT_EQ(timers.pending.size(), 1u); // waiting after the left picture
    // The guard has to hold across the wait and not just for the length of the tick; otherwise the
    // next tick would start a second weighing of the same truck.
    EXPECT_TRUE(laneA.lane().weighBusy);
    // The button and the timer do nothing meanwhile.
    weighA.BtnWeightClick();
    weighA.WeighTimerTick();
    // The click is dropped before the button is hidden, so it leaves no trace on the screen.
    EXPECT_TRUE(screen.events.isEmpty());
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("isWeigh 1")});

    timers.fireAll();
    EXPECT_FALSE(laneA.lane().weighBusy);
    EXPECT_TRUE(laneA.lane().done);
    weighA.WeighTimerTick(); // a weighed lane is not weighed again
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
}

TEST_F(WeighingFixture, GuardsAreClearedWhenAStepFails) {
    backend.during[QStringLiteral("isWeigh")] = [] { throw std::runtime_error("peer gone"); };
    // The exception must end inside the tick. The guards have to be released on that path as well,
    // or the lane would refuse to weigh from then on.
    weighA.WeighTimerTick();
    EXPECT_FALSE(laneA.lane().weighBusy);
    EXPECT_FALSE(weighA.weighing());
    weighA.BtnWeightClick();
    EXPECT_FALSE(laneA.lane().buttonBusy);
    // The button is hidden during the weighing and comes back although the step threw; a hidden
    // button would leave the staff unable to try again.
    EXPECT_EQ(screen.events, (QStringList{"weigh1 hidden", "weigh1 shown", "focus1"}));
}

TEST_F(WeighingFixture, WeighButtons) {
    // No device record: the box, then the reload.
    UnitOrvane::Loadometer.loadometerNo.clear();
    weighA.BtnWeightClick();
    EXPECT_EQ(screen.messages, QStringList{Station::BackendMissingText});
    EXPECT_EQ(screen.reloads, 1);
    // The button comes back here too, but without the focus that follows an ordinary attempt.
    EXPECT_EQ(screen.events, (QStringList{"weigh1 hidden", "weigh1 shown"}));
    UnitOrvane::Loadometer.loadometerNo = QStringLiteral("01");

    // No plate: the weigh button speaks on its lane, the password button on both.
    laneA.ResetLane();
    weighA.BtnWeightClick();
    talk.passwordAnswer = false;
    // The password is asked before the plate is checked, so a refused one leaves no announcement
    // about the missing plate.
    weighA.BtnWeightPasswordClick(); // refused: nothing
    talk.passwordAnswer = true;
    weighA.BtnWeightPasswordClick();
    EXPECT_EQ(talk.announced,
              (std::vector<Announcement>{{Station::NoPlateToWeighText, 1}, {Station::NoPlateToWeighText, 0}}));
    // Asked on both password clicks, and not by the plain weigh button.
    EXPECT_EQ(talk.passwordAsked, 2);
    EXPECT_FALSE(laneA.lane().buttonBusy);
}

// ---- reprint -----------------------------------------------------------------------------------------------------

TEST_F(WeighingFixture, ReprintOnlyAfterAWeighingAndWithThePasswordWhenAsked) {
    weighA.BtnPrintBDClick();
    EXPECT_EQ(talk.announced.at(0), (Announcement{Station::NotWeighedNoReprintText, 1}));
    EXPECT_TRUE(tickets.printed.empty());

    ASSERT_EQ(weighLaneA(), true);
    // With this port setting a reprint asks for the password first; a refused one leaves the count
    // of tickets at 1.
    UnitOrvane::Loadometer.commPort = QStringLiteral("1");
    talk.passwordAnswer = false;
    weighA.BtnPrintBDClick();
    EXPECT_EQ(tickets.printed.size(), 1u);

    talk.passwordAnswer = true;
    // The printer fake still records the attempt, so the count goes up to 2 although the reprint
    // is reported as failed.
    tickets.result = false;
    screen.events.clear();
    weighA.BtnPrintBDClick();
    ASSERT_EQ(tickets.printed.size(), 2u);
    EXPECT_TRUE(tickets.printed[1].entry.reprintMark.isEmpty()); // the ticket as it came out after the weighing
    EXPECT_EQ(talk.announced.back(),
              (Announcement{laneA.lane().weighInfo.carArriveNo + QStringLiteral("补打失败"), 1}));
    EXPECT_EQ(screen.events, (QStringList{"reprint1 hidden", "reprint1 shown", "focus1"}));

    // The lane moved on while the password was asked: nothing is printed.
    talk.duringPassword = [this] { laneA.ResetLane(); };
    // The password is accepted, but the weighing it was given for has left the lane. The lane must
    // be checked again after the question, or the ticket would be printed from an emptied visit.
    weighA.BtnPrintBDClick();
    EXPECT_EQ(tickets.printed.size(), 2u);
}

} // namespace
