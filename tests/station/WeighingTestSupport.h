#pragma once
// Fakes of the ports a lane's weighing uses, a manual timer whose delays the
// test fires by hand, and a fixture with both lanes wired to them.

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "station/core/BillTicketPrint.h"
#include "station/core/LaneControl.h"
#include "station/core/LaneWeighing.h"
#include "tests/common/TestSupport.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace WeighTest {

struct Announcement {
    QString text;
    int lane;
    bool operator==(const Announcement&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Announcement& a) {
    return os << a.text.toStdString() << " @" << a.lane;
}

class FakeTalk final : public Station::TalkPort {
public:
    QStringList memo; // MemoLog lines (announcements are kept apart)
    std::vector<Announcement> announced;
    QStringList progress; // texts given to the panel, "" = hidden
    bool passwordAnswer = true;
    int passwordAsked = 0;
    std::function<void()> duringPassword;

    void MemoLog(const QString& text) override { memo << text; }
    bool VoiceSpeak(const QString&) override { return true; }
    bool AnnounceLane(const QString& text, int lane) override {
        announced.push_back({text, lane});
        return true;
    }
    bool AskYesNo(const QString&) override { return true; }
    bool AskOperatorPassword(const QString&) override {
        ++passwordAsked;
        if (duringPassword) {
            duringPassword();
        }
        return passwordAnswer;
    }
    std::optional<QString> plate;      // what the plate keyboard gives; none: cancelled
    std::function<void()> duringPlate; // runs while the plate keyboard is open
    int platesAsked = 0;
    std::optional<QString> AskPlate(const QString&) override {
        ++platesAsked;
        if (duringPlate) {
            duringPlate();
        }
        return plate;
    }
    std::optional<QString> AskNumber(const QString&) override { return std::nullopt; }
    void ShowProgress(const QString& text) override { progress << text; }

    QStringList texts() const {
        QStringList out;
        for (const Announcement& a : announced) {
            out << a.text;
        }
        return out;
    }
};

// The back-end: every call is recorded by name; isWeigh answers with the
// scripted entry, the others with their scripted result.
class FakeLaneBackend final : public Station::LaneBackendPort {
public:
    QStringList calls;
    TVCarWeightInfo entry; // what isWeigh finds (code 0)
    bool found = true;
    int failCode = 1; // code of a refused look-up
    std::optional<CallOutcome> failOutcome; // what the look-up that found nothing came to; unset: by its code
    QString failMsg = QStringLiteral("没有找到单据");
    std::map<QString, bool> results; // by call name; missing = True
    QString time = QStringLiteral("2026-12-15 10:00:00");
    std::deque<QString> uploads;                     // addresses returned in turn; none left = ""
    QStringList uploaded;                            // Base64 texts sent
    std::vector<TVCarWeightInfo> weighed;            // the record as each weighing call saw it
    std::map<QString, std::function<void()>> during; // runs inside the call of that name

    bool isWeigh(TVCarWeightInfo& rec, int type) override {
        calls << QStringLiteral("isWeigh %1").arg(type);
        hook(QStringLiteral("isWeigh"));
        if (!found) {
            // Code 0 stands for an answer, a server code for a refusal, -1 for no answer.
            rec.code = failCode;
            rec.msg = failMsg;
            rec.outcome = failOutcome ? *failOutcome
                          : failCode == 0 ? CallOutcome::Answered
                          : failCode > 0  ? CallOutcome::Refused
                                          : CallOutcome::NoAnswer;
            return false;
        }
        const QString plate = rec.carNo;
        const QString group = rec.stockGroupId;
        rec = entry;
        rec.code = 0;
        rec.outcome = CallOutcome::Answered;
        if (rec.carNo.isEmpty()) {
            rec.carNo = plate;
        }
        if (rec.stockGroupId.isEmpty()) {
            rec.stockGroupId = group;
        }
        return true;
    }
    bool purOnceWeigh(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("purOnceWeigh"), rec); }
    bool purTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("purTwiceWeigh"), rec); }
    bool salFirstWeigh(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("salFirstWeigh"), rec); }
    bool salTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("salTwiceWeigh"), rec); }
    bool baseCarLog(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("baseCarLog"), rec); }
    bool saveStkInPurchase(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("saveStkInPurchase"), rec); }
    bool saveStkOutSale(TVCarWeightInfo& rec) override { return weigh(QStringLiteral("saveStkOutSale"), rec); }
    QString printTime() override {
        calls << QStringLiteral("printTime");
        return time;
    }
    QString uploadImage64(const QString& base64) override {
        calls << QStringLiteral("upload");
        uploaded << base64;
        hook(QStringLiteral("upload"));
        if (uploads.empty()) {
            return {};
        }
        QString url = uploads.front();
        uploads.pop_front();
        return url;
    }

    // The calls other than look-up, print time and uploads.
    QStringList weighCalls() const {
        QStringList out;
        for (const QString& c : calls) {
            if (!c.startsWith(QLatin1String("isWeigh")) && c != QLatin1String("printTime") &&
                c != QLatin1String("upload")) {
                out << c;
            }
        }
        return out;
    }

