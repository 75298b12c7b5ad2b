#pragma once
// What the weighing of a lane reaches outside itself beyond the lane's own
// ports: the monitor snapshots and their pictures as Base64, the four bill
// tickets and the stock-bill look-ups they print, and the few things of the
// main screen the weigh and reprint buttons touch. The main screen implements
// them over the monitor cameras, the image routines, the ticket routines and
// its widgets; tests implement them with fakes.

#include "backend/UnitKestrom.h"

#include <QString>

#include <functional>
#include <optional>

namespace Station {

// The monitor cameras of both lanes (channels 1 to 4).
class SnapshotPort {
public:
    virtual ~SnapshotPort() = default;
    // A snapshot into the image tree, kept as an archive only.
    virtual void snapToImage(int channel) = 0;
    // A snapshot into the log tree; its path relative to the program folder,
    // empty when the camera delivered none.
    virtual QString snapToLog(int channel) = 0;
    // The same without waiting for the camera: the archive snapshot is only
    // asked for, and done gets the log snapshot's path (empty when none) later
    // on the caller's thread, or within the call. By default both are taken
    // within the call.
    virtual void postSnapToImage(int channel) { snapToImage(channel); }
    virtual void postSnapToLog(int channel, std::function<void(const QString& path)> done) { done(snapToLog(channel)); }
    // The picture file (relative to the program folder) as Base64 text with
    // its line breaks kept; with shrink the picture is first shrunk to fit a
    // box 1380 pixels wide and 780 high. Empty when the file cannot be read.
    virtual QString base64Of(const QString& path, bool shrink) = 0;
};

// The four bill tickets and the stock bills their second-weighing tickets name.
enum class BillTicket {
    Load,          // 装货单: first weighing of a sales order
    StkOutSale,    // 销售出库单: second weighing of a sales order
    Unload,        // 卸货单: first weighing of a purchase arrival
    StkInPurchase, // 采购入库单: second weighing of a purchase arrival
};

enum class StockBill {
    OutBySourceVoucherId, // the stock-out sales bill of a sales order's billId
    InByArrivalBillNo,    // the stock-in purchase bill of a purchase arrival's billNo
};

class TicketPort {
public:
    virtual ~TicketPort() = default;
    // Prints the entry with its print settings; False with the reason in the
    // entry's msg. May let window messages run once while the office works.
    virtual bool printBill(BillTicket ticket, TVCarWeightInfo& entry) = 0;
    // The number of the stock bill booked for the key; nothing when none is found.
    virtual std::optional<QString> findStockBill(StockBill bill, const QString& key) = 0;
};

// The main screen's share in the weigh and reprint buttons of a lane (1 or 2).
class WeighingScreenPort {
public:
    virtual ~WeighingScreenPort() = default;
    // The weigh button (or the password weigh button) shown or hidden.
    virtual void setWeighButtonVisible(int lane, bool passwordButton, bool visible) = 0;
    virtual void setReprintButtonVisible(int lane, bool visible) = 0;
    // Focus to the lane's admitted-plate field.
    virtual void focusPlateField(int lane) = 0;
    // A modal message box with an OK button; timers and plate events keep running.
    virtual void showMessage(const QString& text) = 0;
    // The reload of devices and back-end data (clears both lanes).
    virtual void reload() = 0;
    // The device record has no number: the back-end load that leaves the
    // lanes as they are, tried again unless the last load began less than a
    // minute ago. True once the record has its number.
    virtual bool loadDeviceRecordAgain() { return false; }
    // The lane's state changed: its widgets show it again.
    virtual void laneChanged(int lane) = 0;
    // The message line's text changed: it is shown and repainted at once.
    virtual void messageChanged() {}
};

} // namespace Station
