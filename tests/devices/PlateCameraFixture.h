#pragma once
// The six cameras over a fake SDK, and a message target that records what
// reached the user-interface thread.

#include "devices/UnitCarnoCamera.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakePlateCameraSdk.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace PlateCameraTesting {

struct Received {
    int cameraId = 0;
    QByteArray plate;
    QByteArray picture;
    bool onUiThread = false;
};

class RecordingTarget final : public UnitCarnoCamera::PlateMessageTarget {
public:
    void plateMessage(int cameraId) override {
        auto* camera = UnitCarnoCamera::CameraById(cameraId);
        received.push_back({cameraId, camera ? camera->eventPlate : QByteArray(),
                            camera ? camera->picture : QByteArray(),
                            QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
    std::vector<Received> received;
};

// Lets queued messages through until the condition holds (at most ~5 s).
using TestSupport::processUntil;

// A camera connects in the background after it was opened: waits (at most
// ~5 s) until it reports itself on line.
inline bool waitUntilOnline(UnitCarnoCamera::TCarnoCamera* camera) {
    for (int i = 0; i < 250; ++i) {
        if (camera->IsCameraOnline()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return camera->IsCameraOnline();
}

class PlateCameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sdk = std::make_shared<Fakes::FakePlateCameraSdk>();
        UnitCarnoCamera::InitCarnoCameras(sdk);
    }
    void TearDown() override { UnitCarnoCamera::FreeCarnoCameras(); }

    std::shared_ptr<Fakes::FakePlateCameraSdk> sdk;
};

} // namespace PlateCameraTesting