private:
    void hook(const QString& name) {
        auto it = during.find(name);
        if (it != during.end() && it->second) {
            auto fn = it->second;
            fn();
        }
    }
    bool weigh(const QString& name, TVCarWeightInfo& rec) {
        calls << name;
        weighed.push_back(rec);
        hook(name);
        auto it = results.find(name);
        const bool ok = it == results.end() || it->second;
        if (ok) {
            rec.code = 0;
            rec.outcome = CallOutcome::Answered;
        } else {
            // A failed call stands for one whose answer was lost.
            rec.msg = QStringLiteral("后台拒绝:") + name;
            rec.outcome = CallOutcome::NoAnswer;
        }
        return ok;
    }
};

class FakeCameras final : public Station::PlateCameraPort {
public:
    QList<int> gates;
    QStringList mailboxResets;

    bool isOpen(int) const override { return true; }
    bool isOnline(int) const override { return true; }
    bool openGate(int camera) override {
        gates << camera;
        return true;
    }
    // With acksLater a barrier sent without waiting waits for deliverLateAcks(opened) to be acknowledged.
    bool acksLater = false;
    std::vector<std::function<void(bool)>> lateAcks;
    bool postOpenGate(int camera, std::function<void(bool opened)> done) override {
        if (!acksLater) {
            return PlateCameraPort::postOpenGate(camera, std::move(done));
        }
        gates << camera;
        lateAcks.push_back(std::move(done));
        return true;
    }
    void deliverLateAcks(bool opened) {
        std::vector<std::function<void(bool)>> now;
        now.swap(lateAcks);
        for (const auto& done : now) {
            if (done) {
                done(opened);
            }
        }
    }
    QStringList led; // "camera:text" of every text shown
    bool showLedText(int camera, const QString& text) override {
        led << QStringLiteral("%1:%2").arg(camera).arg(text);
        return true;
    }
    bool sendLedFrame(int, const QString&, int, int) override { return true; }
    bool writePlateMailbox(int, int) override { return true; }
    bool resetPlateMailbox(int camera, int lane) override {
        mailboxResets << QStringLiteral("%1/%2").arg(camera).arg(lane);
        return true;
    }
};

// Delays wait until the test fires them.
class ManualTimers final : public Station::TimerPort {
public:
    struct Pending {
        int ms;
        std::function<void()> fn;
        qint64 due = 0; // on the test's clock
    };
    std::deque<Pending> pending;
    QList<int> delays; // every delay asked for, in order
    qint64 now = 0;    // the test's clock, in ms: moved on by advance()

