#pragma once
// The card weighing of lane A as the card forms see it: one truck, and a
// dispatcher that records what it was asked and answers as the test says.

#include "flows/CardWeighing.h"

#include <vector>

class FakeCardWeighing final : public flows::CardWeighing {
public:
    struct Call {
        flows::LaneATruck truck;
        QString arriveType, nfcId, nfcUuid, isTare;
        QString cardNFCId; // the card handed over, empty when none
        bool strict = false;
    };

    flows::LaneATruck truck{QStringLiteral("晋A12345"), 7};
    bool records = true;                                 // RecordWeighLaneA's result
    QString message = QStringLiteral("称重失败,请重试"); // the message line it leaves
    bool formOpen = false;
    std::vector<Call> calls;

    flows::LaneATruck CurrentTruck() const override { return truck; }
    bool IsCurrent(const flows::LaneATruck& t) const override { return t.visit == truck.visit; }
    void SetFormOpen(bool open) override { formOpen = open; }
    bool RecordWeighLaneA(const flows::LaneATruck& t, const QString& arriveType, const QString& nfcId,
                          const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict) override {
        calls.push_back({t, arriveType, nfcId, nfcUuid, isTare, card ? card->NFCId : QString(), strict});
        return records;
    }
    QString Message() const override { return message; }
};
