// How a weighed truck gets out when the lane cannot open its exit barrier by
// the usual rule, over the camera link against camera simulators on loopback:
// a weighing that the back-end recorded after its visit ended, and a truck
// that came in by a plate typed in (no entry camera).

#include "tests/station/CameraLinkSupport.h"
#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include "devices/UnitCarnoCamera.h"
#include "platform/platecam/CameraLink.h"
#include "sim/lib/PlateCameraSim.h"

#include <functional>

namespace {

using CameraLinkTest::ToStation;
using Station::LaneControl;
using TestSupport::processUntil;
using UnitCarnoCamera::CameraById;
using WeighTest::FakeLaneBackend;

using CameraLinkTest::LaneA;
using CameraLinkTest::LaneB;
using CameraLinkTest::LaneCase;


// One lane with both its plate cameras on simulators, the weighing back-end
// holding the truck's bill due for its first weighing, and tickets recorded.
class WeighedTruckExit : public StationCoreFixture, public ::testing::WithParamInterface<LaneCase> {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        c = GetParam();
        bills.entry.tableCode = c.lane == 2 ? core.tableCodeSale : core.tableCodePurchase;
        bills.entry.carFlag = QStringLiteral("1");
        ASSERT_TRUE(left.start());
        ASSERT_TRUE(right.start());
        Link::ClientOptions o;
        o.connectTimeoutMs = 1000;
        o.requestTimeoutMs = 1000;
        o.reconnectDelayMs = 50;
        UnitCarnoCamera::InitCarnoCameras(std::make_shared<PlateCamera::CameraLink>(o));
        for (const auto& [id, sim] : {std::pair{c.entry, &left}, std::pair{c.exit, &right}}) {
            CameraById(id)->targetWindow = &target;
            ASSERT_TRUE(CameraById(id)->OpenCamera(sim->cameraAddress(), nullptr));
        }
        ASSERT_TRUE(processUntil([&] { return target.online[c.entry] == 1 && target.online[c.exit] == 1; }));
        reading(QStringLiteral("0"));
    }
    void TearDown() override {
        UnitCarnoCamera::FreeCarnoCameras();
        StationCoreFixture::TearDown();
    }

    Station::StationLinks cameraLinks() {
        Station::StationLinks l = links();
        l.cameras = &carno;
        l.plateEvents = &carno;
        l.backend = &bills;
        l.timers = &retries;
        return l;
    }
    LaneControl& lane() { return onCameras.lane(c.lane); }
    // The cameras' answers to the barrier commands and second looks the lanes sent, waited for.
    bool answered() { return CameraLinkTest::answersIn(onCameras); }
    // 下A磅 / 下B磅, its barrier's answer waited for: whether the leave went through.
    bool downClick() { return CameraLinkTest::downClick(onCameras, c.lane); }
    Station::Lane& state() { return lane().lane(); }
    Sim::PlateCameraSim& sim(int camera) { return camera == c.entry ? left : right; }
    int gates() const { return left.gateRequests() + right.gateRequests(); }

    void reading(const QString& weight) {
        state().weightValue = state().weightValue2 = state().weightValue3 = weight;
        state().stableLight = true;
        weighing.OnScaleReading();
    }
    void truckLeaves() {
        for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
            reading(QStringLiteral("0"));
        }
    }
    // The camera reads the plate; the event is not handed to the lane, as
    // for a camera whose recognition is off.
    void cameraReads(int camera, const QString& p) {
        const int seen = target.plates;
        sim(camera).sendPlate(p);
        ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    }
    // The plate typed in by the staff with no camera to name (改车牌 on a free lane, whose cameras read nothing of it).
    void admitTyped() {
        lane().AdmitPlate(plate, QString(), true, Station::NoCamera);
        ASSERT_EQ(state().admittedPlate, plate);
        ASSERT_EQ(state().entryCamera, Station::NoCamera);
    }
    bool memoHas(const QString& text) const { return talk.memo.contains(text); }
    bool memoMentions(const QString& part) const { return !talk.memo.filter(part).isEmpty(); }
    QString shutText() const {
        return QStringLiteral("车号:%1 地磅%2出口道闸未能打开,请联系管理员").arg(plate, c.letter);
    }

    LaneCase c = LaneA;
    const QString plate = QStringLiteral("粤A12345");
    Sim::PlateCameraSim left;
    Sim::PlateCameraSim right;
    Station::CarnoCameras carno;
    FakeLaneBackend bills;
    WeighTest::ManualTimers retries;
    WeighTest::FakeTickets printed;
    Station::BillTicketPrint tickets{core, printed, talk, retries};
    Station::StationControl onCameras{core, cameraLinks()};
    Station::LaneWeighing weighing{onCameras.lane(GetParam().lane), Station::WeighingPorts{nullptr, nullptr, &tickets}};
    ToStation target{onCameras, ToStation::Forward::OnLine};
};

