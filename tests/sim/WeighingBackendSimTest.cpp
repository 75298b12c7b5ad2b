// The simulated weighing back-end, spoken to by the station's own client: what
// it answers must be what the client reads, and its bills must move on with
// the weighings.

#include "sim/lib/WeighingBackendSim.h"
#include "backend/UnitKestrom.h"
#include "backend/UnitKestrom_stk.h"
#include "backend/UnitOrvane.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using Json = Sim::WeighingBackendSim::Json;

// Shared by the tests of this file. The tableCode of a bill decides the path of its plate: 粤A1 is
// a purchase, 粤B2 a sales order and 粤D4 a vehicle log without a bill number. Many expected values
// come from here, so a change must be matched in the tests; the price "45.000000", for example, is
// expected back as "45".
const char* const Scenario = R"({
  "login": {"user": "Admin", "password": "e14fcd72fc01736928c70c08a0328de5", "tissueId": "1", "tissueName": "一厂"},
  "device": {"code": "DEV-1", "loadometerNo": "07", "loadometerName": "七号磅", "commParity": "0.2",
             "reprintPassword": "", "tMark": "0"},
  "config": [{"configNo": "updateWeight", "configName": "1"}],
  "stocks": [{"stockId": "S2", "stockName": "成品库", "stockGroup": "2"}, {"stockId": "S1", "stockGroup": "1"}],
  "materials": [{"materialId": "M3", "materialName": "袋装水泥", "bagFlag": "1", "bagGg": "50kg", "bagError": "1",
                 "bagSzId": "SZ", "bagSzName": "复合袋", "bagBzwId": "BZ", "bagBzwName": "编织袋"}],
  "bills": [
    {"carNo": "粤A1", "tableCode": "pur_arrival_entry", "billId": "PA1", "billNo": "CG1", "entryId": "PE1",
     "basePrice": "45.000000", "taxPrice": "50.85", "shipFlag": "0"},
    {"carNo": "粤B2", "tableCode": "sal_order_entry", "billId": "SO1", "billNo": "XS1", "entryId": "SE1",
     "stockId": "S2", "stockName": "成品库", "materialId": "M3", "bagFlag": "1", "bagQuantity": "600",
     "bagError": "1", "baseQuantity": "30", "basePrice": "320", "taxPrice": "361.6"},
    {"carNo": "粤D4", "tableCode": "base_car_log", "carFlag": "0"}
  ]
})";

// Gives each test a fresh simulator with the scenario loaded, so bills moved on by one test are
// back at their start in the next. The client's side is not fresh by itself: its address, login
// and token are static members of UnitOrvane, which SetUp must point at the new simulator. Tests
// act through the client and then check either the record it filled or the state the simulator
// holds.
class WeighingBackendSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.loadScenario(Json::parse(Scenario), &error)) << error.toStdString();
        // Set before start, so that the first request is recorded too. The lock pairs with the one
        // in lines(), since requests may be served while the test reads.
        sim.setRequestCallback([this](const Sim::WeighingBackendSim::Request& r) {
            std::lock_guard lock(m_linesLock);
            m_lines << r.line();
        });
        ASSERT_TRUE(sim.start());
        UnitOrvane::PlatformUrl = sim.url();
        UnitOrvane::LoginUser = QStringLiteral("Admin");
        UnitOrvane::LoginTissueId = QStringLiteral("1");
        UnitOrvane::LoginPwd = QStringLiteral("e14fcd72fc01736928c70c08a0328de5");
        // A token left by an earlier test belongs to a simulator that is gone; with none, the
        // client has to log in to this one.
        UnitOrvane::Token.clear();
        UnitOrvane::TokenExpire = QDateTime();
    }

    // Asks the simulator, not the client's record, so it shows what was really stored. "none"
    // means that there is no entry for the plate; an entry without the flag gives an empty string.
    QString carFlag(const QString& plate) {
        const auto e = sim.entry(plate);
        return e ? QString::fromStdString(e->value("carFlag", "")) : QStringLiteral("none");
    }
    // The client fills the record in place, and its outcome is in code and msg: 0 is success,
    // anything above is a refusal with its reason.
    TVCarWeightInfo lookUp(const QString& plate, int type = 11) {
        TVCarWeightInfo rec;
        rec.carNo = plate;
        UnitKestrom::VCarWeightInfo_isWeigh(rec, type);
        return rec;
    }
    // Returns a copy made under the lock, so callers can go through it without holding the lock.
    QStringList lines() {
        std::lock_guard lock(m_linesLock);
        return m_lines;
    }

    Sim::WeighingBackendSim sim;

private:
    std::mutex m_linesLock;
    QStringList m_lines;
};

