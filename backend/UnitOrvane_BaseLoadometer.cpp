/*
 * Carries the weighbridge device record and the configuration items between the back-end's JSON
 * and the station's structs. Two tables of member pointers pair JSON keys with fields, and the
 * clear, load and save loops walk them, so a text field is handled by its row rather than by code
 * of its own. A device load empties the record, posts its code, fills the fields, passes a
 * non-empty operator password on to UnitOrvane and splits the further weighbridge numbers; code
 * must therefore be set beforehand. The configuration load writes straight into the shared items
 * of UnitOrvane. Failed calls return false, and standard exceptions are caught and logged inside
 * the load and save methods.
 */
#include "backend/UnitOrvane_BaseLoadometer.h"

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"

namespace UnitOrvane_BaseLoadometer {
namespace {

using JsonUtil::Json;

// The device record's text fields by JSON key: how the load reads them,
// which the clear empties and which the save sends (in this order).
struct LoadometerField {
    const char* key;
    // Pointer to member, applied as rec.*f.field, so one loop can reach a different QString of the
    // record for each row.
    QString TOVBaseLoadometer::*field;
    bool trimmedOnLoad;
    bool clearedByClear; // OVClearLoadometer (the load clears every field)
    bool sent;           // OVSaveLoadometerDevice
};

// The flags stand in the order trimmed, cleared, sent. The row of loginPassword (true, false,
// false) is trimmed on load, survives OVClearLoadometer and is left out of the save.
constexpr LoadometerField LoadometerFields[] = {
    {"id", &TOVBaseLoadometer::id, true, true, false},
    {"loadometerNo", &TOVBaseLoadometer::loadometerNo, true, true, true},
    {"loadometerName", &TOVBaseLoadometer::loadometerName, true, true, true},
    {"loadometerPhone", &TOVBaseLoadometer::loadometerPhone, true, true, true},
    {"loginUser", &TOVBaseLoadometer::loginUser, true, false, false},
    {"loginPassword", &TOVBaseLoadometer::loginPassword, true, false, false},
    {"reprintPassword", &TOVBaseLoadometer::reprintPassword, true, true, true},
    {"tFlag", &TOVBaseLoadometer::tFlag, false, true, false},
    {"tMark", &TOVBaseLoadometer::tMark, false, true, true},
    {"stockGroupId", &TOVBaseLoadometer::stockGroupId, false, false, false},
    {"stockGroupName", &TOVBaseLoadometer::stockGroupName, false, false, false},
    {"commPort", &TOVBaseLoadometer::commPort, false, true, true},
    {"commRate", &TOVBaseLoadometer::commRate, false, true, false},
    {"commParity", &TOVBaseLoadometer::commParity, false, true, true},
    {"commStopBits", &TOVBaseLoadometer::commStopBits, false, true, true},
    {"commByteSize", &TOVBaseLoadometer::commByteSize, false, true, false},
    {"commFlag", &TOVBaseLoadometer::commFlag, false, true, false},
    {"commReadByte", &TOVBaseLoadometer::commReadByte, false, true, false},
};

// The configuration item's fields that a list element fills (configNo is
// the station's own).
struct ConfigField {
    const char* key;
    QString TOVBaseConfig::*field;
};

// resultText has no row because it does not come from the list element; OVClearConfig empties it
// separately.
constexpr ConfigField ConfigFields[] = {
    {"id", &TOVBaseConfig::id},
    {"configName", &TOVBaseConfig::configName},
    {"configValue2", &TOVBaseConfig::configValue2},
    {"configValue3", &TOVBaseConfig::configValue3},
    {"note", &TOVBaseConfig::note},
    {"tFlag", &TOVBaseConfig::tFlag},
    {"tMark", &TOVBaseConfig::tMark},
    {"createTime", &TOVBaseConfig::createTime},
};

const QString ConfigLog = QStringLiteral("OVBaseConfig");

} // namespace

void OVClearLoadometer(TOVBaseLoadometer& rec) {
    for (const LoadometerField& f : LoadometerFields) {
        if (f.clearedByClear) {
            (rec.*f.field).clear();
        }
    }
    // The copy and the split parts are derived from other fields and have no table row, so they
    // need clearing by hand, or numbers of the previous device would remain.
    rec.loadometerNoCopy.clear();
    for (QString& item : rec.readByteItems) {
        item.clear();
    }
}

bool OVGetLoadometerDeliver(TOVBaseLoadometer& rec) {
    CallOutcome outcome = CallOutcome::NoAnswer;
    return OVGetLoadometerDeliver(rec, outcome);
}

bool OVGetLoadometerDeliver(TOVBaseLoadometer& rec, CallOutcome& outcome) {
    // Set first so that the return on an empty code, or an exception before the post returns,
    // reports no answer.
    outcome = CallOutcome::NoAnswer;
    // Ignores clearedByClear: login data and stock group go too. code is not in the table and
    // survives, as the request needs it. The old values are gone even when the load then fails.
    for (const LoadometerField& f : LoadometerFields) {
        (rec.*f.field).clear();
    }
    rec.loadometerNoCopy.clear();
    for (QString& item : rec.readByteItems) {
        item.clear();
    }
    const QString code = rec.code.trimmed();
    if (code.isEmpty()) {
        return false;
    }
    try {
        QString response;
        outcome = UnitOrvane::PostJsonLoggedIn(QStringLiteral("api/sys/base/getBaseLoadometerDeliver"),
                                               JsonUtil::dump(Json::object({{"code", code.toStdString()}})), response);
        const JsonUtil::ParseResult answer = JsonUtil::parse(response);
        if (!answer.ok) {
            velkLogUnit::WriteErrorLog(QStringLiteral("设备档案接口报错") + answer.error);
            return false;
        }
        bool ok = false;
        if (JsonUtil::codeIsZero(answer.value)) {
            // Stands in when a successful answer has no data, so the loop below has an object to
            // read; the load still counts as successful.
            static const Json none = Json::object();
            const Json* data = JsonUtil::member(answer.value, "data");
            const Json& d = data ? *data : none;
            for (const LoadometerField& f : LoadometerFields) {
                const QString value = JsonUtil::text(d, f.key);
                rec.*f.field = f.trimmedOnLoad ? value.trimmed() : value;
            }
            rec.loadometerNoCopy = rec.loadometerNo;
            // An empty password in the record leaves the operator password in force as it was.
            if (!rec.reprintPassword.isEmpty()) {
                UnitOrvane::ReprintPwd = rec.reprintPassword;
            }
            ok = true;
        } else {
            velkLogUnit::WriteFailLog(QStringLiteral("设备档案接口失败") + JsonUtil::mask(answer.value));
        }
        // After a refusal commReadByte is still empty from the clearing above, so this does
        // nothing then.
        OVSplitCommReadByte(rec);
        return ok;
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("设备档案接口报错") + QString::fromUtf8(e.what()));
        return false;
    }
}

