// Time from the call of a loading ticket to its job handed to CUPS, on the
// real office and a private cups-pdf queue: the first ticket (office start
// included), warm tickets on the office kept ready, and tickets that start
// and end an office each, for comparison.
//
//   build/ticket_latency [warm tickets, default 10]

#include "backend/UnitKestrom_tickets.h"
#include "backend/UnitOrvane.h"
#include "platform/app/AppPaths.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "tests/fakes/CupsPdfServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

TVCarWeightInfo ticket(int n) {
    TVCarWeightInfo e;
    e.printerName = Fakes::CupsPdfServer::QueueName;
    e.headPrintMode = QStringLiteral("PrintOut");
    e.weighTime = QStringLiteral("2026-12-15 08:30:00");
    e.carNo = QStringLiteral("粤A12345");
    e.carArriveNo = QStringLiteral("CZ%1").arg(n);
    e.billNo = QStringLiteral("SO2026121501");
    e.partnerName = QStringLiteral("广州建材有限公司");
    e.materialName = QStringLiteral("普通硅酸盐水泥");
    e.materialSpec = QStringLiteral("P.O42.5R");
    e.baseQuantity = QStringLiteral("30");
    e.carArriveWeightAmount = QStringLiteral("15.12");
    return e;
}

double timeOne(int n) {
    TVCarWeightInfo e = ticket(n);
    QElapsedTimer t;
    t.start();
    const bool ok = UnitKestrom::PrintLoadBill(e);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!ok) {
        std::fprintf(stderr, "ticket failed: %s\n", e.msg.toUtf8().constData());
    }
    return ms;
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) {
        sum += v;
    }
    std::printf("%-34s n=%-3zu median %7.0f ms  mean %7.0f ms  min %7.0f ms  max %7.0f ms\n", what, ms.size(),
                ms[ms.size() / 2], sum / ms.size(), ms.front(), ms.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int warm = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    AppPaths::setProgramDirForTests(dir.path());
    qputenv("WS_OFFICE_PROFILE", (dir.path() + QStringLiteral("/office-profile")).toUtf8());
    // The build puts the default templates into Excel/ beside its programs.
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/Excel");
    QFile::copy(source + QStringLiteral("/01装货单.xlsx"), UnitOrvane::ExcelDir() + QStringLiteral("/01装货单.xlsx"));

    Fakes::CupsPdfServer cups;
    QString error;
    if (!cups.start(&error)) {
        std::fprintf(stderr, "no print server: %s\n", error.toUtf8().constData());
        return 1;
    }

    report("cold (office start, fresh profile)", {timeOne(0)});
    std::vector<double> times;
    for (int i = 1; i <= warm; ++i) {
        times.push_back(timeOne(i));
    }
    report("warm (office kept ready)", times);

    times.clear();
    for (int i = 0; i < 3; ++i) {
        Spreadsheet::shutdownOffice();
        times.push_back(timeOne(100 + i));
    }
    report("office started per ticket", times);

    Spreadsheet::shutdownOffice();
    cups.waitForCompletedJobs(warm + 4, 60000);
    std::printf("jobs completed by CUPS: %lld\n", static_cast<long long>(cups.completedJobs().size()));
    for (const QString& f : cups.pdfFiles()) {
        QFile::remove(f);
    }
    return 0;
}
