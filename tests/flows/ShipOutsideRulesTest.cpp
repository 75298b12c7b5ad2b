/*
 * Checks the rules for weighing trucks that serve outside ships: when a first weighing is refused,
 * when a line already holds an arrival whose answer was lost, and which stored weight a finished
 * line gives back. Two builders fill the records from UTF-8 literals, and tables of cases run them
 * through the flows functions. Mark 2 (loading) has its first weight in the gross field, mark 3
 * (unloading) in the tare field; the later tests rest on that.
 */
#include "flows/ShipOutsideRules.h"

#include "flows/CardEntry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The defaults describe a delivery that passes, so a row names only what it changes. The ship name
// is fixed because the refusals quote it.
TPT2WhDeliver deliver(const char* id, const char* flag = "1", const char* mark = "2") {
    TPT2WhDeliver d;
    d.id = QString::fromUtf8(id);
    d.carNumber = QStringLiteral("船A");
    d.flag = QString::fromUtf8(flag);
    d.mark = QString::fromUtf8(mark);
    return d;
}

TEST(ShipOutsideRules, FirstWeighingRefusals) {
    const struct {
        const char* name;
        const char* plate;
        std::optional<TPT2WhDeliver> deliver;
        const char* refusal;
    } cases[] = {
        {"no plate", " ", deliver("D1"), "未识别到车牌号,无法外船过磅"},
        {"no delivery", "晋A1", std::nullopt, "未选择外船船号，不能外传过磅"},
        {"delivery without id", "晋A1", deliver(" "), "未选择外船船号，不能外传过磅"},
        {"stopped", "晋A1", deliver("D1", "0"), "船A未开启或已停运 不能再 进场过磅"},
        {"flag no number", "晋A1", deliver("D1", "x"), "船A未开启或已停运 不能再 进场过磅"},
        {"inside ship", "晋A1", deliver("D1", "1", "1"), "船A不是外部船运 不能再 进场过磅"},
        {"loading", "晋A1", deliver("D1", "1", "2"), ""},
        {"unloading", "晋A1", deliver("D1", "3", "3"), ""},
    };
    for (const auto& c : cases) {
        // A missing delivery goes in as a null pointer and must give the same text as one with a
        // blank id. An empty refusal means the weighing may go on.
        EXPECT_EQ(flows::ShipOutsideGrossRefusal(QString::fromUtf8(c.plate), c.deliver ? &*c.deliver : nullptr),
                  QString::fromUtf8(c.refusal))
            << c.name;
    }
}

TPT2WhDeliveryDetails line(const char* deliverMark, const char* gross, const char* tare, const char* start,
                           const char* end, const char* flag = "1") {
    TPT2WhDeliveryDetails l;
    l.deliverMark = QString::fromUtf8(deliverMark);
    l.grossWeight = QString::fromUtf8(gross);
    l.tareWeight = QString::fromUtf8(tare);
    l.planStartDate = QString::fromUtf8(start);
    l.planEndDate = QString::fromUtf8(end);
    l.flag = QString::fromUtf8(flag);
    return l;
}

// Mark 2 compares the gross weight and the start date, mark 3 the tare weight and the end date.
// The row with gross 40.4 and tare 40.5 fails because loading ignores the tare.
TEST(ShipOutsideRules, ALostArrivalAnswerIsFoundByMarkWeightAndDay) {
    const QDate today(2026, 12, 15);
    const QDate tomorrow(2026, 12, 16);
    const struct {
        const char* name;
        TPT2WhDeliveryDetails line;
        QDate checkDay;
        bool recorded;
    } cases[] = {
        {"loading: gross today", line("2", "40.5", "0", "2026-12-15 09:00:00", ""), today, true},
        {"loading: gross yesterday", line("2", "40.5", "0", "2026-12-14 09:00:00", "2026-12-15"), today, false},
        {"loading: other gross", line("2", "40.4", "40.5", "2026-12-15 09:00:00", "2026-12-15"), today, false},
        {"unloading: tare today", line("3", "0", "40.5", "", "2026-12-15 11:00:00"), today, true},
        {"unloading: gross is not its first weight", line("3", "40.5", "0", "2026-12-15", "2026-12-15"), today, false},
        {"no outside mark", line("1", "40.5", "40.5", "2026-12-15", "2026-12-15"), today, false},
        {"loading: stamped after midnight, checked after it", line("2", "40.5", "0", "2026-12-16 00:00:01", ""),
         tomorrow, true},
        {"unloading: stamped after midnight, checked after it", line("3", "0", "40.5", "", "2026-12-16 00:00:01"),
         tomorrow, true},
        {"loading: dated tomorrow, checked today", line("2", "40.5", "0", "2026-12-16 00:00:01", ""), today, false},
    };
    for (const auto& c : cases) {
        // The post day stays the 15th. A stamp one second into the 16th matches when checked on
        // the 16th, but not when checked on the 15th.
        EXPECT_EQ(flows::IsRecordedArrival(c.line, QStringLiteral("40.5"), today, c.checkDay), c.recorded) << c.name;
    }
}

// An empty time must fail even against a null check day: two null QDates compare equal, so a plain
// comparison would accept it.
TEST(LostPostDay, ARecordIsDatedAtItsPostOnThePostsDayOrTheChecksDay) {
    const QDate post(2026, 12, 15);
    const QDate check(2026, 12, 16);
    const struct {
        const char* time;
        QDate checkDay;
        bool dated;
    } cases[] = {
        {"2026-12-15 23:59:59", check, true},
        {"2026-12-16 00:00:00.123", check, true},
        {" 2026-12-16 00:00:01", check, true},
        {"2026-12-16", post, false},
        {"2026-12-14 23:59:59", check, false},
        {"2026-12-17 00:00:00", check, false},
        {"", check, false},
        {"", QDate(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flows::DatedAtPost(QString::fromUtf8(c.time), post, c.checkDay), c.dated) << c.time;
    }
}

// Flag 5 is needed for a stored weight; the same line with flag 1 gives an empty text.
TEST(ShipOutsideRules, ALineWithBothWeightsGivesTheSecondByMark) {
    EXPECT_EQ(flows::ShipOutsideStoredWeight(line("2", "40.5", "15.2", "", "", "5")), QStringLiteral("15.2"));
    EXPECT_EQ(flows::ShipOutsideStoredWeight(line("3", "40.5", "15.2", "", "", "5")), QStringLiteral("40.5"));
    EXPECT_EQ(flows::ShipOutsideStoredWeight(line("2", "40.5", "15.2", "", "", "1")), QString());
}

} // namespace
