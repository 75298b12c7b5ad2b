#pragma once
// Lane A as the card forms see it, for the tests of the forms: the truck and
// its visit, the form-open switch with the visit it names, and the card
// weighings asked for. A test may run code "during" the next weighing, as
// the event loop would then.

#include "flows/CardWeighing.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class FakeCardWeighing final : public flows::CardWeighing {
public:
    struct Weighing {
        flows::LaneATruck truck;
        QString arriveType;
        QString nfcId;
        QString nfcUuid;
        QString isTare;
        TITNFCMaterial card;
        bool strict = false;
    };

    flows::LaneATruck truck{QStringLiteral("闽A12345"), 7};
    bool result = true;
    QString message = QStringLiteral("出场过磅失败！请重试");
    std::function<void()> during;

    std::vector<bool> formOpenCalls;
    std::vector<quint64> formOpenVisits; // the visit each call named
    std::vector<Weighing> weighings;

    flows::LaneATruck CurrentTruck() const override { return truck; }
    bool IsCurrent(const flows::LaneATruck& t) const override {
        return t.plate == truck.plate && t.visit == truck.visit;
    }
    void SetFormOpen(quint64 visit, bool open) override {
        formOpenCalls.push_back(open);
        formOpenVisits.push_back(visit);
    }
    bool RecordWeighLaneA(const flows::LaneATruck& t, const QString& arriveType, const QString& nfcId,
                          const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict) override {
        weighings.push_back({t, arriveType, nfcId, nfcUuid, isTare, card ? *card : TITNFCMaterial{}, strict});
        if (during) {
            // Once: a swipe inside it must not start it again.
            const std::function<void()> once = std::exchange(during, nullptr);
            once();
        }
        return result;
    }
    QString Message() const override { return message; }
};
