// The weight list's picture viewer against a picture host that answers one
// picture and stalls on the others.

#include "platform/image/ImageCodec.h"
#include "station/ui/UFrmShowImageUrl.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/station/DialogTesting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace DialogTesting;

std::string picturePng(const QColor& colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return ImageCodec::encodePng(image).bytes.toStdString();
}

bool waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer bound(10000);
    while (!condition() && !bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return condition();
}

// The pictures are fetched beside the event loop: while the host keeps three
// of them, the one it answers is shown, the screen's timers keep ticking and
// the window can be closed.
TEST(PictureViewer, AStalledPictureHostHoldsNeitherTheWindowNorTheTimers) {
    FakeHttpServer host;
    host.on("/image/viewer-stall/a1.png", FakeHttpServer::Reply::withStatus(200, picturePng(Qt::red), "image/png"));
    for (const char* stalled :
         {"/image/viewer-stall/a2.png", "/image/viewer-stall/l1.png", "/image/viewer-stall/l2.png"}) {
        host.on(stalled, FakeHttpServer::Reply::never());
    }
    const QString base = host.url() + QStringLiteral("image/viewer-stall/");
    TFrmShowImageUrl viewer;
    viewer.urlPrefix = host.url().chopped(1);
    viewer.arriveImageUrl1 = base + QStringLiteral("a1.png");
    viewer.arriveImageUrl2 = base + QStringLiteral("a2.png");
    viewer.leaveImageUrl1 = base + QStringLiteral("l1.png");
    viewer.leaveImageUrl2 = base + QStringLiteral("l2.png");

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    const auto stalledRequests = [&] {
        return host.count("/image/viewer-stall/a2.png") + host.count("/image/viewer-stall/l1.png") +
               host.count("/image/viewer-stall/l2.png");
    };
    ModalAnswer answer([&](QDialog& d) {
        EXPECT_TRUE(waitUntil([&] { return stalledRequests() == 3 && !viewer.images[0]->picture().isNull(); }))
            << stalledRequests() << " stalled requests at the host";
        const int before = ticks;
        EXPECT_TRUE(waitUntil([&] { return ticks >= before + 3; }));
        EXPECT_FALSE(viewer.picturesLoaded());
        for (int i = 1; i < 4; ++i) {
            EXPECT_TRUE(viewer.images[i]->picture().isNull()) << i;
        }
        d.reject();
    });
    viewer.exec();
    EXPECT_EQ(answer.dialogs(), 1);
    EXPECT_FALSE(answer.leftOpen());
}

} // namespace
