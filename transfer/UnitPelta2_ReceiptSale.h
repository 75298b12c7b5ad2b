#pragma once
// The receiving and sales records of the phase-2 back-end: new records built
// from a weighing's goods lines, the record of a card, one record by id, and
// the weights written back to a record.

#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "transfer/Pelta2Calls.h"

#include <QString>

// clang-format off
#define WS_TPT2RECEIPTSALE_KEYS(X) X(id, Text) X(serialNumber, Text) X(grossWeight, Text) X(tareWeight, Text) \
    X(netWeight, Text) X(assistWeight, Text) X(impurities, Text) X(totalWeigh, Text) X(totalPrice, Text) \
    X(totalAmount, Text) X(carNo, Text) X(remark, Text) X(createTime, Text) X(tFlag, Text) X(tMark, Text) \
    X(idCard, Text) X(goodId, Text) X(goodName, Text) X(loadId1, Text) X(loadName1, Text) X(loadId2, Text) \
    X(loadName2, Text) X(supplierId, Text) X(supplierName, Text) X(numberCases, Text) X(freeItem0, None) \
    X(freeItem1, None) X(freeItem2, None)
// clang-format on

// A receiving or sales record; the weights as the back-end writes them.
// freeItem0 to freeItem2 are sent by the update and never read.
struct TPT2ReceiptSale : TPT2RecordHead {
    WS_TPT2RECEIPTSALE_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TPT2RECEIPTSALE(name, read)                                                                             \
    FurtherCalls::Key<TPT2ReceiptSale>{#name, &TPT2ReceiptSale::name, FurtherCalls::Read::read},
inline constexpr FurtherCalls::Key<TPT2ReceiptSale> TPT2ReceiptSaleKeys[] = {
    WS_TPT2RECEIPTSALE_KEYS(WS_KEY_TPT2RECEIPTSALE)};

namespace UnitPelta2_ReceiptSale {

bool PT2ReadReceiptSale(TPT2ReceiptSale& sale, const JsonUtil::Json& item);

// The JSON text of one element of "receiptSaleInfoList" for a goods line of
// the weighing back-end: 25 keys, all texts. The weight goes into `weight`
// and `suttleWeight` in tonnes: a line in kilograms ("KG" or "公斤", any
// letter case) is converted (×0.001, up to seven decimals), any other unit
// is sent as it stands; an empty weight is "0". `inWarehouse` is left out
// when the line has none.
void PT2BuildReceiptSaleItem(const TOVBaseWeightDetail& line, QString& itemJson);

// Saves new records ("api/sys/saveReceiptSale"): body is the whole request,
// {"receiptSaleInfoList": [items]}, as the caller built it; it is parsed and
// sent re-serialised. A body that is no JSON sends nothing and fails.
bool PT2SaveReceiptSale(const QString& body);
// Writes weights back to sale.id ("api/sys/updateReceiptSale"): a weight
// only when it is above 0, carNo and the free items when set.
bool PT2UpdateReceiptSale(TPT2ReceiptSale& sale);
// The record sale.id ("api/sys/getReceiptSale").
bool PT2GetReceiptSale(TPT2ReceiptSale& sale);
// "api/sys/getReceiptSalePage", filters idCard, id, serialNumber.
void PT2GetReceiptSalePage(TPT2ReceiptSale& query, int pageNum, int pageSize, QString& reply);
// The record of sale.idCard: True when one was read; `code` is 0 also when
// there is none. Without an idCard no request goes.
bool PT2FindReceiptSaleByIdCard(TPT2ReceiptSale& sale);

} // namespace UnitPelta2_ReceiptSale
