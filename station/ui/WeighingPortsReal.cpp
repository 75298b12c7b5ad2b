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
constexpr int kUploadWidth = 1380;
constexpr int kUploadHeight = 780;
} // namespace

void MonitorSnapshots::snapToImage(int channel) {
    if (HDCameraControl::HDCameraCtl) {
        HDCameraControl::HDCameraCtl->SnapHDCameraToImage(channel, QString());
    }
}

QString MonitorSnapshots::snapToLog(int channel) {
    if (!HDCameraControl::HDCameraCtl || !HDCameraControl::HDCameraCtl->SnapHDCameraToLog(channel)) {
        return {};
    }
    return HDCameraControl::HDCameraCtl->SnapPath(channel);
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
    return false;
}

std::optional<QString> BillTicketRoutines::findStockBill(StockBill bill, const QString& key) {
    if (bill == StockBill::OutBySourceVoucherId) {
        TStkOutSale rec;
        rec.sourceVoucherId = key;
        if (UnitKestrom_stk::StkOutSale_sourceVoucherId(rec)) {
            return rec.billNo;
        }
        return std::nullopt;
    }
    TStkInPurchase rec;
    rec.arrivalBillNo = key;
    if (UnitKestrom_stk::StkInPurchase_arrivalBillNo(rec)) {
        return rec.billNo;
    }
    return std::nullopt;
}

bool WeighLaneBackendAdapter::isWeigh(TVCarWeightInfo& rec, int type) {
    return UnitKestrom::VCarWeightInfo_isWeigh(rec, type);
}
bool WeighLaneBackendAdapter::purOnceWeigh(TVCarWeightInfo& rec) {
    return UnitKestrom::VCarWeightInfo_purOnceWeigh(rec);
}
bool WeighLaneBackendAdapter::purTwiceWeigh(TVCarWeightInfo& rec) {
    return UnitKestrom::VCarWeightInfo_purTwiceWeigh(rec);
}
bool WeighLaneBackendAdapter::salFirstWeigh(TVCarWeightInfo& rec) {
    return UnitKestrom::VCarWeightInfo_salFirstWeigh(rec);
}
bool WeighLaneBackendAdapter::salTwiceWeigh(TVCarWeightInfo& rec) {
    return UnitKestrom::VCarWeightInfo_salTwiceWeigh(rec);
}
bool WeighLaneBackendAdapter::baseCarLog(TVCarWeightInfo& rec) {
    return UnitKestrom::VCarWeightInfo_baseCarLog(rec);
}
bool WeighLaneBackendAdapter::saveStkInPurchase(TVCarWeightInfo& rec) {
    return UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase(rec);
}
bool WeighLaneBackendAdapter::saveStkOutSale(TVCarWeightInfo& rec) {
    return UnitKestrom_stk::VCarWeightInfo_saveStkOutSale(rec);
}
QString WeighLaneBackendAdapter::printTime() {
    QString time;
    UnitOrvane::OVGetPrintTime(time);
    return time;
}
QString WeighLaneBackendAdapter::uploadImage64(const QString& base64) {
    QString url;
    UnitOrvane::OVUploadImage64(base64, url);
    return url;
}

} // namespace Station
