// The scale timer on the core: readings, failures, the service's restart and
// the test weights; one test against the scale simulator over HTTP.

#include "tests/common/TestSupport.h"
#include "tests/fakes/ScaleSimProgram.h"
#include "tests/station/StationCoreFixture.h"

namespace {

// Sets up both lanes with a scale port. The captions COM1 and COM2 are the keys under which the
// service's answer carries the lanes' readings, so they have to match the keys written by
// answer().
class StationScale : public StationCoreFixture {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        core.settings.weightIP = "192.168.1.5";
        core.settings.a.enabled = true;
        core.settings.a.caption = "COM1";
        core.settings.b.enabled = true;
        core.settings.b.caption = "COM2";
    }
    // Passing both values to one arg() call fills the places in a single pass, so a percent sign
    // inside the first value could not be taken for a place of the second.
    void answer(const QString& a, const QString& b) {
        scale.answer = QStringLiteral(R"({"COM1":%1,"COM2":%2})").arg(a, b);
    }
    // The value is inserted as it stands and the caller decides its JSON type: 25000 becomes a
    // number, while "18120" with its own quotes becomes a string. The stability is sent as a
    // string.
    static QString reading(const QString& value, const QString& stable = "true") {
        return QStringLiteral(R"({"value":%1,"stable":"%2"})").arg(value, stable);
    }
    static QString failure() { return R"({"code":-1,"_COMMON_CODE_":"-1","message":"连接失败"})"; }
};

TEST_F(StationScale, ReadingsInTonnesWithTheStabilityLight) {
    struct Case {
        QString value;
        QString stable;
        QString tonnes;
        bool lime;
    };
    // The service's value is divided by 1000 and rounded to four decimals: 987.66 gives 0.98766
    // and then 0.9877. The stability word is accepted in either case, and a value sent as a string
    // counts like a number.
    const Case cases[] = {
        {"25000", "true", "25", true},          {"987.66", "TRUE", "0.9877", true}, {"0", "true", "0", true},
        {"\"18120\"", "false", "18.12", false}, {"-50", "true", "-0.05", true},
    };
    for (const Case& c : cases) {
        answer(reading(c.value, c.stable), reading("0"));
        station.weightTimerTimer();
        EXPECT_EQ(a().weightValue, c.tonnes) << c.value.toStdString();
        EXPECT_EQ(a().weightDisplay, c.tonnes + " 吨");
        EXPECT_EQ(a().stableLight, c.lime) << c.value.toStdString();
        EXPECT_TRUE(a().weightValid);
    }
    EXPECT_EQ(scale.hosts.last(), "192.168.1.5");
    EXPECT_EQ(station.screen().clockText, "26-12-15 08:30");
}

TEST_F(StationScale, HistoryShiftsOncePerRealReading) {
    answer(reading("30120"), reading("0"));
    station.weightTimerTimer();
    answer(reading("30100"), reading("0"));
    // A tick that comes while the request waits finds the guard and adds nothing.
    scale.during = [&] { station.weightTimerTimer(); };
    station.weightTimerTimer();
    // Three calls of the timer led to two requests, so the nested one went back at the guard
    // without asking.
    EXPECT_EQ(scale.hosts.size(), 2);
    EXPECT_EQ(a().weightValue, "30.1");
    EXPECT_EQ(a().weightValue2, "30.12");
    EXPECT_EQ(a().weightValue3, "0");
    // Before these two ticks the history is 30.1, 30.12, 0. The first makes it 30.1, 30.1, 30.12,
    // the second 30.1 three times: equal readings shift the history as well.
    station.weightTimerTimer();
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue3, "30.1");
}

// Goes through the ways a reading can fail, in one sequence without resets, so the failure count
// runs on from 1 to 4 until a good reading sets it back.
TEST_F(StationScale, FailedReadingsShowTheFailureValueAndNeverAnEmptyScale) {
    scale.answer = failure();
    core.settings.b.enabled = false;
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue, "0.001");
    EXPECT_EQ(a().weightDisplay, "0.001 吨");
    EXPECT_FALSE(a().stableLight);
    EXPECT_FALSE(a().weightValid);
    // The failure value 0.001 lies below the 0.002 that a reload falls back to as the empty
    // weight, so a failed reading must be kept from passing as an empty scale.
    EXPECT_FALSE(laneA().scaleEmpty());
    EXPECT_EQ(b().weightValue, "0"); // a lane not in use reads 0
    EXPECT_TRUE(b().weightValid);
    EXPECT_EQ(core.weightFailCount, 1);

    // A port the answer lacks fails that lane only, and counts once.
    core.settings.b.enabled = true;
    answer(reading("0"), reading("0"));
    scale.answer = QStringLiteral(R"({"COM2":%1})").arg(reading("12000"));
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue, "0.001");
    EXPECT_FALSE(a().weightValid);
    EXPECT_EQ(b().weightValue, "12");
    EXPECT_TRUE(b().weightValid);
    EXPECT_EQ(core.weightFailCount, 2);

    // So does a value that is no number, and an answer that is no JSON.
    answer(R"({"value":"--","stable":"true"})", reading("0"));
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue, "0.001");
    scale.answer = "<html>";
    station.weightTimerTimer();
    EXPECT_EQ(b().weightValue, "0.001");
    // Two more failed ticks were added. The last one failed both lanes, yet it counts as one,
    // because the count goes by ticks and not by lanes.
    EXPECT_EQ(core.weightFailCount, 4);

    // The next good reading says so once.
    answer(reading("0"), reading("0"));
    station.weightTimerTimer();
    EXPECT_EQ(core.weightFailCount, 0);
    // The whole list is compared, so this also shows that the four failures before it wrote no
    // line.
    EXPECT_EQ(talk.memo, QStringList{"重新读取地磅数值成功！0 吨-0 吨"});
    EXPECT_TRUE(a().weightValid);
}

