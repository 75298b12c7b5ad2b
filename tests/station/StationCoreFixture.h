/*
 * Wires a real StationControl to fakes, so that tests can call the core's routines and read back
 * what reached the devices. Tests write settings and lane fields into core, call station or one of
 * its lanes, and then check core and the fakes' records. The camera fake serves both the camera
 * and the plate event link, and the timer fake both the lane and the station timers. SetUp and
 * TearDown reset global state that outlives a single test.
 */
#pragma once
// The station's core over the lane fakes, with a fixed clock and a device
// record of weighbridge DB01: the tests drive it routine by routine and tick
// by tick.

#include "backend/UnitOrvane.h"
#include "platform/clock/Clock.h"
#include "station/core/StationAdapters.h"
#include "station/core/StationControl.h"
#include "tests/fakes/LaneFakes.h"

#include <gtest/gtest.h>

class StationCoreFixture : public ::testing::Test {
protected:
    // Runs after station has been built on core, so station must see later changes to
    // core.settings; the tests rely on that too.
    StationCoreFixture() { Station::ApplyDefaults(core.settings); }

    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("DB01");
        UnitOrvane::Loadometer.commPort = QStringLiteral("0");
        UnitOrvane::Loadometer.commStopBits = QStringLiteral("0");
        core.emptyWeight = QStringLiteral("0.2");
        for (Station::Lane* lane : {&core.input, &core.output}) {
            lane->weightValue = QStringLiteral("0");
        }
        // Both ways on every camera unless a test says otherwise.
        for (Station::LaneSettings* s : {&core.settings.a, &core.settings.b}) {
            s->leftEnabled = QStringLiteral("1");
            s->rightEnabled = QStringLiteral("1");
        }
    }
    void TearDown() override {
        Clock::setForTests({});
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        UnitOrvane::ReprintPwd = UnitOrvane::DefaultReprintPwd;
        // Clears the records in place, because they are global and a value set by one test would
        // reach the next.
        for (TOVBaseConfig* item : UnitOrvane::LoadedConfigItems()) {
            UnitOrvane_BaseLoadometer::OVClearConfig(*item);
        }
    }

    // Hands out addresses of members, so the links are valid just as long as the fixture.
    Station::StationLinks links() {
        Station::StationLinks l;
        l.talk = &talk;
        l.backend = &backend;
        l.cameras = &cameras;
        l.timers = &timers;
        l.plateEvents = &cameras;
        l.scale = &scale;
        l.curtains = &curtains;
        l.devices = &devices;
        l.stationBackend = &stationBackend;
        l.stationTimers = &timers;
        return l;
    }

    Station::LaneControl& laneA() { return station.lane(1); }
    Station::LaneControl& laneB() { return station.lane(2); }
    Station::Lane& a() { return core.input; }
    Station::Lane& b() { return core.output; }

    // Admits a plate through camera 1 with an entry found.
    void admitA(const QString& plate = QStringLiteral("闽A12345"), int camera = 1) {
        // The answer must be ready before the plate is admitted, since admission asks the
        // back-end.
        backend.answer = LaneFakes::Backend::found();
        laneA().AdmitPlate(plate, QString(), false, camera);
        ASSERT_EQ(a().admittedPlate, plate);
    }

    Station::MainScreenState core;
    LaneFakes::Talk talk;
    LaneFakes::Backend backend;
    LaneFakes::Cameras cameras;
    LaneFakes::Timers timers;
    LaneFakes::Scale scale;
    LaneFakes::Curtains curtains;
    LaneFakes::DeviceLink devices;
    Station::KestromBackend stationBackend;
    // Must stay last: its initializer takes the core and the addresses of the fakes above.
    Station::StationControl station{core, links()};
};