// 清 answered 是 while the weighing's back-end call runs: the back-end
// records the weighing all the same. The truck counts as weighed, its ticket
// prints, the staff are told how it gets out, and its exit barrier is owed to
// it: opened at once while its load stands still, or, when the relay refuses,
// by 下磅. The truck admitted next waits behind it.
TEST_P(WeighedTruckExit, WeighingRecordedAfterTheVisitEndedIsTheTrucksWeighing) {
    const struct {
        const char* what;
        bool relayWorks;
    } cases[] = {{"exit relay works", true}, {"exit relay refuses", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        truckLeaves();
        lane().ResetLane();
        talk.memo.clear();
        printed.printed.clear();
        bills.weighed.clear();
        const int exitBefore = right.gateRequests();
        right.setGateAnswer(k.relayWorks ? Sim::PlateCameraSim::GateAnswer::Result
                                         : Sim::PlateCameraSim::GateAnswer::Refusal);
        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        ASSERT_EQ(state().admittedPlate, plate);
        reading(QStringLiteral("30.12"));
        reading(QStringLiteral("30.12"));
        talk.yesNo = true;
        bills.during[QString::fromLatin1(c.lane == 2 ? "salFirstWeigh" : "purOnceWeigh")] = [&] { lane().ClearLane(); };
        std::optional<bool> result;
        weighing.BillWeighLane(QString(), true, [&result](bool ok) { result = ok; });
        bills.during.clear();
        ASSERT_EQ(result, false);
        ASSERT_TRUE(state().isFree());
        ASSERT_EQ(bills.weighed.size(), 1u);

        EXPECT_TRUE(state().earlierTruck.weighed());
        EXPECT_EQ(state().earlierTruck.plate, plate);
        ASSERT_EQ(printed.printed.size(), 1u);
        EXPECT_EQ(printed.printed[0].entry.carNo, plate);
        EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 后台已记录称重").arg(plate)));
        EXPECT_TRUE(memoMentions(
            QStringLiteral(",但车道已换车,未记入当前车道;该车按已过磅处理,如仍在地磅%1上,请按下%1磅让其下磅")
                .arg(c.letter)));
        ASSERT_TRUE(processUntil([&] { return right.gateRequests() == exitBefore + 1 && !state().owedExit.asking; }));
        EXPECT_EQ(state().owedExit.isOwed(), !k.relayWorks);
        EXPECT_EQ(memoHas(QStringLiteral("车号:%1 地磅%2出口道闸已打开(后台已记录称重)").arg(plate, c.letter)),
                  k.relayWorks);

        // The next truck typed in waits behind it: nothing is weighed at its load.
        talk.plate = QStringLiteral("粤D77777");
        lane().ChangePlate();
        ASSERT_EQ(state().admittedPlate, QStringLiteral("粤D77777"));
        reading(QStringLiteral("30.12"));
        weighing.WeighTimerTick();
        EXPECT_EQ(bills.weighed.size(), 1u);

        if (!k.relayWorks) {
            right.setGateAnswer(Sim::PlateCameraSim::GateAnswer::Result);
            EXPECT_TRUE(downClick());
            EXPECT_EQ(right.gateRequests(), exitBefore + 2);
            EXPECT_FALSE(state().owedExit.isOwed());
            EXPECT_EQ(talk.announced.back().text, QStringLiteral("请拿小票下磅,没有则联系管理员补打"));
            EXPECT_FALSE(state().leave);
        }
    }
}

// While the weighing's back-end call runs, the weighed truck drives off as
// another drives on, the scale never empty between them. The load read when
// the weighing ends stands off the weight the truck was weighed at: its exit
// barrier does not open in front of the truck now on the scale, but is owed,
// and the staff are told. A load within the spread of that weight is the
// truck's own: its barrier opens as ever.
TEST_P(WeighedTruckExit, WeighingThatEndsOverAnotherLoadOpensNoExitBarrier) {
    const struct {
        const char* what;
        const char* load; // read while the weighing call runs
        bool opens;
    } cases[] = {
        {"another truck's load", "21.40", false},
        {"the truck's own load, a little off", "30.40", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        truckLeaves();
        lane().ResetLane();
        lane().ClearLane();
        talk.memo.clear();
        bills.weighed.clear();
        const int exitBefore = right.gateRequests();
        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        ASSERT_EQ(state().admittedPlate, plate);
        reading(QStringLiteral("30.12"));
        reading(QStringLiteral("30.12"));
        bills.during[QString::fromLatin1(c.lane == 2 ? "salFirstWeigh" : "purOnceWeigh")] = [&] {
            reading(QString::fromLatin1(k.load));
        };
        std::optional<bool> result;
        weighing.BillWeighLane(QString(), true, [&result](bool ok) { result = ok; });
        bills.during.clear();
        ASSERT_EQ(result, true);
        ASSERT_EQ(bills.weighed.size(), 1u);
        answered();
        EXPECT_EQ(right.gateRequests(), exitBefore + (k.opens ? 1 : 0));
        EXPECT_EQ(state().owedExit.isOwed(), !k.opens);
        EXPECT_EQ(memoMentions(QStringLiteral("车号:%1 地磅%2出口道闸暂不补开(").arg(plate, c.letter)), !k.opens);
    }
}

// A truck that came in by a plate typed in (no entry camera) is weighed: no
// exit barrier opens by itself, and the driver and the staff are told so.
// 下磅 then opens the lane's barrier opposite the camera that last read the
// truck, on the lane or after it was cleared at once; with none, the staff
// are told to open it by hand.
TEST_P(WeighedTruckExit, TypedPlateLeavesByTheEndOppositeTheCameraThatLastReadIt) {
    enum class Read { AtLeft, AtRight, Nowhere };
    const struct {
        const char* what;
        Read read;
        bool autoClear;
    } cases[] = {
        {"read last at the left camera", Read::AtLeft, false},
        {"read last at the right camera, the lane cleared at once", Read::AtRight, true},
        {"read by no camera", Read::Nowhere, false},
        {"read by no camera, the lane cleared at once", Read::Nowhere, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        truckLeaves();
        lane().ResetLane();
        talk.memo.clear();
        talk.announced.clear();
        core.settings.finishWeightAutoClear = k.autoClear;
        // Whatever the cameras read before, the plate last read at each is another truck's.
        cameraReads(c.entry, QStringLiteral("粤E00001"));
        cameraReads(c.exit, QStringLiteral("粤E00002"));
        ASSERT_NO_FATAL_FAILURE(admitTyped());
        const int leftBefore = left.gateRequests();
        const int rightBefore = right.gateRequests();
        reading(QStringLiteral("30.12"));
        reading(QStringLiteral("30.12"));
        weighing.WeighTimerTick();
        ASSERT_EQ(bills.weighed.size(), 1u);
        bills.weighed.clear();
        EXPECT_EQ(state().isFree(), k.autoClear);
        EXPECT_EQ(gates(), leftBefore + rightBefore);
        ASSERT_FALSE(talk.announced.empty());
        EXPECT_EQ(talk.announced.back().text, shutText());
        EXPECT_TRUE(talk.spoken.contains(shutText()));
        EXPECT_FALSE(state().owedExit.isOwed());

        if (k.read == Read::AtLeft) {
            ASSERT_NO_FATAL_FAILURE(cameraReads(c.entry, plate));
        } else if (k.read == Read::AtRight) {
            ASSERT_NO_FATAL_FAILURE(cameraReads(c.exit, plate));
        }
        EXPECT_TRUE(downClick());
        EXPECT_EQ(left.gateRequests(), leftBefore + (k.read == Read::AtRight ? 1 : 0));
        EXPECT_EQ(right.gateRequests(), rightBefore + (k.read == Read::AtLeft ? 1 : 0));
        EXPECT_EQ(talk.announced.back().text, QStringLiteral("请拿小票下磅,没有则联系管理员补打"));
        EXPECT_EQ(memoHas(QStringLiteral("车号:%1 地磅%2没有摄像头识别过该车,无法确定出口道闸,请人工打开出口道闸")
                              .arg(plate, c.letter)),
                  k.read == Read::Nowhere);
    }
}

// Sent off unweighed, a truck that came in by a plate typed in leaves the
// same way: by the end opposite the camera that last read it.
TEST_P(WeighedTruckExit, TypedPlateSentOffUnweighedLeavesByTheEndOppositeTheCameraThatLastReadIt) {
    ASSERT_NO_FATAL_FAILURE(admitTyped());
    reading(QStringLiteral("30.12"));
    ASSERT_NO_FATAL_FAILURE(cameraReads(c.exit, plate));
    const int leftBefore = left.gateRequests();
    EXPECT_TRUE(downClick());
    EXPECT_EQ(left.gateRequests(), leftBefore + 1);
    EXPECT_TRUE(state().leave);
    EXPECT_EQ(talk.announced.back().text, Station::SentOffText);
}

INSTANTIATE_TEST_SUITE_P(Lanes, WeighedTruckExit, ::testing::Values(LaneA, LaneB),
                         [](const auto& info) { return "Lane" + info.param.letter.toStdString(); });

} // namespace