QStringList SplitDelimited(const QString& text, QChar delimiter) {
    const QChar quote = QLatin1Char('"');
    // Codes 1 to 32, so tabs and line breaks separate parts as well as spaces.
    const auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= ' '; };
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && blank(text[i])) {
        ++i;
    }
    while (i < n) {
        QString part;
        // The text "a""b" including its outer quotes gives the single part a"b. Blanks and
        // delimiters inside quotes belong to the part, and a missing closing quote lets it run to
        // the end of the text.
        if (text[i] == quote) {
            ++i; // a quoted part; a doubled quote stands for one
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        part += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text[i++];
            }
        } else {
            // An unquoted part may be empty: for "7,,9" the second pass starts on a comma and adds
            // an empty part, giving "7", "" and "9".
            const qsizetype start = i;
            while (i < n && !blank(text[i]) && text[i] != delimiter && text[i] != QChar(0)) {
                ++i;
            }
            part = text.mid(start, i - start);
        }
        parts << part;
        while (i < n && blank(text[i])) {
            ++i;
        }
        if (i < n && text[i] == delimiter) {
            // Holds only when the delimiter is the very last character: "7," gives "7" and an
            // empty part, while "7, " gives just "7".
            if (i + 1 == n) {
                parts << QString(); // a final delimiter closes an empty part
            }
            do {
                ++i;
            } while (i < n && blank(text[i]));
        }
    }
    return parts;
}

void OVSplitCommReadByte(TOVBaseLoadometer& rec) {
    if (rec.commReadByte.trimmed().isEmpty()) {
        return;
    }
    const QStringList parts = SplitDelimited(rec.commReadByte);
    // Parts beyond the array's size are dropped. With fewer parts the remaining items keep their
    // contents, so the caller has to empty them first, as the load does.
    for (qsizetype i = 0; i < parts.size() && i < static_cast<qsizetype>(rec.readByteItems.size()); ++i) {
        rec.readByteItems[static_cast<size_t>(i)] = parts[i];
    }
}

