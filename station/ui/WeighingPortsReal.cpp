/*
 * Forwards each port call to the station's camera control, image routines or back-end client and
 * turns the outcome into the port's own terms. The camera control is a shared pointer that may be
 * null, so every snapshot method tests it on each call. Bills and look-ups pass a record by
 * reference, which the back-end routine reads and may fill in.
 */
#include "station/ui/WeighingPortsReal.h"

#include "backend/UnitKestrom.h"
#include "backend/UnitKestrom_stk.h"
#include "backend/UnitKestrom_tickets.h"
#include "backend/UnitOrvane.h"
#include "devices/HDCameraControl.h"
#include "foundation/velkToolUnit_image.h"
#include "platform/app/AppPaths.h"

namespace Station {

namespace {
// Handed to the image routine on every call, also when shrink is false.
constexpr int kUploadWidth = 1380;
constexpr int kUploadHeight = 780;
} // namespace

void MonitorSnapshots::snapToImage(int channel) {
    if (HDCameraControl::HDCameraCtl) {
        HDCameraControl::HDCameraCtl->SnapHDCameraToImage(channel, QString());
    }
}

QString MonitorSnapshots::snapToLog(int channel) {
    // SnapPath is asked only after a successful snapshot, so a failure gives an empty path.
    if (!HDCameraControl::HDCameraCtl || !HDCameraControl::HDCameraCtl->SnapHDCameraToLog(channel)) {
        return {};
    }
    return HDCameraControl::HDCameraCtl->SnapPath(channel);
}

void MonitorSnapshots::postSnapToImage(int channel) {
    if (HDCameraControl::HDCameraCtl) {
        HDCameraControl::HDCameraCtl->PostSnapHDCameraToImage(channel, QString());
    }
}

void MonitorSnapshots::postSnapToLog(int channel, std::function<void(const QString& path)> done) {
    // With no control, done runs at once on the caller's thread, before this method returns; it
    // must not be empty.
    if (!HDCameraControl::HDCameraCtl) {
        done(QString());
        return;
    }
    HDCameraControl::HDCameraCtl->PostSnapHDCameraToLog(channel, std::move(done));
}

QString MonitorSnapshots::base64Of(const QString& path, bool shrink) {
    QString base64;
    velkToolUnit_image::ImageFileToBase64(AppPaths::inProgramDir(path.trimmed()), false, shrink, kUploadWidth,
                                          kUploadHeight, base64);
    return base64;
}

bool BillTicketRoutines::printBill(BillTicket ticket, TVCarWeightInfo& entry) {
    switch (ticket) {
    case BillTicket::Load:
        return UnitKestrom::PrintLoadBill(entry);
    case BillTicket::StkOutSale:
        return UnitKestrom::PrintStkOutSaleBill(entry);
    case BillTicket::Unload:
        return UnitKestrom::PrintUnloadBill(entry);
    case BillTicket::StkInPurchase:
        return UnitKestrom::PrintStkInPurchaseBill(entry);
    }
    // Reached only by a value that no case names.
    return false;
}

std::optional<QString> BillTicketRoutines::findStockBill(StockBill bill, const QString& key) {
    if (bill == StockBill::OutBySourceVoucherId) {
        TStkOutSale rec;
        rec.sourceVoucherId = key;
        if (UnitKestrom_stk::StkOutSale_sourceVoucherId(rec)) {
            return rec.billNo;
        }
        // nullopt means the look-up failed; a found bill without a number gives an empty string
        // instead.
        return std::nullopt;
    }
    TStkInPurchase rec;
    rec.arrivalBillNo = key;
    if (UnitKestrom_stk::StkInPurchase_arrivalBillNo(rec)) {
        return rec.billNo;
    }
    return std::nullopt;
}

} // namespace Station
