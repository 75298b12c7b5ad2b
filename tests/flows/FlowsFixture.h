#pragma once
// Lane A's card, transfer and ship flows over the station's core with the lane
// fakes, against the fake weighing back-end (its weighing records kept in
// memory) and the fake internal-transfer and phase-2 back-ends on loopback; tickets are
// made by the station's ticket routines on a recording spreadsheet.

#include "backend/UnitOrvane.h"
#include "flows/LaneAFlows.h"
#include "platform/clock/Clock.h"
#include "station/core/LaneWeighing.h"
#include "station/core/TransferTicketPrint.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeInternalTransferBackend.h"
#include "tests/fakes/FakePelta2Backend.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/RecordingSpreadsheet.h"
#include "tests/fakes/WeighingRecordStore.h"
#include "tests/station/StationCoreFixture.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace FlowTests {

inline const QString kPlate = QStringLiteral("闽A12345");
inline const std::string kPlateStd = "闽A12345";

// The screen of the lane's weighing: what it was asked to show.
class Screen final : public Station::WeighingScreenPort {
public:
    void setWeighButtonVisible(int, bool, bool) override {}
    void setReprintButtonVisible(int, bool) override {}
    void focusPlateField(int) override {}
    void showMessage(const QString& text) override { boxes << text; }
    void reload() override {}
    void laneChanged(int) override { ++laneRepaints; }
    void messageChanged() override { ++messageRepaints; }

    QStringList boxes;
    int laneRepaints = 0;
    int messageRepaints = 0;
};

// The station's clock at 23:59:55 on the fixtures' day until a peer's answer
// moves it to 00:00:05 of the next day (safe from the peer's thread).
class MidnightClock final {
public:
    MidnightClock() {
        Clock::setForTests([past = m_past] {
            return *past ? QDateTime(QDate(2026, 12, 16), QTime(0, 0, 5))
                         : QDateTime(QDate(2026, 12, 15), QTime(23, 59, 55));
        });
    }
    bool passed() const { return *m_past; }
    // A script that passes midnight, then gives the reply.
    FakeHttpServer::Handler passingWith(FakeHttpServer::Reply reply) const {
        return [past = m_past, reply](const FakeHttpServer::Recorded&) {
            *past = true;
            return reply;
        };
    }

private:
    std::shared_ptr<std::atomic<bool>> m_past = std::make_shared<std::atomic<bool>>(false);
};

// The dates a back-end may stamp on the record of a post lost at 23:59:55 and
// looked for after midnight: the post's day and the next day are the post's.
struct MidnightCase {
    const char* name;
    std::string stamped; // the record's date as the back-end stamped it
    bool found;          // the record counts as the lost post's
};
inline const MidnightCase MidnightCases[] = {
    {"dated the day of the post", "2026-12-15 23:59:56", true},
    {"dated the next day by the back-end", "2026-12-16 00:00:01", true},
    {"dated the day before the post", "2026-12-14 23:59:56", false},
};

// A phase-1 vehicle card as the card form hands it over.
TITNFCMaterial vehicleCard(const QString& project = QStringLiteral("一期"),
                           const QString& carType = QStringLiteral("0"));

class FlowsTest : public StationCoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Admits the plate at the camera (0: typed) with three equal readings of the weight.
    void admit(const QString& plate = kPlate, int camera = 1, const QString& weight = QStringLiteral("30.5"));
    void setReadings(const QString& w1, const QString& w2, const QString& w3);

    // The dispatcher for lane A's truck now.
    bool weighCard(TITNFCMaterial& card, const QString& nfcId = QStringLiteral("000000FF"),
                   const QString& nfcUuid = QStringLiteral("UID-1"), const QString& isTare = QStringLiteral("0"));
    bool weighPlain();

    // The shift tare the internal-transfer back-end knows for the plate ("0": none).
    void shiftTare(const QString& tare);
    // The inside weighing found for the card, with its flag.
    void insideWeighing(const QString& flag);

    // The ticket's caption and the error log since the test began.
    QString ticketCaption() const;
    static QString failLog();

    QString message() const { return core.messageText; }
    std::vector<int> gates() const { return cameras.gates; }

    FakeWeighingBackend weighingBackend;
    WeighingRecordStore store{weighingBackend.server()};
    FakeInternalTransferBackend transfer;
    FakePelta2Backend pelta2;
    Fakes::RecordingSpreadsheet sheet;
    Station::TransferTicketPrint tickets;
    Screen screen;
    std::unique_ptr<Station::LaneWeighing> weighingA;
    std::unique_ptr<flows::LaneAFlows> flowsA;
};

} // namespace FlowTests

namespace FlowTests {

// A delivery note of the plate in the internal-transfer back-end's list answer.
inline std::string deliveryNote(const std::string& flag, const std::string& extra = {}) {
    return R"({"list":[{"id":"D1","deliverNo":"SH0001","carNumber":"闽A12345","supplierId":"S9","supplierName":"远山废旧物资","grossWeight":"31.2","flag":")" +
           flag + "\"" + extra + R"(}],"total":1})";
}

} // namespace FlowTests