    void start(int, Station::LaneTimer) override {}
    void stop(int, Station::LaneTimer) override {}
    bool isActive(int, Station::LaneTimer) const override { return false; }
    void singleShot(int ms, std::function<void()> fn) override {
        delays << ms;
        pending.push_back({ms, std::move(fn), now + ms});
    }
    // Moves the clock on by ms, firing each delay that falls due on the way
    // (also those asked for meanwhile), in the order they fall due.
    void advance(qint64 ms) {
        const qint64 until = now + ms;
        for (;;) {
            auto next = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->due <= until && (next == pending.end() || it->due < next->due)) {
                    next = it;
                }
            }
            if (next == pending.end()) {
                break;
            }
            now = std::max(now, next->due);
            Pending p = std::move(*next);
            pending.erase(next);
            p.fn();
        }
        now = until;
    }
    // Fires the oldest delay; False when none waits.
    bool fireNext() {
        if (pending.empty()) {
            return false;
        }
        Pending p = std::move(pending.front());
        pending.pop_front();
        p.fn();
        return true;
    }
    // Fires delays (also those they ask for) until none waits.
    void fireAll() {
        for (int guard = 0; guard < 100 && fireNext(); ++guard) {
        }
    }
};

class FakeSnapshots final : public Station::SnapshotPort {
public:
    QList<int> archived;
    QList<int> taken;
    QMap<int, QString> paths;     // what each channel delivers; missing = none
    QMap<QString, QString> files; // Base64 of each path; missing = unreadable
    QList<bool> shrinks;
    int serial = 0;
    // True: a log snapshot is answered only by answerAll(), as a camera answers later.
    bool deferred = false;
    std::vector<std::function<void()>> waiting;

    void snapToImage(int channel) override { archived << channel; }
    void postSnapToLog(int channel, std::function<void(const QString& path)> done) override {
        if (!deferred) {
            done(snapToLog(channel));
            return;
        }
        waiting.push_back([this, channel, done = std::move(done)] { done(snapToLog(channel)); });
    }
    void answerAll() {
        std::vector<std::function<void()>> now;
        now.swap(waiting);
        for (const auto& answer : now) {
            answer();
        }
    }
    QString snapToLog(int channel) override {
        taken << channel;
        if (!paths.contains(channel)) {
            return {};
        }
        // A new file each time, as the camera control names them.
        const QString path = paths.value(channel) + QStringLiteral("-%1.jpg").arg(++serial);
        if (!files.contains(path)) {
            files.insert(path, QStringLiteral("B64:") + path);
        }
        return path;
    }
    QString base64Of(const QString& path, bool shrink) override {
        shrinks << shrink;
        return files.value(path);
    }
};

class FakeTickets final : public Station::TicketPort {
public:
    struct Printed {
        Station::BillTicket ticket;
        TVCarWeightInfo entry;
    };
    std::vector<Printed> printed;
    bool result = true;
    QString failure = QStringLiteral("打印机不存在");
    QStringList lookups;
    std::optional<QString> stockBillNo = QStringLiteral("CK0001");
    std::function<void()> during;

    bool printBill(Station::BillTicket ticket, TVCarWeightInfo& entry) override {
        printed.push_back({ticket, entry});
        if (during) {
            auto fn = during;
            fn();
        }
        if (!result) {
            entry.msg = failure;
        }
        return result;
    }
    std::optional<QString> findStockBill(Station::StockBill bill, const QString& key) override {
        lookups << (bill == Station::StockBill::OutBySourceVoucherId ? QStringLiteral("out:") : QStringLiteral("in:")) +
                       key;
        return stockBillNo;
    }
};

class FakeScreen final : public Station::WeighingScreenPort {
public:
    QStringList events;
    QStringList messages;
    int reloads = 0;
    std::function<void()> onReload;

    void setWeighButtonVisible(int lane, bool passwordButton, bool visible) override {
        events << QStringLiteral("%1%2 %3")
                      .arg(passwordButton ? "password" : "weigh")
                      .arg(lane)
                      .arg(visible ? "shown" : "hidden");
    }
    void setReprintButtonVisible(int lane, bool visible) override {
        events << QStringLiteral("reprint%1 %2").arg(lane).arg(visible ? "shown" : "hidden");
    }
    void focusPlateField(int lane) override { events << QStringLiteral("focus%1").arg(lane); }
    void showMessage(const QString& text) override { messages << text; }
    void reload() override {
        ++reloads;
        if (onReload) {
            onReload();
        }
    }
    void laneChanged(int) override {}
};

