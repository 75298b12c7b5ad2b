#pragma once
// The weighing lines of the phase-2 back-end's deliveries that go by ship: the
// gross weighing ("arrive_weigh") of a truck at an outside ship and, by card,
// at an inside ship, the tare weighing ("leave_weigh"), the look-up of a line
// by id and the search for the open gross line of a plate or a card.

#include "transfer/Pelta2Calls.h"
#include "transfer/UnitInternalTransfer_WhWeigh.h"

#include <QString>

// clang-format off
#define WS_TPT2WHDELIVERYDETAILS_KEYS(X) X(id, Text) X(carNo, Text) X(deliverId, Text) X(deliverNo, None) \
    X(deliverMark, None) X(carNumber, None) X(supplierId, None) X(supplierName, None) X(consignorId, None) \
    X(consignorName, None) X(goodsId, None) X(goodsName, None) X(departureId, None) X(departureName, None) \
    X(grossWeight, Weight) X(tareWeight, Weight) X(netWeigh, Weight) X(placeId, Text) X(placeName, Text) \
    X(idCard, Text) X(isPut, Text) X(remark, Text) X(flag, Text) X(mark, Text) X(driver, Text) X(driverTel, Text) \
    X(planStartDate, Text) X(planEndDate, Text) X(weighPerson, None) X(weighPerson2, None) X(accessId, Text)
// The values a line takes from its delivery, the nested object "whDeliver".
#define WS_TPT2WHDELIVERYDETAILS_DELIVER_KEYS(X) X(deliverNo, deliverNo) X(deliverMark, mark) \
    X(carNumber, carNumber) X(supplierId, supplierId) X(supplierName, supplierName) X(goodsId, goodsId) \
    X(goodsName, goodsName) X(departureId, departureId) X(departureName, departureName)
// clang-format on

// One weighing line of a ship delivery. deliverNo, deliverMark (the
// delivery's mark), carNumber (the ship), the supplier, the goods and the
// departure come from the line's delivery; mark is the line's own. The ship
// flow sets consignorId and consignorName from the delivery; weighPerson and
// weighPerson2 are only sent.
struct TPT2WhDeliveryDetails : TPT2RecordHead {
    WS_TPT2WHDELIVERYDETAILS_KEYS(WS_CALL_FIELD)
};

// The arrive request of an outside-ship weighing: the fields of a
// delivery's weigh record; no reader fills it.
struct TPT2WhWeigh : TPT2RecordHead {
    WS_TITWHWEIGH_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TPT2WHDELIVERYDETAILS(name, read)                                                                       \
    FurtherCalls::Key<TPT2WhDeliveryDetails>{#name, &TPT2WhDeliveryDetails::name, FurtherCalls::Read::read},
#define WS_KEY_TPT2WHDELIVERYDETAILS_DELIVER(name, key)                                                                \
    FurtherCalls::Key<TPT2WhDeliveryDetails>{#key, &TPT2WhDeliveryDetails::name, FurtherCalls::Read::Text},
inline constexpr FurtherCalls::Key<TPT2WhDeliveryDetails> TPT2WhDeliveryDetailsKeys[] = {
    WS_TPT2WHDELIVERYDETAILS_KEYS(WS_KEY_TPT2WHDELIVERYDETAILS)};
inline constexpr FurtherCalls::Key<TPT2WhDeliveryDetails> TPT2WhDeliveryDetailsDeliverKeys[] = {
    WS_TPT2WHDELIVERYDETAILS_DELIVER_KEYS(WS_KEY_TPT2WHDELIVERYDETAILS_DELIVER)};

namespace UnitPelta2_WhDeliverDetail {

// False for an item that is no JSON object or lacks the object "whDeliver"
// (then the line's own keys may have been read, but none of the delivery's).
bool PT2ReadWhDeliveryDetails(TPT2WhDeliveryDetails& detail, const JsonUtil::Json& item);

// "api/sys/getWhDeliverDetailPage", filters deliverId, carNo, flag, idCard.
void PT2GetWhDeliverDetailPage(TPT2WhDeliveryDetails& query, int pageNum, int pageSize, QString& reply);
// The line of detail.id ("api/sys/getWhDeliverDetail").
bool PT2GetWhDeliverDetail(TPT2WhDeliveryDetails& detail);
// The open gross line (flag "1") of detail.carNo on detail.deliverId: only its
// id is read. None: False, `code` -1, `msg` "未找到 过毛重的车号".
bool PT2FindGrossDetailByCarNo(TPT2WhDeliveryDetails& detail);
// The first line of detail.idCard, whatever its flag: only its id is read.
// None: False, `code` 0, `msg` "未找到 过毛重的车号".
bool PT2FindGrossDetailByIdCard(TPT2WhDeliveryDetails& detail);
// Gross weighing at an outside ship ("api/sys/arrive_weigh"): needs deliverId,
// carNumber and arriveWeigh; the new line's id comes back in weigh.id.
bool PT2ArriveWeighShipOutside(TPT2WhWeigh& weigh);
// Tare weighing ("api/sys/leave_weigh") of the line detail.id: needs id,
// deliverId, carNo and tareWeight.
bool PT2LeaveWeighShipOutside(TPT2WhDeliveryDetails& detail);
bool PT2LeaveWeighShipInside(TPT2WhDeliveryDetails& detail);
// Gross weighing at an inside ship by card ("api/sys/arrive_weigh"): needs
// idCard, deliverId, carNo and grossWeight; the new line's id comes back.
bool PT2ArriveWeighShipInside(TPT2WhDeliveryDetails& detail);

} // namespace UnitPelta2_WhDeliverDetail
