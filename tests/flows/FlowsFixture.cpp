/*
 * Builds lane A's weighing and card flows on top of the station core with fake back-ends, and
 * gives the tests short calls to admit a truck, set the scale and swipe a card. SetUp answers the
 * transfer requests with defaults that a test may replace before it weighs. A test normally calls
 * admit first, which leaves the lane with a plate and three equal readings, then weighCard or
 * weighPlain, and then reads the records, the ticket caption or the fail log.
 */
#include "tests/flows/FlowsFixture.h"

#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace FlowTests {

// The serial number UID-1 is the same as the idCard in the insideWeighing answer, so the two must
// be changed together for a card to match its inside weighing.
TITNFCMaterial vehicleCard(const QString& project, const QString& carType) {
    TITNFCMaterial card;
    card.id = QStringLiteral("C1");
    card.NFCId = QStringLiteral("000000FF");
    card.serialNumber = QStringLiteral("UID-1");
    card.goodsId = QStringLiteral("G7");
    card.goodsName = QStringLiteral("石灰石");
    card.loadId1 = QStringLiteral("P3");
    card.loadName1 = QStringLiteral("一号料场");
    card.flag = QStringLiteral("0");
    card.isTare = QStringLiteral("0");
    card.carType = carType;
    card.project = project;
    return card;
}

void FlowsTest::SetUp() {
    StationCoreFixture::SetUp();
    const QString excel = UnitOrvane::ExcelDir();
    QDir().mkpath(excel);
    for (const QString& file : QDir(TestSupport::sourceDir() + QStringLiteral("/templates"))
                                   .entryList({QStringLiteral("*.xlsx")}, QDir::Files)) {
        // QFile::copy refuses to overwrite, so the old copy goes first and a test gets the
        // template as it is in the source tree.
        QFile::remove(excel + QLatin1Char('/') + file);
        QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file, excel + QLatin1Char('/') + file);
    }
    UnitOrvane::OVConfig_printMode.configName = QStringLiteral("PrintOut");
    UnitOrvane::Loadometer.loadometerName = QStringLiteral("一号地磅");
    Station::WeighingPorts ports;
    ports.screen = &screen;
    weighingA = std::make_unique<Station::LaneWeighing>(laneA(), ports);
    flows::FlowPorts flowPorts;
    flowPorts.tickets = &tickets;
    flowPorts.screen = &screen;
    // Built on the weighing object by reference, so weighingA has to exist first and be destroyed
    // last.
    flowsA = std::make_unique<flows::LaneAFlows>(*weighingA, flowPorts);
    QDirIterator logs(AppPaths::inProgramDir(QStringLiteral("Log")), {QStringLiteral("FailLog_*")}, QDir::Files,
                      QDirIterator::Subdirectories);
    // Logs from earlier tests are deleted so that failLog returns only what the present test
    // wrote.
    while (logs.hasNext()) {
        QFile::remove(logs.next());
    }
    // No shift tare and no inside weighing unless a test says so.
    shiftTare(QStringLiteral("0"));
    transfer.answer("/api/inside/arrive_app", R"({"id":"I1","inWeighNo":"NZ0001"})");
    transfer.answer("/api/inside/leave", R"({})");
    transfer.answer("/api/nfc/update", R"({})");
    transfer.answer("/api/deliver/list", R"({"list":[],"total":0})");
}

void FlowsTest::TearDown() {
    // The reverse of the order in SetUp: the flows refer to the weighing, and the weighing to a
    // lane of the base fixture.
    flowsA.reset();
    weighingA.reset();
    UnitOrvane::OVConfig_printMode.configName.clear();
    StationCoreFixture::TearDown();
}

// Runs a whole arrival: scale empty, plate admitted, then the load. Without the empty readings a
// second truck in the same test would be refused as the scale not being cleared.
void FlowsTest::admit(const QString& plate, int camera, const QString& weight) {
    // The truck weighed before drives off: the scale reads empty between two visits.
    setReadings(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    for (int i = 0; i < Station::LaneTruck::EmptyReadingsOffScale; ++i) {
        weighingA->OnScaleReading();
    }
    backend.answer = LaneFakes::Backend::found();
    laneA().AdmitPlate(plate, QString(), true, camera);
    // A failed assertion returns from this helper only; the calling test goes on, though it is
    // already marked as failed.
    ASSERT_EQ(a().admittedPlate, plate);
    setReadings(weight, weight, weight);
    // Drops gates opened up to now, so gates() lists only what the weighing itself opens.
    cameras.gates.clear();
}

// Only stores the texts in the lane. The count of empty readings moves when OnScaleReading is
// called, so a test that depends on it must call that as well.
void FlowsTest::setReadings(const QString& w1, const QString& w2, const QString& w3) {
    a().weightValue = w1;
    a().weightValue2 = w2;
    a().weightValue3 = w3;
}

// Swipes for the truck on the lane at this moment, with no arrive type given. The card goes in by
// pointer, so the flow works on the caller's object and not on a copy.
bool FlowsTest::weighCard(TITNFCMaterial& card, const QString& nfcId, const QString& nfcUuid, const QString& isTare) {
    return flowsA->RecordWeighLaneA(flowsA->CurrentTruck(), QString(), nfcId, nfcUuid, isTare, &card, true);
}

bool FlowsTest::weighPlain() {
    return flowsA->RecordWeighLaneA(flowsA->CurrentTruck(), QString(), QString(), QString(), QString(), nullptr, true);
}

void FlowsTest::shiftTare(const QString& tare) {
    // With tare "0" the answer holds "tareWeigh":"0", which the tests use as having no shift tare.
    transfer.answer("/api/class/weigh/select_car",
                    (R"({"id":"S1","carNumber":")" + kPlate + R"(","tareWeigh":")" + tare + R"("})").toStdString());
}

void FlowsTest::insideWeighing(const QString& flag) {
    transfer.answer("/api/inside/list", (R"({"list":[{"id":"I1","idCard":"UID-1","InWeighNo":"NZ0001","carNo":")" +
                                         kPlate + R"(","InGrossWeigh":"30.5","flag":")" + flag + R"("}],"total":1})")
                                            .toStdString());
}

QString FlowsTest::ticketCaption() const {
    // The cast is needed because state() cannot be called on a const sheet; the caption is only
    // read.
    return const_cast<Fakes::RecordingSpreadsheet&>(sheet).state().caption;
}

// Joins all fail logs, decoded from GBK, in the order the directory gives them; the text is empty
// if nothing was logged.
QString FlowsTest::failLog() {
    QString text;
    QDirIterator it(AppPaths::inProgramDir(QStringLiteral("Log")), {QStringLiteral("FailLog_*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        text += TestSupport::readGbkFile(it.next());
    }
    return text;
}

} // namespace FlowTests