// A truck admitted through the camera with the phase its bill has, by default
// its first weighing (the admission itself is the lanes' tests').
inline void admitTruck(Station::LaneControl& lane, const QString& plate, int camera,
                       const QString& phase = QStringLiteral("进场过磅")) {
    lane.ResetLane();
    Station::Lane& l = lane.lane();
    // Let on as by the weight check: a truck weighed before it has left the scale.
    l.earlierTruck = Station::LaneTruck{};
    l.admittedPlate = plate;
    l.entryCamera = camera;
    l.phase = phase;
    l.admittedPhase = phase;
}

// The phase a bill's carFlag gives the lane.
inline QString phaseOf(const QString& carFlag) {
    const int flag = carFlag.toInt();
    return flag == 2 ? QStringLiteral("出场过磅") : flag < 2 ? QStringLiteral("进场过磅") : QString();
}

// Both lanes on fakes; lane A holds "粤A12345" admitted at camera 1 with a
// steady 30.12 t, nothing uploaded (modes 0), no curtains.
class WeighingFixture : public ::testing::Test {
protected:
    Station::MainScreenState core;
    FakeTalk talk;
    FakeLaneBackend backend;
    FakeCameras cameras;
    ManualTimers timers;
    FakeSnapshots snapshots;
    FakeTickets tickets;
    FakeScreen screen;
    Station::LanePorts ports{&talk, &backend, &cameras, &timers};
    Station::LaneControl laneA{core, 1, ports};
    Station::LaneControl laneB{core, 2, ports};
    Station::BillTicketPrint print{core, tickets, talk, timers};
    Station::WeighingPorts weighingPorts{&snapshots, &screen, &print};
    Station::LaneWeighing weighA{laneA, weighingPorts};
    Station::LaneWeighing weighB{laneB, weighingPorts};

    static inline const QString Plate = QStringLiteral("粤A12345");

    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); });
        velkLogUnit::SetLogDebugEnabled(true);
        Station::ApplyDefaults(core.settings);
        UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("01");
        UnitOrvane::Loadometer.loadometerName = QStringLiteral("1号地磅");
        UnitOrvane::Loadometer.commPort = QStringLiteral("0");
        backend.entry.tableCode = QStringLiteral("pur_arrival_entry");
        backend.entry.carFlag = QStringLiteral("1");
        backend.entry.billId = QStringLiteral("B1");
        backend.entry.billNo = QStringLiteral("DH001");
        backend.entry.entryId = QStringLiteral("E1");
        backend.entry.shipFlag = QStringLiteral("0");
        admit(laneA, Plate, 1);
        steady(laneA.lane(), QStringLiteral("30.12"));
    }
    void TearDown() override {
        Clock::setForTests({});
        UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
    }

    // A truck admitted through a camera (NoCamera: typed in), with the phase of the bill the back-end holds.
    void admit(Station::LaneControl& lane, const QString& plate, int camera) {
        admitTruck(lane, plate, camera, phaseOf(backend.entry.carFlag));
    }
    static void steady(Station::Lane& lane, const QString& weight) {
        lane.weightValue = lane.weightValue2 = lane.weightValue3 = weight;
        lane.stableLight = true;
    }
    // The scale's newest reading taken until the lane counts the weighed truck gone.
    void truckLeavesA() {
        for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
            weighA.OnScaleReading();
        }
    }
    // Runs lane A's weighing to its end; its result.
    std::optional<bool> weighLaneA(bool check = true) {
        std::optional<bool> result;
        weighA.BillWeighLane(QString(), check, [&result](bool ok) { result = ok; });
        timers.fireAll();
        return result;
    }
    static QString dayLog(const QString& name) {
        return TestSupport::readGbkFile(TestSupport::programDir() + QStringLiteral("/Log/Debug/2026-12/") + name +
                                        QStringLiteral("_20261215.txt"));
    }
};

} // namespace WeighTest