TEST_F(StationScale, TenFailuresWriteOneLineAndRestartOnlyAMissingLocalService) {
    struct Case {
        QString host;
        bool exists;
        bool running;
        int starts;
    };
    const Case cases[] = {
        {"127.0.0.1", true, false, 1},   {"http://127.0.0.1:44444", true, false, 1},
        {"127.0.0.1", true, true, 0},    {"127.0.0.1", false, false, 0},
        {"192.168.1.5", true, false, 0},
    };
    for (const Case& c : cases) {
        // The count lives in the core and carries over between cases; without this the tenth
        // failure would fall on a different tick.
        core.weightFailCount = 0;
        talk.memo.clear();
        scale.starts = 0;
        core.settings.weightIP = c.host;
        scale.exists = c.exists;
        scale.running = c.running;
        scale.answer = failure();
        // Nine failures stay silent, and the tenth, after the loop, writes the line and starts the
        // service.
        for (int i = 0; i < 9; ++i) {
            station.weightTimerTimer();
        }
        EXPECT_TRUE(talk.memo.isEmpty());
        EXPECT_EQ(scale.starts, 0);
        station.weightTimerTimer();
        EXPECT_EQ(talk.memo, QStringList{"读取地磅数值失败，请稍等5秒 或 重启地磅服务【旧电脑】"});
        EXPECT_EQ(scale.starts, c.starts) << c.host.toStdString();
    }
    // A service that answers with its own error code writes no line.
    core.weightFailCount = 0;
    talk.memo.clear();
    // This code is 1, whereas failure() sends -1. The ticks still count as failures up to ten, but
    // the line about the service is left out.
    scale.answer = R"({"code":1,"message":"COM3 busy"})";
    for (int i = 0; i < 10; ++i) {
        station.weightTimerTimer();
    }
    EXPECT_TRUE(talk.memo.isEmpty());
    EXPECT_EQ(core.weightFailCount, 10);
}

TEST_F(StationScale, TestWeightsStandInForTheScale) {
    // A test weight is given in the scale's own unit, so 1500 shows as 1.5 and counts as stable.
    // The other lane goes on using the real answer in the same tick.
    a().testWeight = "1500";
    answer(reading("0"), reading("40000", "false"));
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue, "1.5");
    EXPECT_TRUE(a().stableLight);
    EXPECT_EQ(b().weightValue, "40");
    EXPECT_FALSE(b().stableLight);

    a().testWeight = "0"; // an empty keypad entry is a test weight of 0
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue, "0");
    EXPECT_TRUE(a().stableLight);

    // Both lanes with test weights: the service is not asked.
    b().testWeight = "2000";
    // The number of requests is noted first, so the comparison after the tick shows that none was
    // added.
    const int asked = scale.hosts.size();
    station.weightTimerTimer();
    EXPECT_EQ(scale.hosts.size(), asked);
    EXPECT_EQ(b().weightValue, "2");

    // Both lanes off: zero, whatever the test weights.
    core.settings.a.enabled = false;
    core.settings.b.enabled = false;
    b().testWeight = "0.00";
    station.weightTimerTimer();
    EXPECT_EQ(a().weightValue, "0");
    EXPECT_FALSE(a().stableLight);
    EXPECT_EQ(a().weightValue2, "0"); // one shift for the tick
    EXPECT_EQ(b().weightValue, "0");

    // The keypad sets the test weight.
    talk.number = "800";
    laneB().TestWeightClick();
    EXPECT_EQ(talk.numbersAsked, QStringList{"重量"});
    EXPECT_EQ(b().testWeight, "800");
}

// Replaces the fake link with the real HTTP one on the simulator's port, to check the address, the
// parsing and the behaviour when the connection is gone.
TEST_F(StationScale, ReadsTheScaleSimulatorOverHttp) {
    ScaleSimProgram sim;
    // The simulator has to be started before its port is used for the link below. COM2 is given 40
    // and marked unstable, which must arrive as 0.04 with the light off.
    ASSERT_TRUE(sim.start({"COM1=18120", "COM2=40:unstable"}));

    Station::CommScale real(sim.port());
    EXPECT_EQ(real.url("127.0.0.1"), QStringLiteral("http://127.0.0.1:%1/getdata").arg(sim.port()));
    Station::StationLinks l = links();
    l.scale = &real;
    Station::StationControl withSim(core, l);
    core.settings.weightIP = "127.0.0.1";
    withSim.weightTimerTimer();
    EXPECT_EQ(a().weightDisplay, "18.12 吨");
    EXPECT_TRUE(a().stableLight);
    EXPECT_EQ(b().weightValue, "0.04");
    EXPECT_FALSE(b().stableLight);

    EXPECT_TRUE(sim.stop());
    // A refused connection ends in the same failure value and count as an error answer from the
    // service.
    withSim.weightTimerTimer(); // nobody answers now
    EXPECT_EQ(a().weightValue, "0.001");
    EXPECT_EQ(core.weightFailCount, 1);
}

} // namespace
