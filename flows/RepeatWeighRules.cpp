/*
 * Turns the replies, weights and settings of the heavy-truck re-weighing into decisions, without
 * calling a back-end or keeping state of its own. The two reply readers share pageRows and start
 * out as Failed, so a reply that can't be read stops the flow instead of passing for "nothing
 * found". The transfer read by ReadRepeatSource then feeds the station check, the texts and
 * SourceWeights, whose gross is what CheckRepeatTolerance measures the current weight against.
 * RepeatSettings::FromConfig is the one place that reads shared configuration. Weights are in
 * tonnes, the configured limits in kilograms.
 */
#include "flows/RepeatWeighRules.h"

#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"

namespace flows {
namespace {

using JsonUtil::Json;

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// Three decimals of a tonne, that is whole kilograms, for the messages.
QString kgForm(double value) {
    return NumberFormat::format(value, QStringLiteral("0.###"));
}

QString tonnes(double value) {
    return NumberFormat::format(value, QStringLiteral("0.######"));
}

// When and where a weighing left: characters 3 to 13 of its leaveTime and its
// second weighbridge.
QString leftAt(const TOVBaseWeight& w) {
    // A leaveTime of "2024-03-09 14:25:10" gives "24-03-09 14": the date without the century, and
    // the hour.
    return w.leaveTime.mid(2, 11) + QLatin1Char(' ') + w.loadometerName2;
}

// The rows of a page answer with code 0; nullptr with the reason otherwise.
const Json* pageRows(const JsonUtil::ParseResult& answer, RepeatAnswer& a) {
    if (!answer.ok) {
        a.error = answer.error;
        return nullptr;
    }
    // A code other than 0 returns without an error text, so the caller's general message is all
    // there is.
    if (!JsonUtil::codeNumberIsZero(answer.value)) {
        return nullptr;
    }
    const Json* list = JsonUtil::member(answer.value, "data.list");
    if (list == nullptr || !list->is_array()) {
        a.error = QStringLiteral("返回数据缺少data.list");
        return nullptr;
    }
    // An empty list is a valid answer and is handed back. Testing the first row is enough, since
    // the callers read no other.
    if (!list->empty() && !list->front().is_object()) {
        a.error = QStringLiteral("data.list的数据不是对象");
        return nullptr;
    }
    return list;
}

} // namespace

QString RepeatSourceDate(const QString& printTime, const QDateTime& now) {
    // Cuts off the time of day before parsing: "2024-03-01 00:10:00" ends up as "2024-02-29".
    QDate day = QDate::fromString(printTime.trimmed().left(10), DateFormat);
    if (!day.isValid()) {
        day = now.date();
    }
    return day.addDays(-1).toString(DateFormat);
}

RepeatAnswer ReadRepeatSource(const QString& reply, const QString& plate, TOVBaseWeight& source) {
    RepeatAnswer a;
    a.msg = QStringLiteral("查询离场数据报错！稍后再试");
    const JsonUtil::ParseResult answer = JsonUtil::parse(reply);
    const Json* rows = pageRows(answer, a);
    if (rows == nullptr) {
        return a;
    }
    if (rows->empty()) {
        a.outcome = RepeatLookUp::None;
        a.msg = plate + QStringLiteral("查询不到仓库调拨的单据(24小时内)");
        return a;
    }
    // Takes the first row alone, so the order of the reply decides which transfer is meant.
    // source.carNo is not touched.
    const Json& row = rows->front();
    source.id = JsonUtil::text(row, "id");
    source.arriveNo = JsonUtil::text(row, "arriveNo");
    source.arriveWeighAmount = JsonUtil::text(row, "arriveWeighAmount");
    source.leaveWeighAmount = JsonUtil::text(row, "leaveWeighAmount");
    source.leaveTime = JsonUtil::text(row, "leaveTime");
    source.loadometerNo2 = JsonUtil::text(row, "loadometerNo2");
    source.loadometerName2 = JsonUtil::text(row, "loadometerName2");
    a.outcome = RepeatLookUp::Found;
    a.msg.clear();
    return a;
}

RepeatAnswer ReadEarlierRepeat(const QString& reply, const QString& plate) {
    RepeatAnswer a;
    a.msg = QStringLiteral("查询重车复磅数据报错！稍后再试");
    const JsonUtil::ParseResult answer = JsonUtil::parse(reply);
    const Json* rows = pageRows(answer, a);
    if (rows == nullptr) {
        return a;
    }
    // The failure text set above no longer applies, so None comes back without a message.
    a.msg.clear();
    if (rows->empty()) {
        a.outcome = RepeatLookUp::None;
        return a;
    }
    const Json& row = rows->front();
    TOVBaseWeight earlier;
    earlier.leaveTime = JsonUtil::text(row, "leaveTime");
    earlier.loadometerName2 = JsonUtil::text(row, "loadometerName2");
    a.outcome = RepeatLookUp::Found;
    a.msg = plate + QStringLiteral("在") + leftAt(earlier) + QStringLiteral("已重车复磅的毛重") +
            NumberFormat::formatText(JsonUtil::text(row, "arriveWeighAmount"), QStringLiteral("0.###"));
    return a;
}

RepeatSourceWeights SourceWeights(const TOVBaseWeight& source) {
    const double arrive = NumberFormat::toDouble(source.arriveWeighAmount.trimmed());
    const double leave = NumberFormat::toDouble(source.leaveWeighAmount.trimmed());
    RepeatSourceWeights w;
    // A truck that arrived at 15.2 and left at 48.5 has its gross in the leaving weight; one that
    // unloaded has it in the arrival. With equal weights the arrival counts as gross. grossText
    // keeps the source's own spelling.
    if (leave > arrive) {
        w = {leave, arrive, source.leaveWeighAmount};
    } else {
        w = {arrive, leave, source.arriveWeighAmount};
    }
    return w;
}

QString RepeatSourceDescription(const QString& plate, const TOVBaseWeight& source) {
    return plate + QStringLiteral("在") + leftAt(source) + QStringLiteral("过磅的毛重") +
           SourceWeights(source).grossText;
}

bool SameStation(const TOVBaseLoadometer& device, const TOVBaseWeight& source) {
    const auto same = [&](const QString& no) { return source.loadometerNo2.compare(no, Qt::CaseInsensitive) == 0; };
    if (same(device.loadometerNoCopy)) {
        return true;
    }
    for (const QString& item : device.readByteItems) {
        // Without the test for empty, a source lacking a second weighbridge number would match an
        // empty item.
        if (!item.isEmpty() && same(item)) {
            return true;
        }
    }
    return false;
}

RepeatSettings RepeatSettings::FromConfig() {
    const TOVBaseConfig& item = UnitOrvane::OVConfig_enableCarRepeat;
    RepeatSettings s;
    // Another value, an empty one included, leaves the mode at Plain.
    if (item.configName == QLatin1String("1")) {
        s.mode = RepeatMode::Strict;
    } else if (item.configName == QLatin1String("2")) {
        s.mode = RepeatMode::Password;
    }
    // The current value goes in as the fallback, which keeps -20 and 20 where no usable limit is
    // configured.
    s.lowerKg = NumberFormat::toDouble(item.configValue2.trimmed(), s.lowerKg);
    s.upperKg = NumberFormat::toDouble(item.configValue3.trimmed(), s.upperKg);
    return s;
}

RepeatTolerance CheckRepeatTolerance(const RepeatSettings& settings, double gross, double current) {
    RepeatTolerance t;
    // The lower limit is added as well, so it has to be configured as a negative number. With a
    // gross of 48.5 and limits of -20 and 20 kg the range is 48.48 to 48.52, and 48.55 comes out
    // as Above.
    t.lower = gross + settings.lowerKg * 0.001;
    t.upper = gross + settings.upperKg * 0.001;
    QString side;
    switch (SideOfRange(current, t.lower, t.upper)) {
    case RangeSide::Above:
        side = QStringLiteral("超过 复磅重量");
        break;
    case RangeSide::Below:
        side = QStringLiteral("低于 复磅重量");
        break;
    case RangeSide::Within:
        return t;
    }
    t.verdict = settings.mode == RepeatMode::Password ? RepeatVerdict::PasswordMayPass : RepeatVerdict::Refused;
    t.msg = QStringLiteral("毛重") + kgForm(current) + side + kgForm(gross) + QStringLiteral("的【") + kgForm(t.lower) +
            QStringLiteral("~") + kgForm(t.upper) + QStringLiteral("】 ");
    return t;
}

QString RepeatReportBody(const TOVBaseWeight& source, const TOVBaseWeight& saved, const ShippedLines& lines,
                         const RepeatSourceWeights& weights, double current, const QString& remark) {
    const auto text = [](const QString& t) { return t.toStdString(); };
    Json body = Json::object();
    body["receiptSaleInfoList"] = Json::array();
    body["carNo"] = text(saved.carNo);
    body["grossWeight"] = text(tonnes(weights.gross));
    body["tareWeight"] = text(tonnes(weights.tare));
    body["netWeight"] = text(tonnes(std::abs(weights.gross - weights.tare)));
    // Two keys carry something other than their names suggest: assistWeight the deduction,
    // impurities the weight taken now.
    body["assistWeight"] = text(tonnes(lines.deduct));
    body["impurities"] = text(tonnes(current));
    body["totalWeigh"] = text(tonnes(lines.S0));
    // The first weighbridge is the one the transfer left on, the second the one that re-weighed
    // it.
    body["loadometerNo1"] = text(source.loadometerNo2);
    body["loadometerName1"] = text(source.loadometerName2);
    body["loadometerNumber1"] = text(saved.arriveNo);
    body["loadometerNo2"] = text(saved.loadometerNo1);
    body["loadometerName2"] = text(saved.loadometerName1);
    body["loadometerNumber2"] = text(saved.leaveNo);
    body["tFlag"] = "0";
    body["ttype"] = "12";
    body["originalVoucher"] = text(saved.arriveNo);
    body["goodName"] = text(JoinDelimited(lines.goods));
    body["loadName1"] = text(JoinDelimited(lines.outWarehouses));
    body["loadName2"] = text(JoinDelimited(lines.inWarehouses));
    body["numberCases"] = text(QString::number(lines.lineCount));
    body["remark"] = text(remark);
    body["freeItem1"] = text(saved.arriveImage.trimmed());
    return JsonUtil::dump(body);
}

} // namespace flows
