/*
 * Books the stock bills that follow a second weighing and finds them again for the ticket. A save
 * builds its body from the weighing entry and hands it to saveBill, which posts it, judges the
 * answer and reports a failure in the log and in the entry's message. A lookup goes through
 * findBill, which uses the bill record first as the filter of a page request and then as the
 * target for the first row. The entry must already have been through its second weighing, because
 * the save adds to that call's message.
 */
#include "backend/UnitKestrom_stk.h"

#include "backend/KestromBodies.h"
#include "backend/KestromCalls.h"
#include "foundation/velkLogUnit.h"

namespace UnitKestrom_stk {
namespace {

namespace Calls = UnitKestrom::Calls;
using V = TVCarWeightInfo;

// The save of a stock bill. A bill that the back-end did not take is written
// to the fail log with its body, so that staff can enter it by hand, and its
// reason is added to the weighing's message.
bool saveBill(V& rec, const QString& path, const Json& body, const QString& tag, const QString& billName) {
    const QString bodyText = JsonUtil::dump(body);
    const QString response = Calls::post(path, body);
    // Starts as a failure without an answer; only an accepted bill sets result to true, so every
    // other path ends in the fail log with a reason.
    bool result = false;
    QString reason = QStringLiteral("后台无应答");
    if (!response.isEmpty()) {
        const Calls::Answer answer = Calls::parseAnswer(response);
        if (!answer.readable) {
            reason = answer.error;
            Calls::logError(reason, tag);
        } else if (answer.ok) {
            // Set on success only. After a failure `code` still holds the value from before the
            // save, so callers must go by the return value.
            rec.code = 0;
            result = true;
        } else {
            reason = answer.msg;
            Calls::logJson(bodyText, tag);
        }
    }
    Calls::logJson(response, tag);
    if (!result) {
        velkLogUnit::WriteFailLog(tag + QStringLiteral(" 车号:") + rec.carNo.trimmed() + QStringLiteral(" 单号:") +
                                  rec.billNo.trimmed() + QStringLiteral(" 原因:") + reason +
                                  QStringLiteral(" 请求参数:") + JsonUtil::mask(bodyText));
        // Appended, not assigned, so the weighing's own text survives: "OK" becomes "OK
        // 采购入库单未生成:后台无应答".
        rec.msg += QLatin1Char(' ') + billName + QStringLiteral("未生成:") + reason;
    }
    return result;
}

template <class Rec>
bool findBill(Rec& rec, const QString& key, const QString& tag, void (*page)(const Rec&, int, int, QString&),
              void (*read)(Rec&, const Json&)) {
    // Without this check a blank key would ask for a page that is not narrowed to one bill, and
    // its first row could belong to another truck.
    if (key.trimmed().isEmpty()) {
        return false;
    }
    QString response;
    page(rec, 0, 0, response);
    // A hit overwrites the whole record, the filter field included, with the row's values.
    return UnitKestrom::Calls::readFirstRow(response, tag, rec.code, rec.msg,
                                            [&rec, read](const Json& row) { read(rec, row); });
}

} // namespace

void getStkInPurchasePage(const TStkInPurchase& rec, int pageNum, int pageSize, QString& response) {
    response.clear();
    response = UnitKestrom::Calls::post(QStringLiteral("api/sys/stk/getStkInPurchasePage"),
                                        StkInPurchasePageBody(rec, pageNum, pageSize));
}

void getStkOutSalePage(const TStkOutSale& rec, int pageNum, int pageSize, QString& response) {
    response.clear();
    response = UnitKestrom::Calls::post(QStringLiteral("api/sys/stk/getStkOutSalePage"),
                                        StkOutSalePageBody(rec, pageNum, pageSize));
}

bool StkInPurchase_arrivalBillNo(TStkInPurchase& rec) {
    return findBill<TStkInPurchase>(rec, rec.arrivalBillNo, QStringLiteral("StkInPurchase_arrivalBillNo"),
                                    getStkInPurchasePage, StkInPurchase_fromJson);
}

bool StkOutSale_sourceVoucherId(TStkOutSale& rec) {
    return findBill<TStkOutSale>(rec, rec.sourceVoucherId, QStringLiteral("StkOutSale_sourceVoucherId"),
                                 getStkOutSalePage, StkOutSale_fromJson);
}

bool VCarWeightInfo_saveStkInPurchase(V& rec) {
    return saveBill(rec, QStringLiteral("api/sys/stk/saveStkInPurchase"), StkInPurchaseSaveBody(rec),
                    QStringLiteral("VCarWeightInfo_saveStkInPurchase"), QStringLiteral("采购入库单"));
}

bool VCarWeightInfo_saveStkOutSale(V& rec) {
    TBaseMaterial material;
    bool found = false;
    // Only bagged goods cost the extra request. If the lookup fails, a null pointer goes to the
    // body builder and the bill is still posted. The lookup's code and message stay in the local
    // material record and do not touch the entry.
    if (isBagged(rec)) {
        material.materialId = rec.materialId.trimmed();
        found = UnitKestrom::BaseMaterial_materialId(material);
    }
    return saveBill(rec, QStringLiteral("api/sys/stk/saveStkOutSale"),
                    StkOutSaleSaveBody(rec, found ? &material : nullptr),
                    QStringLiteral("VCarWeightInfo_saveStkOutSale"), QStringLiteral("销售出库单"));
}

} // namespace UnitKestrom_stk