bool OVSaveLoadometerDevice(TOVBaseLoadometer& rec) {
    if (rec.code.trimmed().isEmpty()) {
        return false;
    }
    rec.resultCode = -1;
    rec.resultText.clear();
    // Emptied before the request and not refilled here, whatever the result; id is not among the
    // sent fields.
    rec.id.clear();
    try {
        Json body = Json::object();
        body["deviceId"] = rec.code.trimmed().toStdString();
        for (const LoadometerField& f : LoadometerFields) {
            if (f.sent) {
                // Trims only what is sent; the record keeps its own text. An empty field goes out
                // as an empty string instead of being left out.
                body[f.key] = (rec.*f.field).trimmed().toStdString();
            }
        }
        QString response;
        // The returned outcome is not used: response is always set, and the client-made error
        // object has a code other than 0, so a failed call ends in the refusal branch below with
        // its msg as resultText.
        UnitOrvane::PostJson(QStringLiteral("api/sys/base/saveBaseLoadometerDevice"), JsonUtil::dump(body), true,
                             response);
        const JsonUtil::ParseResult answer = JsonUtil::parse(response);
        if (!answer.ok) {
            rec.resultText = answer.error;
            velkLogUnit::WriteErrorLog(QStringLiteral("设备档案接口修改报错") + answer.error);
            return false;
        }
        if (JsonUtil::codeIsZero(answer.value)) {
            return true;
        }
        rec.resultText = JsonUtil::text(answer.value, "msg");
        velkLogUnit::WriteFailLog(QStringLiteral("设备档案接口修改失败") + JsonUtil::mask(answer.value));
        return false;
    } catch (const std::exception& e) {
        rec.resultText = QString::fromUtf8(e.what());
        velkLogUnit::WriteErrorLog(QStringLiteral("设备档案接口修改报错") + rec.resultText);
        return false;
    }
}

void OVClearConfig(TOVBaseConfig& item) {
    for (const ConfigField& f : ConfigFields) {
        (item.*f.field).clear();
    }
    item.resultText.clear();
}

bool OVReadConfig(TOVBaseConfig& item, const Json& element) {
    for (const ConfigField& f : ConfigFields) {
        item.*f.field = JsonUtil::text(element, f.key);
    }
    return true;
}

bool OVGetBaseConfigPage() {
    CallOutcome outcome = CallOutcome::NoAnswer;
    return OVGetBaseConfigPage(outcome);
}

bool OVGetBaseConfigPage(CallOutcome& outcome) {
    outcome = CallOutcome::NoAnswer;
    try {
        QString response;
        outcome = UnitOrvane::PostJson(QStringLiteral("api/sys/base/getBaseConfigPage"),
                                       QStringLiteral(R"({"pageSize":"0","pageNum":"0"})"), true, response);
        const JsonUtil::ParseResult answer = JsonUtil::parse(response);
        if (!answer.ok) {
            velkLogUnit::WriteLogTo(answer.error, ConfigLog);
            return false;
        }
        // Points into answer, which must stay alive while the list is read.
        const Json* list = JsonUtil::member(answer.value, "data.list");
        // An empty list counts as a failure too, so this can return false although outcome says
        // the back-end answered.
        if (!JsonUtil::codeIsZero(answer.value) || !list || !list->is_array() || list->empty()) {
            velkLogUnit::WriteLogTo(JsonUtil::text(answer.value, "msg"), ConfigLog);
            return false;
        }
        const QList<TOVBaseConfig*>& items = UnitOrvane::LoadedConfigItems();
        // Clearing waits until a usable list has arrived, so a failed call leaves the earlier
        // values in place. After it, an item the list does not mention stays empty, including any
        // preset configName.
        for (TOVBaseConfig* item : items) {
            OVClearConfig(*item);
        }
        for (const Json& element : *list) {
            const QString no = JsonUtil::text(element, "configNo");
            for (TOVBaseConfig* item : items) {
                // Case is ignored, so "PRINTMODE" would match printMode, and the item keeps its
                // own spelling. Elements that match no item are skipped; if a configNo occurs
                // twice, the later element overwrites every field of the earlier one.
                if (no.compare(item->configNo, Qt::CaseInsensitive) == 0) {
                    OVReadConfig(*item, element);
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QString::fromUtf8(e.what()), ConfigLog);
        return false;
    }
}

} // namespace UnitOrvane_BaseLoadometer
