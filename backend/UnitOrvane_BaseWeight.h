#pragma once
// The weighing records of the card, transfer and ship flows: one record per
// weighing of a vehicle, created by its first weighing (entry) and completed
// by its second (exit). The routines read and write them in the weighing
// back-end through UnitOrvane::PostJson with the token; they fill the
// caller's record in place. All weights, times, ids and flags are texts.
// User-interface thread only.

#include <QString>

// One weighing of a vehicle; every text field travels under its own name
// (the two weight keys of the requests excepted, see the routines).
struct TOVBaseWeight {
    QString id; // given by the back-end at the first weighing
    QString carNo;
    QString carNoLike; // plate fragment: a query filter only
    QString spare1;
    QString spare2;
    QString arriveNo;     // first-weighing number (server)
    QString arriveSerial; // client serial of the first weighing (a GUID without braces)
    QString arriveType;   // business type code ("01内转称重", "00无" …)
    QString arriveTime;
    QString arriveWeighAmount; // first weight, tonnes
    QString arriveWeighTime;
    QString nfcId;            // card number of a card weighing
    QString nfcUuid;          // card uid of a card weighing
    QString isTare;           // the card's isTare, handed to the card flows; never sent
    QString leaveWeighAmount; // second weight, tonnes
    QString leaveWeighTime;
    QString leaveTime;
    QString leaveNo;
    QString leaveSerial; // client serial of the second weighing
    QString realQuantity;
    QString logicQuantity;
    QString tFlag; // "1" open (first weighing only), "2" both weighings done
    QString tMark;
    QString note;
    QString spare3;
    QString printTime;   // time printed on the record's ticket
    QString reprintMark; // "" for a first print
    QString loadometerNo1;
    QString loadometerName1;
    QString loadometerNo2;
    QString loadometerName2;
    QString arriveImage; // snapshot addresses of the first weighing, joined by ","
    QString leaveImage;
    QString externalFlag;
    QString externalCode; // id or number of the linked record in the other back-end
    QString externalTime;
    QString sort;
    QString goodsNames;        // distinct goods of the detail lines, joined by ","
    QString outWarehouseNames; // distinct outgoing warehouses of the detail lines
    QString inWarehouseNames;  // distinct incoming warehouses of the detail lines
    QString msg;               // outcome or error text a flow or ticket leaves here
    int code = -1;             // -1 before a call, 0 after a successful save
    QString extRemark;         // remark for the phase-2 back-end
};

namespace UnitOrvane_BaseWeight {

// Empties the record but carNoLike, spare1, spare2, the three name lists and
// extRemark; `code` becomes -1.
void OVClearBaseWeight(TOVBaseWeight& weigh);

// First weighing ("api/sys/saveBaseWeight"). False without a request when the
// trimmed carNo or arriveSerial is empty. With tFlag "2" both weighings go in
// one request. On answer code 0 the server's numbers and times are read back
// and `code` is 0.
bool OVSaveBaseWeight(TOVBaseWeight& weigh);

// Second weighing ("api/sys/updateBaseWeight"). False without a request when
// the trimmed id or leaveSerial is empty. Leaves `code` and `msg` as they are.
bool OVUpdateBaseWeight(TOVBaseWeight& weigh);

// Links the record to the other back-end's record ("api/sys/updateExternalCode").
bool OVUpdateExternalCode(TOVBaseWeight& weigh);

// Page query ("api/sys/getBaseWeightPage"): the record's non-empty fields are
// the filters; reply is the answer as received. `code` is not touched.
void OVGetBaseWeightPage(TOVBaseWeight& query, int pageNum, int pageSize, QString& reply);

// The open weighing of weigh.carNo (narrowed by carNoLike, leaveSerial and
// sort when the caller left them). True when the back-end answered; an empty
// id then means the plate has no open weighing. An answer that cannot be read
// (no JSON, no data.list, a first row that is no JSON object) is False with
// its reason in `msg` and the fail log.
bool OVGetInYard(TOVBaseWeight& weigh);

// The first weighing of the card uid weigh.nfcUuid; True when the back-end
// answered, an empty id meaning none; an unreadable answer as OVGetInYard.
bool OVGetByNfcUuid(TOVBaseWeight& weigh);

} // namespace UnitOrvane_BaseWeight
