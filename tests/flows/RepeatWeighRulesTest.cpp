/*
 * Checks the rules for re-weighing a loaded truck, and the sale receipt bodies, by calling free
 * functions on hand-made replies and records, without a server or a lane. The tests follow the
 * order of a re-weighing: the day to search, the transfer found, an earlier re-weighing, the
 * station, the tolerance and finally the report. Most are tables of inputs and expected outcomes
 * walked by a loop, with the input streamed into the failure message. JSON bodies are compared by
 * their key order as well as by their values. The one piece of shared state is the global
 * configuration item, which the test that changes it puts back.
 */
#include "flows/RepeatWeighRules.h"
#include "flows/SaleReceiptBody.h"

#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace flows;

// Returns the top-level keys in the order the parsed object yields them. The expected lists are
// not alphabetical, so the comparisons need a parse result that keeps the order of the text.
// EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value; after a
// failed parse the loop still runs on whatever value came back.
std::vector<std::string> keysOf(const QString& body) {
    const JsonUtil::ParseResult r = JsonUtil::parse(body);
    EXPECT_TRUE(r.ok) << body.toStdString();
    std::vector<std::string> keys;
    for (auto it = r.value.begin(); it != r.value.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Parses the body anew at each call and does not look at the parse result, so the tests call
// keysOf on the same body first, which reports text that is not JSON.
QString member(const QString& body, const char* key) {
    return JsonUtil::text(JsonUtil::parse(body).value, key);
}

// The day is taken by calendar, so one second past midnight on 1 January gives 31 December, and 1
// March 2024 gives 29 February. A leading blank and a missing time of day are accepted. Empty or
// unreadable text falls back to the given clock: now is 1 March 2026, hence 2026-02-28.
TEST(RepeatWeighRules, SourceDayIsTheDayBeforeThePrintTime) {
    const QDateTime now(QDate(2026, 3, 1), QTime(0, 5));
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-15 08:00:00", "2026-12-14"},
        {"2027-01-01 00:00:01", "2026-12-31"},
        {"2024-03-01 23:59:59", "2024-02-29"},
        {" 2026-06-01", "2026-05-31"},
        {"", "2026-02-28"},
        {"not a time", "2026-02-28"},
    };
    for (const auto& [printTime, day] : cases) {
        EXPECT_EQ(RepeatSourceDate(QString::fromUtf8(printTime), now), QString::fromUtf8(day)) << printTime;
    }
}

// Two rows come back and the first one, id 77, fills the source; row 78 is ignored.
TEST(RepeatWeighRules, SourceLookUpReadsTheFirstTransferOrSaysWhyNot) {
    TOVBaseWeight source;
    const RepeatAnswer found = ReadRepeatSource(
        QStringLiteral(R"({"code":0,"data":{"list":[{"id":"77","arriveNo":"A9","arriveWeighAmount":"15.2",)"
                       R"("leaveWeighAmount":"40","leaveTime":"2026-12-14 21:30:00","loadometerNo2":"B2",)"
                       R"("loadometerName2":"二号磅"},{"id":"78"}]}})"),
        QStringLiteral("粤A1"), source);
    EXPECT_EQ(found.outcome, RepeatLookUp::Found);
    EXPECT_EQ(source.id, QStringLiteral("77"));
    EXPECT_EQ(source.arriveNo, QStringLiteral("A9"));
    EXPECT_EQ(source.loadometerNo2, QStringLiteral("B2"));
    // The leaving time is shortened to a two-digit year and the hour, so 2026-12-14 21:30:00 reads
    // 26-12-14 21, and the gross is the transfer's leaving weight.
    EXPECT_EQ(RepeatSourceDescription(QStringLiteral("粤A1"), source),
              QStringLiteral("粤A1在26-12-14 21 二号磅过磅的毛重40"));

    struct Case {
        const char* reply;
        RepeatLookUp outcome;
        const char* msg;
    };
    // An empty list is a valid answer, None, with the plate in its message. A non-zero code, a
    // missing list, a first row that is not an object and text that is not JSON all count as
    // Failed and share one message, so a broken reply is not mistaken for a truck without a
    // transfer.
    const Case cases[] = {
        {R"({"code":0,"data":{"list":[]}})", RepeatLookUp::None, "粤A1查询不到仓库调拨的单据(24小时内)"},
        {R"({"code":500,"msg":"x"})", RepeatLookUp::Failed, "查询离场数据报错！稍后再试"},
        {R"({"code":0,"data":{}})", RepeatLookUp::Failed, "查询离场数据报错！稍后再试"},
        {R"({"code":0,"data":{"list":[7]}})", RepeatLookUp::Failed, "查询离场数据报错！稍后再试"},
        {"<html>", RepeatLookUp::Failed, "查询离场数据报错！稍后再试"},
    };
    for (const Case& c : cases) {
        // A fresh record for each reply, so the check on the empty id shows that this very reply
        // filled in nothing.
        TOVBaseWeight s;
        const RepeatAnswer a = ReadRepeatSource(QString::fromUtf8(c.reply), QStringLiteral("粤A1"), s);
        EXPECT_EQ(a.outcome, c.outcome) << c.reply;
        EXPECT_EQ(a.msg, QString::fromUtf8(c.msg)) << c.reply;
        EXPECT_TRUE(s.id.isEmpty());
    }
}

// Found is the unwelcome outcome here, as it means the truck was already re-weighed.
TEST(RepeatWeighRules, AnEarlierReWeighingOfTheTransferIsNamed) {
    // The code arrives as the text "0" and is accepted like the number 0. The weight is rounded to
    // three decimals, 40.0125 becoming 40.013, whereas the description of the source shows its
    // weight text as received.
    const RepeatAnswer twice =
        ReadEarlierRepeat(QStringLiteral(R"({"code":"0","data":{"list":[{"leaveTime":"2026-12-15 07:10:00",)"
                                         R"("loadometerName2":"一号磅","arriveWeighAmount":"40.0125"}]}})"),
                          QStringLiteral("粤A1"));
    EXPECT_EQ(twice.outcome, RepeatLookUp::Found);
    EXPECT_EQ(twice.msg, QStringLiteral("粤A1在26-12-15 07 一号磅已重车复磅的毛重40.013"));

    // No earlier re-weighing is the normal case, so None carries no message to announce.
    const RepeatAnswer none = ReadEarlierRepeat(QStringLiteral(R"({"code":0,"data":{"list":[]}})"), {});
    EXPECT_EQ(none.outcome, RepeatLookUp::None);
    EXPECT_TRUE(none.msg.isEmpty());

    const RepeatAnswer failed = ReadEarlierRepeat(QStringLiteral(R"({"code":1})"), {});
    EXPECT_EQ(failed.outcome, RepeatLookUp::Failed);
    EXPECT_EQ(failed.msg, QStringLiteral("查询重车复磅数据报错！稍后再试"));
}

// The transfer's leaving station is compared with the device's copy number and with its
// readByteItems entries, ignoring case: zb01 matches ZB01, and ZB07 matches the entry zb07. An
// empty station number matches neither.
TEST(RepeatWeighRules, SameStationByCopyNumberOrReadByteItems) {
    TOVBaseLoadometer device;
    device.loadometerNoCopy = QStringLiteral("ZB01");
    device.readByteItems[3] = QStringLiteral("zb07");
    const std::pair<const char*, bool> cases[] = {{"zb01", true}, {"ZB07", true}, {"ZB02", false}, {"", false}};
    for (const auto& [no, same] : cases) {
        TOVBaseWeight source;
        source.loadometerNo2 = QString::fromUtf8(no);
        EXPECT_EQ(SameStation(device, source), same) << no;
    }
}

// Weights are in tonnes and the limits in kilograms. The default limits of -20 and +20 around 40 t
// give 40 - 0.02 = 39.98 and 40 + 0.02 = 40.02, so 40.019 passes and 40.025 does not. The mode
// changes only the verdict outside the range, Refused or PasswordMayPass; the message is the same
// for both.
TEST(RepeatWeighRules, ToleranceInKilogramsAroundTheEarlierGross) {
    RepeatSettings strict;
    strict.mode = RepeatMode::Strict;
    RepeatSettings password;
    password.mode = RepeatMode::Password;
    struct Case {
        // A reference, so the settings objects must outlive the table; strict and password are
        // declared before it for that reason.
        const RepeatSettings& settings;
        double current;
        RepeatVerdict verdict;
        const char* msg;
    };
    const Case cases[] = {
        {strict, 39.981, RepeatVerdict::Within, ""},
        {strict, 40.019, RepeatVerdict::Within, ""},
        {strict, 40.025, RepeatVerdict::Refused, "毛重40.025超过 复磅重量40的【39.98~40.02】 "},
        {strict, 39.95, RepeatVerdict::Refused, "毛重39.95低于 复磅重量40的【39.98~40.02】 "},
        {password, 40.025, RepeatVerdict::PasswordMayPass, "毛重40.025超过 复磅重量40的【39.98~40.02】 "},
        {password, 40, RepeatVerdict::Within, ""},
    };
    for (const Case& c : cases) {
        const RepeatTolerance t = CheckRepeatTolerance(c.settings, 40.0, c.current);
        EXPECT_DOUBLE_EQ(t.lower, 39.98);
        EXPECT_DOUBLE_EQ(t.upper, 40.02);
        EXPECT_EQ(t.verdict, c.verdict) << c.current;
        EXPECT_EQ(t.msg, QString::fromUtf8(c.msg)) << c.current;
    }
}

TEST(RepeatWeighRules, ModeAndToleranceFromConfiguration) {
    // This is the live global item that FromConfig reads, not a copy. The loop uses EXPECT
    // throughout, because an ASSERT would leave the test before the item is restored.
    TOVBaseConfig& item = UnitOrvane::OVConfig_enableCarRepeat;
    const TOVBaseConfig saved = item;
    struct Case {
        const char* name;
        const char* v2;
        const char* v3;
        RepeatMode mode;
        double lower;
        double upper;
    };
    // Only the exact names 1 and 2 select Strict and Password; the name is not trimmed, so " 1"
    // ends up as Plain. The limits are trimmed, " -50 " being read as -50, and each falls back on
    // its own: "x" gives the default -20 while the 10 beside it is kept.
    const Case cases[] = {
        {"1", "", "", RepeatMode::Strict, -20, 20},
        {"2", " -50 ", "30", RepeatMode::Password, -50, 30},
        {"", "x", "10", RepeatMode::Plain, -20, 10},
        {" 1", "", "", RepeatMode::Plain, -20, 20},
    };
    for (const Case& c : cases) {
        item.configName = QString::fromUtf8(c.name);
        item.configValue2 = QString::fromUtf8(c.v2);
        item.configValue3 = QString::fromUtf8(c.v3);
        const RepeatSettings s = RepeatSettings::FromConfig();
        EXPECT_EQ(s.mode, c.mode) << c.name;
        EXPECT_DOUBLE_EQ(s.lowerKg, c.lower) << c.name;
        EXPECT_DOUBLE_EQ(s.upperKg, c.upper) << c.name;
    }
    item = saved;
}

// The report joins two weighings: the transfer supplies gross, tare and net, and the saved
// re-weighing supplies the plate and the second station.
TEST(RepeatWeighRules, ReportBodyKeysInOrder) {
    TOVBaseWeight source;
    source.arriveWeighAmount = QStringLiteral("15.2");
    source.leaveWeighAmount = QStringLiteral("40");
    source.loadometerNo2 = QStringLiteral("B2");
    source.loadometerName2 = QStringLiteral("二号磅");
    TOVBaseWeight saved;
    saved.carNo = QStringLiteral("粤A1");
    saved.arriveNo = QStringLiteral("N1");
    saved.leaveNo = QStringLiteral("N2");
    saved.loadometerNo1 = QStringLiteral("A1");
    saved.loadometerName1 = QStringLiteral("一号磅");
    saved.arriveImage = QStringLiteral(" /a.jpg ");
    TOVBaseWeightDetail line;
    line.weight = QStringLiteral("24.8");
    line.goodsName2 = QStringLiteral("钢板");
    line.outOrderNo = QStringLiteral("D1");
    line.richardWeight = QStringLiteral("10");
    const ShippedLines lines = SumShippedLines({line}, line.richardWeight, {}, {}, {});
    // 40.01 is the gross just measured. It goes out as impurities, and its difference from the
    // transfer's gross, 40.01 - 40 = 0.01, as assistWeight; net is 40 - 15.2 = 24.8.
    const QString body = RepeatReportBody(source, saved, lines, SourceWeights(source), 40.01, QString());
    const std::vector<std::string> expected = {"receiptSaleInfoList",
                                               "carNo",
                                               "grossWeight",
                                               "tareWeight",
                                               "netWeight",
                                               "assistWeight",
                                               "impurities",
                                               "totalWeigh",
                                               "loadometerNo1",
                                               "loadometerName1",
                                               "loadometerNumber1",
                                               "loadometerNo2",
                                               "loadometerName2",
                                               "loadometerNumber2",
                                               "tFlag",
                                               "ttype",
                                               "originalVoucher",
                                               "goodName",
                                               "loadName1",
                                               "loadName2",
                                               "numberCases",
                                               "remark",
                                               "freeItem1"};
    EXPECT_EQ(keysOf(body), expected);
    EXPECT_EQ(member(body, "grossWeight"), QStringLiteral("40"));
    EXPECT_EQ(member(body, "tareWeight"), QStringLiteral("15.2"));
    EXPECT_EQ(member(body, "netWeight"), QStringLiteral("24.8"));
    EXPECT_EQ(member(body, "assistWeight"), QStringLiteral("0.01"));
    EXPECT_EQ(member(body, "impurities"), QStringLiteral("40.01"));
    // The stations change places: the one the transfer left on, number 2 in its record, becomes
    // number 1 in the report, and the arriving station of the re-weighing becomes number 2.
    EXPECT_EQ(member(body, "loadometerNo1"), QStringLiteral("B2"));
    EXPECT_EQ(member(body, "loadometerNo2"), QStringLiteral("A1"));
    EXPECT_EQ(member(body, "ttype"), QStringLiteral("12"));
    EXPECT_EQ(member(body, "numberCases"), QStringLiteral("1"));
    EXPECT_EQ(member(body, "freeItem1"), QStringLiteral("/a.jpg"));
}

TEST(SaleReceiptBody, KeysInOrderForPickupAndTransfer) {
    TOVBaseWeight weigh;
    weigh.carNo = QStringLiteral("粤A1");
    weigh.arriveWeighAmount = QStringLiteral("10");
    weigh.leaveWeighAmount = QStringLiteral("40.1234567");
    weigh.extRemark = QStringLiteral("备注");
    TOVBaseWeightDetail a, b;
    a.weight = QStringLiteral("20");
    a.goodsName2 = QStringLiteral("热轧H型钢");
    a.customerName = QStringLiteral("客户甲");
    a.carType = QStringLiteral("1");
    a.shipNo = QStringLiteral("船9");
    b.weight = QStringLiteral("10000");
    b.goodsUnit = QStringLiteral("Kg");
    b.inWarehouseName = QStringLiteral("东库");
    // Units are mixed on purpose of the sum: 20 without a unit counts as tonnes and 10000 Kg as 10
    // t, which gives the totalWeigh of 30 below.
    const ShippedLines shipped = SumShippedLines({a, b}, {}, {}, {}, {});

    const QString pickup = SaleReceiptBody(SaleExit::Pickup, weigh, a, {a, b}, shipped);
    // The keys both exits send first, then each its own.
    const std::vector<std::string> head = {"receiptSaleInfoList",
                                           "carNo",
                                           "grossWeight",
                                           "tareWeight",
                                           "netWeight",
                                           "loadometerNo1",
                                           "loadometerName1",
                                           "loadometerNumber1",
                                           "loadometerNo2",
                                           "loadometerName2",
                                           "loadometerNumber2",
                                           "tFlag",
                                           "ttype",
                                           "originalVoucher",
                                           "assistWeight",
                                           "remark"};
    // Appends to a copy of head, so the same shared part serves both exits.
    const auto keys = [&head](std::initializer_list<std::string> tail) {
        std::vector<std::string> all = head;
        all.insert(all.end(), tail);
        return all;
    };
    const std::vector<std::string> pickupKeys = keys(
        {"supplierName", "totalWeigh", "goodName", "loadName1", "freeItem1", "freeItem2", "freeItem0", "numberCases"});
    EXPECT_EQ(keysOf(pickup), pickupKeys);
    // 40.1234567 - 10 keeps all seven decimals for a pickup; the transfer below rounds the same
    // difference to six, 30.123457.
    EXPECT_EQ(member(pickup, "netWeight"), QStringLiteral("30.1234567"));
    EXPECT_EQ(member(pickup, "ttype"), QStringLiteral("1"));
    EXPECT_EQ(member(pickup, "supplierName"), QStringLiteral("客户甲"));
    EXPECT_EQ(member(pickup, "totalWeigh"), QStringLiteral("30"));
    EXPECT_EQ(member(pickup, "freeItem0"), QStringLiteral("船9"));
    EXPECT_EQ(member(pickup, "numberCases"), QStringLiteral("2"));
    const JsonUtil::Json items = JsonUtil::parse(pickup).value["receiptSaleInfoList"];
    // ASSERT stops the test here if a line is lost, before items[1] is read.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(JsonUtil::text(items[1], "weight"), QStringLiteral("10"));

    // The truck's line is b, which has the receiving warehouse that comes out as loadName2, a key
    // the pickup body does not have.
    TOVBaseWeightDetail truck = b;
    const QString transfer = SaleReceiptBody(SaleExit::Transfer, weigh, truck, {a, b}, shipped);
    const std::vector<std::string> transferKeys =
        keys({"totalWeigh", "goodName", "loadName1", "loadName2", "freeItem1", "freeItem2", "numberCases"});
    EXPECT_EQ(keysOf(transfer), transferKeys);
    EXPECT_EQ(member(transfer, "netWeight"), QStringLiteral("30.123457"));
    EXPECT_EQ(member(transfer, "ttype"), QStringLiteral("11"));
    EXPECT_EQ(member(transfer, "loadName2"), QStringLiteral("东库"));
}

} // namespace