TEST_F(WeighingBackendSimTest, LogsInWithTheStoredPasswordOnlyAndWantsTheToken) {
    EXPECT_FALSE(UnitOrvane::Login(sim.url(), QStringLiteral("Admin"), {}, QStringLiteral("0badc0de"), true));
    // A refused login must leave no token behind.
    EXPECT_TRUE(UnitOrvane::Token.isEmpty());
    ASSERT_TRUE(UnitOrvane::Login(sim.url(), QStringLiteral("Admin"), {}, UnitOrvane::LoginPwd, true));
    EXPECT_FALSE(UnitOrvane::Token.isEmpty());
    EXPECT_EQ(UnitOrvane::LoginTissueName, QStringLiteral("一厂"));

    // A token the back-end did not issue is refused with 403: the client logs in again and sends the call once
    // more, with the new token.
    UnitOrvane::Token = QStringLiteral("forged");
    // The expiry lies an hour ahead so that the client takes the forged token for valid and sends
    // it, leaving the refusal to the back-end.
    UnitOrvane::TokenExpire = QDateTime::currentDateTime().addSecs(3600);
    const TVCarWeightInfo found = lookUp(QStringLiteral("粤A1"));
    EXPECT_EQ(found.code, 0);
    // Three logins: the wrong password, the right one, and the one after the 403. The look-up
    // counts twice, once refused and once repeated.
    EXPECT_EQ(sim.requests(QStringLiteral("/api/sys/login")).size(), 3u);
    EXPECT_EQ(sim.requests(QStringLiteral("/api/sys/pur/isWeigh")).size(), 2u);

    // Neither the password nor a token reaches the request lines.
    for (const QString& line : lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("e10adc39"))) << line.toStdString();
        // Token is by now the one from the renewed login, not the forged value.
        EXPECT_FALSE(line.contains(UnitOrvane::Token)) << line.toStdString();
    }
    // The recorded bodies are checked as well as the printed lines, because the password was sent
    // in them.
    for (const auto& r : sim.requests(QStringLiteral("/api/sys/login"))) {
        EXPECT_FALSE(QString::fromStdString(r.body.dump()).contains(QLatin1String("e10adc39")));
    }
}

TEST_F(WeighingBackendSimTest, DeviceRecordConfigurationAndBaseDataAsTheStationLoadsThem) {
    TOVBaseLoadometer device;
    device.code = QStringLiteral("DEV-1");
    ASSERT_TRUE(UnitOrvane_BaseLoadometer::OVGetLoadometerDeliver(device));
    EXPECT_EQ(device.loadometerNo, QStringLiteral("07"));
    EXPECT_EQ(device.loadometerName, QStringLiteral("七号磅"));
    EXPECT_EQ(device.commParity, QStringLiteral("0.2"));
    TOVBaseLoadometer stranger;
    stranger.code = QStringLiteral("DEV-9");
    // A code other than that of the scenario's device must fail instead of returning some default
    // record.
    EXPECT_FALSE(UnitOrvane_BaseLoadometer::OVGetLoadometerDeliver(stranger));

    ASSERT_TRUE(UnitOrvane_BaseLoadometer::OVGetBaseConfigPage());
    // The entry is matched by its configNo "updateWeight" and lands in the static member for that
    // setting.
    EXPECT_EQ(UnitOrvane::OVConfig_updateWeight.configName, QStringLiteral("1"));

    TBaseStock stock;
    ASSERT_TRUE(UnitKestrom::BaseStock_materialGroup(stock));
    // S2 is the stock of group 2; S1, of group 1, must not be taken.
    EXPECT_EQ(stock.stockId, QStringLiteral("S2"));

    QString time;
    UnitOrvane::OVGetPrintTime(time);
    // 19 is the length of a full time such as "2026-12-15 10:00:00".
    EXPECT_EQ(time.size(), 19);
    QString picture;
    // The text ends in a line break, which the upload has to accept.
    UnitOrvane::OVUploadImage64(QStringLiteral("/9j/4AAQSkZJRg==\r\n"), picture);
    EXPECT_TRUE(picture.startsWith(QLatin1String("/upload/"))) << picture.toStdString();
    EXPECT_EQ(sim.uploadedPictures(), 1);
}

