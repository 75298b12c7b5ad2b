// Weighings the lane holds back on what it knows of its deck: a truck the
// staff sent off unweighed (下磅), and a truck whose load is in doubt, on the
// station's core with the lane fakes and a weighing back-end that records
// every call.

#include "station/core/LaneStaffTexts.h"
#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include <QtGlobal>

#include <functional>
#include <ostream>

// Failures show the texts, not their bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Station::LaneControl;
using WeighTest::FakeLaneBackend;

struct LaneCase {
    int lane;
    int entry;
    QString plate;
};
const LaneCase LaneA{1, 1, QStringLiteral("闽A12345")};
const LaneCase LaneB{2, 12, QStringLiteral("闽B54321")};

// The Qt warnings written while one lives.
class QtWarnings final {
public:
    QtWarnings() {
        s_seen = &m_seen;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && s_seen != nullptr) {
                *s_seen << text;
            }
        });
    }
    ~QtWarnings() {
        qInstallMessageHandler(m_previous);
        s_seen = nullptr;
    }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    const QStringList& seen() const { return m_seen; }

private:
    static inline QStringList* s_seen = nullptr;
    QStringList m_seen;
    QtMessageHandler m_previous = nullptr;
};

class HeldWeighing : public StationCoreFixture, public ::testing::WithParamInterface<LaneCase> {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        c = GetParam();
        bills.entry.tableCode = c.lane == 2 ? core.tableCodeSale : core.tableCodePurchase;
        bills.entry.carFlag = QStringLiteral("1");
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
    }
    Station::StationLinks billLinks() {
        Station::StationLinks l = links();
        l.backend = &bills;
        return l;
    }
    LaneControl& lane() { return onBills.lane(c.lane); }
    Station::Lane& state() { return lane().lane(); }
    // A reading of the lane's scale, the same three times; stable or not.
    void reading(const QString& weight, bool stable = false) {
        state().weightValue = state().weightValue2 = state().weightValue3 = weight;
        state().stableLight = stable;
        ++state().readingsTaken;
        weighing.OnScaleReading();
    }
    // The truck admitted at its camera on the empty scale; its barrier opens.
    void admit() {
        lane().AdmitPlate(c.plate, QString(), false, c.entry);
        ASSERT_EQ(state().admittedPlate, c.plate);
    }
    // The weigh timer's tick and both weigh buttons; the texts told on the lane.
    QStringList weighEveryWay() {
        talk.announced.clear();
        weighing.WeighTimerTick();
        weighing.BtnWeightClick();
        weighing.BtnWeightPasswordClick();
        QStringList told;
        for (const auto& a : talk.announced) {
            told << a.text;
        }
        return told;
    }

    LaneCase c = LaneA;
    FakeLaneBackend bills;
    Station::StationControl onBills{core, billLinks()};
    Station::LaneWeighing weighing{onBills.lane(GetParam().lane), Station::WeighingPorts{}};
};

// The truck stands on the scale, its reading not settled, and the staff send
// it off with 下磅. It pauses before it drives off, whole on the scale or
// with its front axle off it, and the reading settles: neither the weigh
// timer nor the weigh buttons weigh it. Once it has left, the lane frees itself.
TEST_P(HeldWeighing, TruckSentOffUnweighedIsNotWeighedInThatVisit) {
    const QString loads[] = {QStringLiteral("30.12"), QStringLiteral("18.4")};
    for (const QString& load : loads) {
        SCOPED_TRACE(load.toStdString());
        ASSERT_NO_FATAL_FAILURE(admit());
        reading(QStringLiteral("30.12"));
        reading(QStringLiteral("30.12"));
        ASSERT_TRUE(lane().DownClick());
        ASSERT_TRUE(state().leave);
        reading(load, true);
        reading(load, true);
        EXPECT_EQ(weighEveryWay(), (QStringList{Station::SentOffText, Station::SentOffText}));
        EXPECT_TRUE(bills.weighCalls().isEmpty());
        EXPECT_FALSE(state().done);

        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        int ticks = 0;
        for (; ticks < 20 && !state().isFree(); ++ticks) {
            onBills.rasterTimerTimer();
        }
        EXPECT_TRUE(state().isFree());
    }
}

