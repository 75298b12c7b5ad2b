/*
 * Asks the back-end for stocks, materials and weighing entries. The page functions hand back the
 * raw response text, while the lookups read it and write the row or entry found into the caller's
 * record. A lookup first sets code to -1 and makes it 0 only once a row or entry was read; a
 * refusal puts the back-end's own code and message there instead.
 */
#include "backend/UnitKestrom.h"

#include "backend/KestromBodies.h"
#include "backend/KestromCalls.h"
#include "foundation/velkLogUnit.h"

namespace UnitKestrom {

using V = TVCarWeightInfo;

namespace {
const QString NoEntryText = QStringLiteral("后台返回成功但没有单据");
} // namespace

// ---- page calls and lookups ---------------------------------------------

void getBaseStockPage(const TBaseStock& rec, int pageNum, int pageSize, QString& response) {
    // Emptied before the call, so that an exception from it cannot leave an earlier answer in the
    // caller's text.
    response.clear();
    response = Calls::post(QStringLiteral("api/sys/getBaseStockPage"), BaseStockPageBody(rec, pageNum, pageSize));
}

void getBaseMaterialPage(const TBaseMaterial& rec, int pageNum, int pageSize, QString& response) {
    response.clear();
    response = Calls::post(QStringLiteral("api/sys/getBaseMaterialPage"), BaseMaterialPageBody(rec, pageNum, pageSize));
}

void listWeigh(const V& rec, int pageNum, int pageSize, QString& response) {
    response.clear();
    response = Calls::post(QStringLiteral("api/sys/pur/listWeigh"), ListWeighBody(rec, pageNum, pageSize));
}

bool BaseStock_materialGroup(TBaseStock& rec) {
    CallOutcome outcome = CallOutcome::NoAnswer;
    return BaseStock_materialGroup(rec, outcome);
}

bool BaseStock_materialGroup(TBaseStock& rec, CallOutcome& outcome) {
    rec.code = -1;
    // Overwrites the caller's group; the same record then serves as the filter and, when a row is
    // found, as the target.
    rec.stockGroup = QStringLiteral("2");
    const QString response =
        Calls::post(QStringLiteral("api/sys/getBaseStockPage"), BaseStockPageBody(rec, 0, 0), outcome);
    return Calls::readFirstRow(response, QStringLiteral("BaseStock_materialGroup"), rec.code, rec.msg,
                               [&rec](const Json& row) { BaseStock_fromJson(rec, row); });
}

bool BaseMaterial_materialId(TBaseMaterial& rec) {
    rec.code = -1;
    // A fresh filter carries the id alone, so old texts in rec cannot narrow the search. When no
    // row is found, rec keeps its fields and code stays -1.
    TBaseMaterial filter;
    filter.materialId = rec.materialId;
    QString response;
    getBaseMaterialPage(filter, 0, 0, response);
    return Calls::readFirstRow(response, QStringLiteral("BaseMaterial_materialId"), rec.code, rec.msg,
                               [&rec](const Json& row) { BaseMaterial_fromJson(rec, row); });
}

bool VCarWeightInfo_isWeigh(V& rec, int type) {
    const QString tag = QStringLiteral("VCarWeightInfo_isWeigh");
    rec.code = -1;
    const QString response = Calls::post(QStringLiteral("api/sys/pur/isWeigh"), IsWeighBody(rec, type), rec.outcome);
    bool result = false;
    if (response.isEmpty()) {
        // Without a text to read it stays open what the back-end did, whatever the post reported.
        rec.outcome = CallOutcome::NoAnswer;
    } else {
        const Calls::Answer answer = Calls::parseAnswer(response);
        if (!answer.readable) {
            rec.outcome = CallOutcome::NoAnswer;
            rec.msg = answer.error;
            Calls::logError(rec.msg, tag);
        } else if (answer.ok) {
            const Json* data = JsonUtil::member(answer.json, "data");
            if (data != nullptr && data->is_object()) {
                VCarWeightInfo_fromJson(rec, *data);
                rec.code = 0;
                result = true;
            } else {
                // Code 0 without an entry: no bill, so no barrier opens for this truck.
                rec.msg = NoEntryText;
                // code stays -1 here while outcome keeps what the post reported, so Answered alone
                // does not mean that an entry was found.
                Calls::logError(rec.msg, tag);
                velkLogUnit::WriteErrorLog(tag + QLatin1Char(' ') + rec.msg + QLatin1Char(' ') +
                                           JsonUtil::mask(response));
            }
        } else {
            rec.code = answer.code;
            rec.msg = answer.msg;
        }
    }
    Calls::logJson(response, tag);
    return result;
}

} // namespace UnitKestrom
