// The weighing station: one main screen, one instance per session.

#include "foundation/velkLogUnit.h"
#include "platform/app/BackgroundTasks.h"
#include "platform/app/EndSignals.h"
#include "platform/instance/SingleInstance.h"
#include "station/core/MainScreenState.h"
#include "station/ui/UFrmMain_orvane.h"
#include "transfer/UnitInternalTransfer.h"
#include "transfer/UnitPelta2.h"

#include <QApplication>
#include <QFont>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("weighstation"));
    QApplication::setApplicationDisplayName(Station::ApplicationTitle);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    QApplication::setFont(font);

    SingleInstance instance(Station::SingleInstanceName);
    switch (instance.start()) {
    case SingleInstance::Status::Primary:
        if (!instance.errorString().isEmpty()) {
            velkLogUnit::WriteErrorLog(QStringLiteral("single instance: ") + instance.errorString());
        }
        break;
    case SingleInstance::Status::OtherNotified:
        return 0;
    case SingleInstance::Status::OtherNoAnswer:
        velkLogUnit::WriteErrorLog(QStringLiteral("single instance: ") + instance.errorString());
        return 0;
    case SingleInstance::Status::Failed:
        // Without a lock the station still runs, as it would without its mutex.
        velkLogUnit::WriteErrorLog(QStringLiteral("single instance: ") + instance.errorString());
        break;
    }

    // The further back-end clients take their installation settings before
    // the main screen exists.
    UnitInternalTransfer::LoadSettings();
    UnitPelta2::LoadSettings();

    MainFormDependencies deps;
    deps.furtherServers = [](Station::FurtherBackend backend, const Station::FurtherServer& server) {
        switch (backend) {
        case Station::FurtherBackend::InternalTransfer:
            UnitInternalTransfer::SetServer(server.url, server.user, server.password, server.tokenMinutes,
                                            server.loginNow);
            break;
        case Station::FurtherBackend::Pelta2:
            UnitPelta2::SetServer(server.url, server.user, server.password, server.tokenMinutes, server.loginNow);
            break;
        }
    };

    std::unique_ptr<TFrmMain_orvane> form;
    try {
        form = std::make_unique<TFrmMain_orvane>(std::move(deps));
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("main screen could not be created: ") +
                                   QString::fromStdString(e.what()));
        return 1;
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("main screen could not be created"));
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, form.get(), &TFrmMain_orvane::BringToFront);
    // SIGTERM, SIGINT and SIGHUP end the station the orderly way: cameras stopped, office ended.
    EndSignals endSignals;
    if (!endSignals.errorString().isEmpty()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("end signals: ") + endSignals.errorString());
    }
    TFrmMain_orvane* station = form.get();
    QObject::connect(&endSignals, &EndSignals::endRequested, station,
                     [station](int signalNumber) { station->EndStationOnSignal(EndSignals::name(signalNumber)); });
    form->ShowMaximisedOnScreen();
    // The office for the tickets starts in the background once the window is up.
    form->StartOfficeWarmUp();
    const int rc = QApplication::exec();
    form.reset();
    // No download or fetch outlives the application object.
    BackgroundTasks::stopAll();
    return rc;
}
