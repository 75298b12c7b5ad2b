#pragma once
// The weighing's ports over the station's real layers: the monitor cameras and
// the image routines for the snapshots, the bill tickets and stock-bill
// look-ups of the back-end client for the tickets, and the back-end's bill
// calls for the lanes.

#include "station/core/StationPorts.h"
#include "station/core/WeighingPorts.h"

namespace Station {

// Snapshots through the station's monitor-camera control (none while it is
// not made; the posted ones are taken on the control's worker) and pictures
// read by the image routines.
class MonitorSnapshots final : public SnapshotPort {
public:
    void snapToImage(int channel) override;
    QString snapToLog(int channel) override;
    void postSnapToImage(int channel) override;
    void postSnapToLog(int channel, std::function<void(const QString& path)> done) override;
    QString base64Of(const QString& path, bool shrink) override;
};

// The four bill tickets of the back-end client and its stock-bill look-ups.
class BillTicketRoutines final : public TicketPort {
public:
    bool printBill(BillTicket ticket, TVCarWeightInfo& entry) override;
    std::optional<QString> findStockBill(StockBill bill, const QString& key) override;
};

} // namespace Station