TEST_F(WeighingBackendSimTest, PurchaseBillMovesOnWithTheWeighingsAndIsClosedAfterTheSecond) {
    TVCarWeightInfo rec = lookUp(QStringLiteral("粤A1"));
    ASSERT_EQ(rec.code, 0) << rec.msg.toStdString();
    EXPECT_EQ(rec.tableCode, UnitKestrom::TableCodePurchase);
    // The scenario gives this bill no carFlag, so "1" is where the simulator starts it. The first
    // weighing takes it to "2" and the second to "3".
    EXPECT_EQ(rec.carFlag, QStringLiteral("1"));
    EXPECT_EQ(rec.basePrice, QStringLiteral("45"));

    rec.carArriveWeightAmount = QStringLiteral("40.5");
    rec.carArriveNo = QStringLiteral("in1");
    rec.carArriveMachine = QStringLiteral("七号磅");
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_purOnceWeigh(rec)) << rec.msg.toStdString();
    EXPECT_EQ(carFlag(QStringLiteral("粤A1")), QStringLiteral("2"));
    // The same weighing again is refused.
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_purOnceWeigh(rec));
    EXPECT_FALSE(rec.msg.isEmpty());

    // A fresh look-up replaces the record, so the arrival weight used below has to come from the
    // back-end and not from the lines above.
    rec = lookUp(QStringLiteral("粤A1"), 1);
    ASSERT_EQ(rec.code, 0);
    EXPECT_EQ(rec.carFlag, QStringLiteral("2"));
    rec.carLeaveWeightAmount = QStringLiteral("15.25");
    rec.carLeaveNo = QStringLiteral("ou1");
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_purTwiceWeigh(rec)) << rec.msg.toStdString();
    // A purchase arrives loaded and leaves empty, so the arrival weight is the gross: 40.5 - 15.25
    // = 25.25 net.
    EXPECT_EQ(rec.grossWeight + "/" + rec.tareWeight + "/" + rec.netWeight, QStringLiteral("40.5/15.25/25.25"));
    EXPECT_EQ(rec.sourceVoucherId, QStringLiteral("PA1"));
    EXPECT_EQ(rec.sourceVoucherEntryId, QStringLiteral("PE1"));
    EXPECT_EQ(carFlag(QStringLiteral("粤A1")), QStringLiteral("3"));

    rec.carLeaveWeightTime = QStringLiteral("2026-12-15 10:00:00");
    ASSERT_TRUE(UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase(rec)) << rec.msg.toStdString();
    EXPECT_FALSE(UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase(rec)); // one bill per arrival
    // Still one bill: the refused second call stored nothing.
    ASSERT_EQ(sim.stockInBills().size(), 1u);
    EXPECT_EQ(sim.stockInBills()[0].value("totalQuantity", ""), "25.25");
    TStkInPurchase bill;
    bill.arrivalBillNo = QStringLiteral("CG1");
    ASSERT_TRUE(UnitKestrom_stk::StkInPurchase_arrivalBillNo(bill));
    // The scenario holds no such number, so the simulator made it when the bill was saved; the
    // look-up finds it by the purchase's own number, CG1.
    EXPECT_TRUE(bill.billNo.startsWith(QLatin1String("CGRK")));

    // Closed: the look-up refuses the plate with a message, so the station retries.
    const TVCarWeightInfo closed = lookUp(QStringLiteral("粤A1"));
    EXPECT_GT(closed.code, 0);
    EXPECT_TRUE(closed.msg.contains(QStringLiteral("已完成"))) << closed.msg.toStdString();
}

TEST_F(WeighingBackendSimTest, SalesOrderWithItsStockOutBillAndVehicleLogPassages) {
    TVCarWeightInfo rec = lookUp(QStringLiteral("粤B2"));
    ASSERT_EQ(rec.code, 0);
    rec.carArriveWeightAmount = QStringLiteral("15");
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_salFirstWeigh(rec));
    rec.carLeaveWeightAmount = QStringLiteral("45");
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_salTwiceWeigh(rec)) << rec.msg.toStdString();
    // A sale runs the other way round: the vehicle arrives empty and leaves loaded, so the net is
    // 45 - 15 = 30.
    EXPECT_EQ(rec.netWeight, QStringLiteral("30"));
    rec.carLeaveWeightTime = QStringLiteral("2026-12-15 10:00:00");
    ASSERT_TRUE(UnitKestrom_stk::VCarWeightInfo_saveStkOutSale(rec)) << rec.msg.toStdString();
    ASSERT_EQ(sim.stockOutBills().size(), 1u);
    // The bagged goods' material was looked up for the bill's bag fields.
    const Json line = sim.stockOutBills()[0]["outSaleEntrySaveFormList"][0];
    // The bill in the scenario names only material M3; the bag name stands in the material record
    // alone, so finding it here proves the look-up.
    EXPECT_EQ(line.value("bagSzName", ""), "复合袋");
    TStkOutSale bill;
    bill.sourceVoucherId = QStringLiteral("SO1");
    ASSERT_TRUE(UnitKestrom_stk::StkOutSale_sourceVoucherId(bill));
    EXPECT_TRUE(bill.billNo.startsWith(QLatin1String("XSCK")));

    // A second weighing without a first is refused; an unknown plate has no bill.
    TVCarWeightInfo car = lookUp(QStringLiteral("粤D4"));
    ASSERT_EQ(car.code, 0);
    // The vehicle log starts at carFlag "0", with no first weighing recorded.
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_salTwiceWeigh(car));
    // The caller sets the new flag itself, and the log call hands it to the back-end.
    car.carFlag = QStringLiteral("1");
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_baseCarLog(car)) << car.msg.toStdString();
    EXPECT_EQ(carFlag(QStringLiteral("粤D4")), QStringLiteral("1")); // a vehicle log stays open
    EXPECT_EQ(lookUp(QStringLiteral("粤Z9")).code, 1);
}

} // namespace