// The load of the truck on the scale is in doubt (the scale read empty under
// it, or another plate was read before its open entry barrier). The weigh
// timer tells its driver once why it waits and what ends the wait; the weigh
// button says the same, not that a truck before it has to leave. Nothing is
// weighed, and the staff's memo lines carry no missing text argument.
TEST_P(HeldWeighing, TruckWhoseLoadIsInDoubtIsToldWhyItWaits) {
    const struct {
        const char* what;
        std::function<void()> doubt;
    } cases[] = {
        {"the scale read empty under it",
         [this] {
             reading(QStringLiteral("30.12"));
             reading(QStringLiteral("30.12"));
             reading(QStringLiteral("0"));
         }},
        {"another plate read before its open entry barrier",
         [this] {
             Station::PlateEventData event;
             event.plate = QStringLiteral("闽C99999");
             cameras.events[c.entry] = event;
             onBills.OnPlateRecognised(c.entry);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        lane().ResetLane();
        cameras.events.clear();
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        ASSERT_NO_FATAL_FAILURE(admit());
        const QtWarnings warnings;
        talk.memo.clear();
        k.doubt();
        ASSERT_TRUE(talk.memo.filter(QStringLiteral("暂不过磅")).size() == 1) << talk.memo.join('|').toStdString();
        reading(QStringLiteral("25.5"), true);
        reading(QStringLiteral("25.5"), true);
        reading(QStringLiteral("25.5"), true);
        ASSERT_TRUE(lane().laneTruckLoadInDoubt());

        const QString told = Station::LoadInDoubtText(c.plate);
        EXPECT_EQ(told,
                  QStringLiteral("车号:%1 暂不过磅,磅上可能已换车,请等工作人员用改车牌输入磅上车辆").arg(c.plate));
        EXPECT_EQ(weighEveryWay(), (QStringList{told, told, told}));
        EXPECT_EQ(talk.announced.front().lane, c.lane);
        // Told once by the timer, not at every tick.
        EXPECT_EQ(weighEveryWay(), (QStringList{told, told}));
        EXPECT_TRUE(bills.weighCalls().isEmpty());
        EXPECT_TRUE(warnings.seen().filter(QStringLiteral("QString::arg")).isEmpty())
            << warnings.seen().join('|').toStdString();
    }
}

// A truck cleared unweighed that still holds the load (a reload while it
// stood there) is typed with 改车牌 while the weighing of its ended visit
// still runs: the plate change is refused, and once that weighing has ended
// the staff are told again how to go on, so that typing it then weighs it.
TEST_P(HeldWeighing, PlateChangeRefusedWhileAnEndedVisitsWeighingRunsIsAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(admit());
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"), true);
    const QString cleared = QStringLiteral("车号:%1 未过磅已清除").arg(c.plate);
    bills.during[QStringLiteral("isWeigh")] = [&] {
        bills.during.clear();
        onBills.ReloadConfiguration();
        reading(QStringLiteral("30.12"), true);
        talk.memo.clear();
        talk.plate = c.plate;
        lane().ChangePlate();
        ASSERT_FALSE(talk.announced.empty());
        EXPECT_EQ(talk.announced.back().text, QStringLiteral("正在过磅,不能改车牌"));
    };
    weighing.WeighTimerTick();
    ASSERT_TRUE(state().isFree());
    EXPECT_FALSE(weighing.weighing());
    EXPECT_EQ(talk.memo.filter(cleared).size(), 1) << talk.memo.join('|').toStdString();

    talk.plate = c.plate;
    lane().ChangePlate();
    EXPECT_EQ(state().admittedPlate, c.plate);
    weighing.WeighTimerTick();
    EXPECT_TRUE(state().done);
}

// A truck on the scale whose load the lane cannot place, typed with 改车牌,
// and the staff say it is there. A camera that read it over that load, or
// before the scale was read after a reload, may have read it at either end:
// the lane takes no end for its exit from it, and 下磅 asks the staff to open
// the exit barrier by hand. A camera that read it before it drove on is its
// entry: 下磅 opens the barrier opposite.
TEST_P(HeldWeighing, TruckReadOnTheScaleTellsNothingOfTheEndItLeavesBy) {
    const int other = lane().description().exitCameraFor(c.entry);
    enum class Read { BeforeItDroveOn, OnTheScale, BeforeTheScaleWasRead, OnTheScaleWhileTheReadingsFail };
    struct Case {
        const char* name;
        Read read;
    };
    for (const Case k :
         {Case{"read before it drove on", Read::BeforeItDroveOn}, Case{"read on the scale", Read::OnTheScale},
          Case{"read after a reload, before the scale was read", Read::BeforeTheScaleWasRead},
          Case{"read on the scale while the readings fail", Read::OnTheScaleWhileTheReadingsFail}}) {
        SCOPED_TRACE(k.name);
        lane().ResetLane();
        cameras.events.clear();
        cameras.gates.clear();
        talk.memo.clear();
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        Station::PlateEventData event;
        event.plate = c.plate;
        cameras.events[c.entry] = event;
        bills.found = false; // not let on by the camera
        if (k.read == Read::BeforeItDroveOn) {
            onBills.OnPlateRecognised(c.entry);
        }
        if (k.read == Read::BeforeTheScaleWasRead) {
            onBills.ReloadConfiguration();
            ASSERT_FALSE(state().scaleRead());
            onBills.OnPlateRecognised(c.entry);
        }
        reading(QStringLiteral("30.12")); // a load no truck of the lane holds
        reading(QStringLiteral("30.12"));
        if (k.read == Read::OnTheScale) {
            onBills.OnPlateRecognised(c.entry);
        }
        if (k.read == Read::OnTheScaleWhileTheReadingsFail) {
            state().weightValid = false;
            reading(QStringLiteral("0.001"));
            onBills.OnPlateRecognised(c.entry);
        }
        ASSERT_TRUE(state().isFree());
        bills.found = true;
        talk.plate = c.plate;
        lane().ChangePlate(); // "是否已在地磅上?" 是
        ASSERT_EQ(state().admittedPlate, c.plate);
        // Read again as it stands there.
        onBills.OnPlateRecognised(c.entry);
        ASSERT_TRUE(lane().DownClick());
        if (k.read != Read::BeforeItDroveOn) {
            EXPECT_TRUE(cameras.gates.empty());
            EXPECT_FALSE(talk.memo.filter(Station::OpenExitByHandText).isEmpty()) << talk.memo.join('|').toStdString();
        } else {
            EXPECT_EQ(cameras.gates, std::vector<int>{other});
        }
    }
}

// A camera that lets trucks on over a load reads a truck standing on the
// scale and the lane admits it behind that load; the staff type it and say it
// is there. That camera may have read it at either end: the weighing's end
// opens no barrier on a guess, and 下磅 asks the staff to open the exit by hand.
TEST_P(HeldWeighing, TruckLetOnOverTheLoadAndTypedAsThatLoadTakesNoEndFromItsCamera) {
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    core.settings.lane(c.lane).rightEnabled = QStringLiteral("4");
    reading(QStringLiteral("0"));
    reading(QStringLiteral("0"));
    reading(QStringLiteral("30.12")); // a load no truck of the lane holds
    reading(QStringLiteral("30.12"));
    Station::PlateEventData event;
    event.plate = c.plate;
    cameras.events[c.entry] = event;
    cameras.gates.clear();
    onBills.OnPlateRecognised(c.entry);
    ASSERT_EQ(state().admittedPlate, c.plate);
    ASSERT_TRUE(state().truck.behindUnknownLoad);
    EXPECT_TRUE(cameras.gates.empty());
    talk.memo.clear();
    talk.plate = c.plate;
    lane().ChangePlate(); // "是否已在地磅上?" 是
    ASSERT_EQ(state().truck.place, Station::TruckPlace::OnScale);
    ASSERT_TRUE(lane().DownClick());
    EXPECT_TRUE(cameras.gates.empty());
    EXPECT_FALSE(talk.memo.filter(Station::OpenExitByHandText).isEmpty()) << talk.memo.join('|').toStdString();
}

// A truck the lane is done with (weighed, or sent off with 下磅) keeps a load
// on the scale: it stands there still, or it left as the next truck drove on
// at a like weight, which the lane cannot tell apart. Once that load has
// stood LoadedReadingsStillOn readings the staff are told once, by plate,
// what ends the wait; the lane does nothing by itself. Their 清, twice, and
// 是 to whether the truck has left the scale end it: the load is then no
// truck's, and they are asked for the plate of the truck on the scale.
TEST_P(HeldWeighing, TruckTheLaneIsDoneWithThatStaysOnTheScaleIsToldOnce) {
    const QChar letter = c.lane == 2 ? QLatin1Char('B') : QLatin1Char('A');
    const struct {
        const char* what;
        bool weigh;
        const char* lead;
    } cases[] = {{"weighed", true, " 已过磅,"}, {"sent off unweighed", false, " 已停止过磅,"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
            reading(QStringLiteral("0"));
        }
        lane().ResetLane();
        ASSERT_NO_FATAL_FAILURE(admit());
        reading(QStringLiteral("30.12"), true);
        reading(QStringLiteral("30.12"), true);
        reading(QStringLiteral("30.12"), true);
        if (k.weigh) {
            weighing.WeighTimerTick();
            ASSERT_TRUE(state().done);
        } else {
            ASSERT_TRUE(lane().DownClick());
            ASSERT_TRUE(state().leave);
        }
        const QString told = QStringLiteral("车号:") + c.plate + QString::fromUtf8(k.lead) +
                             QString::fromUtf8(Station::StillOnScaleText).arg(letter) + QStringLiteral("两次");
        EXPECT_EQ(told, QStringLiteral("车号:%1%2仍在地磅%3上,车道等待其下磅;如该车已离开地磅,请按清两次")
                            .arg(c.plate, QString::fromUtf8(k.lead), letter));
        talk.memo.clear();
        // The next truck, a few hundred kilograms off, in its place.
        for (int i = 1; i < Station::LaneTruck::LoadedReadingsStillOn; ++i) {
            reading(QStringLiteral("30.4"), true);
        }
        EXPECT_TRUE(talk.memo.filter(told).isEmpty()) << talk.memo.join('|').toStdString();
        reading(QStringLiteral("30.4"), true);
        EXPECT_EQ(talk.memo.filter(told).size(), 1) << talk.memo.join('|').toStdString();
        for (int i = 0; i < Station::LaneTruck::LoadedReadingsStillOn; ++i) {
            reading(QStringLiteral("30.4"), true);
        }
        EXPECT_EQ(talk.memo.filter(told).size(), 1);
        EXPECT_FALSE(state().isFree());

        talk.yesNo = true;
        lane().ClearLane();
        lane().ClearLane();
        EXPECT_TRUE(talk.questions.contains(QStringLiteral("车号:") + c.plate + Station::HasLeftScaleQuestion))
            << talk.questions.join('|').toStdString();
        EXPECT_FALSE(state().earlierTruck.there());
        talk.memo.clear();
        reading(QStringLiteral("30.4"), true);
        reading(QStringLiteral("30.4"), true);
        EXPECT_EQ(talk.memo.filter(QString::fromUtf8(Station::LoadOfNoTruckText).arg(letter)).size(), 1)
            << talk.memo.join('|').toStdString();
        EXPECT_EQ(lane().deck().doubt, Station::DeckKnowledge::Doubt::LoadOfNoTruck);
    }
}

// A weighing got no answer and its truck was sent off with 下磅; the truck
// on the scale now is typed with 改车牌, as the staff are asked to. A look-up
// without an answer (no code, or a server error's) is asked for by nobody
// again: the staff are told to type the plate again, a refused one is not.
// Its own bill entry found: the 下磅 was the other truck's, and this truck
// is weighed on its entry, at a load the scale settled on after its plate
// was typed, not at the readings the truck sent off left behind.
TEST_P(HeldWeighing, PlateTypedOverATruckSentOffAfterAWeighingWithoutAnswer) {
    const QChar letter = c.lane == 2 ? QLatin1Char('B') : QLatin1Char('A');
    const QString typed = QStringLiteral("闽C54321");
    const struct {
        const char* what;
        bool found;
        int failCode;
        bool typeAgain;
    } cases[] = {
        {"no answer", false, -1, true},
        {"server error", false, 500, true},
        {"refused", false, 1, false},
        {"its own entry", true, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
            reading(QStringLiteral("0"));
        }
        lane().ResetLane();
        bills.found = true;
        bills.failOutcome = k.failCode == 500 ? std::optional<CallOutcome>(CallOutcome::NoAnswer) : std::nullopt;
        ASSERT_NO_FATAL_FAILURE(admit());
        reading(QStringLiteral("30.12"), true);
        reading(QStringLiteral("30.12"), true);
        TVCarWeightInfo sent = bills.entry;
        sent.carNo = c.plate;
        sent.entryId = QStringLiteral("another entry");
        state().unconfirmedWeighing = sent;
        state().weighingStopped = true;
        ASSERT_TRUE(lane().DownClick());
        ASSERT_TRUE(state().leave);
        reading(QStringLiteral("30.4"), true);

        bills.found = k.found;
        bills.failCode = k.failCode;
        talk.memo.clear();
        talk.plate = typed;
        lane().ChangePlate();
        ASSERT_EQ(state().admittedPlate, typed);
        const QString again =
            QStringLiteral("车号:") + typed + QString::fromUtf8(Station::NoAnswerTypeAgainText).arg(letter);
        EXPECT_EQ(talk.memo.filter(again).size(), k.typeAgain ? 1 : 0) << talk.memo.join('|').toStdString();
        EXPECT_EQ(state().leave, !k.found);
        bills.weighed.clear();
        weighing.WeighTimerTick();
        EXPECT_TRUE(bills.weighed.empty());
        for (int i = 0; i < 3; ++i) {
            weighing.WeighTimerTick();
            EXPECT_TRUE(bills.weighed.empty()) << i;
            reading(QStringLiteral("30.52"), true);
        }
        cameras.gates.clear();
        weighing.WeighTimerTick();
        EXPECT_EQ(state().done, k.found);
        ASSERT_EQ(bills.weighed.size(), k.found ? 1U : 0U);
        if (k.found) {
            EXPECT_EQ(state().weightTaken, QStringLiteral("30.52"));
            // Let on at no camera of the visit: the way the truck sent off left is not its way out.
            EXPECT_TRUE(cameras.gates.empty()) << cameras.gates.front();
        }
    }
}

// A truck typed with 改车牌 on the free lane, the scale's readings failing
// since they last showed it empty; the staff say it stands on the scale.
// Theirs is the answer: it holds that load, and once the scale reads empty
// under it, the next load is in doubt, not weighed as its own.
TEST_P(HeldWeighing, TruckTheStaffSayIsOnTheScaleWhileTheReadingFailsHoldsTheLoad) {
    state().weightValid = false;
    reading(QStringLiteral("0.001"));
    reading(QStringLiteral("0.001"));
    ASSERT_EQ(lane().deck().doubt, Station::DeckKnowledge::Doubt::LoadOfNoTruck);
    talk.plate = c.plate;
    talk.yesNo = true;
    talk.memo.clear();
    lane().ChangePlate(); // "是否已在地磅上?" 是
    ASSERT_EQ(state().admittedPlate, c.plate);
    EXPECT_EQ(state().truck.place, Station::TruckPlace::OnScale);
    EXPECT_TRUE(talk.memo.filter(QStringLiteral("未开道闸")).isEmpty()) << talk.memo.join('|').toStdString();

    // It drives off while the reading fails; another truck comes on at a load of its own.
    state().weightValid = true;
    reading(QStringLiteral("0"));
    reading(QStringLiteral("0"));
    for (int i = 0; i < 3; ++i) {
        reading(QStringLiteral("20.26"), true);
    }
    bills.weighed.clear();
    weighing.WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
    EXPECT_FALSE(state().done);
}

// After a reload the scale's readings fail, over a load no truck holds, and
// a camera that lets trucks on over a load reads a plate: the failed reading
// shows nothing of the scale, so the plate waits for a reading that does not
// fail, which finds the load and opens no barrier.
TEST_P(HeldWeighing, PlateReadAfterAReloadWaitsForAReadingThatDoesNotFail) {
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    core.settings.lane(c.lane).rightEnabled = QStringLiteral("4");
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    onBills.ReloadConfiguration();
    state().weightValid = false;
    reading(QStringLiteral("0.001"));
    Station::PlateEventData event;
    event.plate = c.plate;
    cameras.events[c.entry] = event;
    cameras.gates.clear();
    talk.memo.clear();
    onBills.OnPlateRecognised(c.entry);
    EXPECT_TRUE(state().isFree());
    reading(QStringLiteral("0.001"));
    EXPECT_TRUE(state().isFree());
    state().weightValid = true;
    reading(QStringLiteral("30.12"));
    ASSERT_EQ(state().admittedPlate, c.plate);
    EXPECT_TRUE(cameras.gates.empty()) << cameras.gates.front();
    EXPECT_TRUE(state().truck.behindUnknownLoad);
}

// A truck cleared at its open barrier before the lane saw it come on is read
// there again by a camera that lets trucks on over a load, while the scale
// carries a load no truck holds: that load may be its own, driving on. The
// staff are asked for the plate of the truck on the scale, not told that the
// load is no registered truck's; typed and said to be there, it is weighed at it.
TEST_P(HeldWeighing, TruckClearedAtItsOpenBarrierLetOnAgainOverALoadMayBeThatLoad) {
    const QChar letter = c.lane == 2 ? QLatin1Char('B') : QLatin1Char('A');
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    core.settings.lane(c.lane).rightEnabled = QStringLiteral("4");
    ASSERT_NO_FATAL_FAILURE(admit());
    ASSERT_TRUE(state().truck.entryOpened);
    lane().ResetLane();
    ASSERT_EQ(state().mayBeDrivingOn, c.plate);
    reading(QStringLiteral("20.13"));
    reading(QStringLiteral("20.13"));
    talk.memo.clear();
    lane().AdmitPlate(c.plate, QString(), false, c.entry);
    ASSERT_EQ(state().admittedPlate, c.plate);
    const QString told = QStringLiteral("车号:") + c.plate +
                         QString::fromUtf8(Station::MaybeItsOwnLoadText).arg(letter) + lane().TypeThePlateOnTheScale();
    EXPECT_EQ(talk.memo.filter(told).size(), 1) << talk.memo.join('|').toStdString();
    EXPECT_TRUE(talk.memo.filter(QString::fromUtf8(Station::BehindUnknownLoadText).arg(letter)).isEmpty());

    talk.plate = c.plate;
    talk.yesNo = true;
    lane().ChangePlate(); // "是否已在地磅上?" 是
    for (int i = 0; i < 3; ++i) {
        reading(QStringLiteral("20.13"), true);
    }
    weighing.WeighTimerTick();
    EXPECT_TRUE(state().done);
    EXPECT_EQ(state().weightTaken, QStringLiteral("20.13"));
}

INSTANTIATE_TEST_SUITE_P(Lanes, HeldWeighing, ::testing::Values(LaneA, LaneB),
                         [](const auto& info) { return "Lane" + std::to_string(info.param.lane); });

} // namespace
