#pragma once
// The rules of the material form ("NFC刷卡 绑定物料【内转】"): the card form
// of lane A's internal-transfer trucks that also binds a blank card to a
// load place and its goods. The load places are tiles; the driver touches
// one, swipes the card and presses "绑内转物料"; the form binds the card in
// the internal-transfer back-end and weighs. A card already bound is weighed
// by its swipe. Free of widgets: the dialog shows the fields below and calls
// the actions.

#include "flows/CardWeighing.h"
#include "flows/FormLane.h"
#include "station/core/StationPorts.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

#include <QList>
#include <QString>

namespace flows {

inline const QString NfcMaterialCaption = QStringLiteral("NFC刷卡 绑定物料【内转】");

// A load place's name on its tile: every "Ostrel" (any letter case) taken
// out, unless fewer than 2 GBK bytes would remain.
QString LoadPlaceDisplayName(const QString& loadName);

// The load places of the answer's "result" array (at most 128). Only places
// with exactly one goods make a tile, unless allCounts (the configuration
// item enableNFCMaterialCar's configValue2 "1").
QList<TITBaseInLoadGood> ReadLoadPlaces(const QString& reply, bool allCounts);

struct MaterialTile {
    TITBaseInLoadGood place; // loadId, loadName, ...
    QString displayName;
    // The goods of the place, fetched on the tile's first touch.
    bool hasGoods = false;
    QString goodsId;
    QString goodsName;
};

class NfcMaterialForm final {
public:
    NfcMaterialForm(CardWeighing& weighing, Station::TalkPort& talk);

    // Set by the opener.
    QString plate;
    QString caption; // "进场过磅" or "出场过磅"

    // What the dialog shows.
    QString nfcIdNew;        // the input "NFC卡号"
    QString nfcId;           // the card number found ("刷卡ID ")
    QString message;         // the message line
    QString chosen;          // the read-only field: the chosen goods and load place
    bool tareWeighed = true; // "已称皮"
    bool busy = false;       // showing, a goods look-up or a binding at work: "绑内转物料" and the input disabled
    int extraHeight = 140;   // the form's height over its two panels
    QList<MaterialTile> tiles;
    int selected = -1;
    // The chosen load place and goods (the hidden fields).
    QString loadId, loadName, goodsId, goodsName;

    // The form's result: a weighing was recorded (the dialog then closes).
    bool weighDone = false;
    // Lane A no longer holds the truck the form was opened for: the form
    // closes without a weighing.
    bool visitEnded = false;

    // On showing: takes lane A's truck and tells the lane a form is open;
    // the open weighing at the exit phase, the card fields, the tiles.
    void FormShow();
    // The dialog closes; the lane's own weighing runs again.
    void FormClose();
    // A touch on tile index, or outside any tile (-1); none while busy.
    void Touch(int index);
    // Enter in the input.
    void Swipe();
    // "绑内转物料".
    void Bind();

    // A double-click on "内转": at the second weighing the expected card's
    // number as the reader types it (decimal); empty otherwise.
    QString ExpectedCardReaderText() const;

    // A back-end call of the form is under way (a close waits for it).
    bool working() const { return busy || m_swiping; }

    const TITNFCMaterial& card() const { return m_card; }

private:
    enum class LookUp { Found, NotBound, Failed, Gone };
    // After a wait: True (and visitEnded) when the lane moved on.
    bool gone(const QString& after);
    void loadTiles();
    LookUp lookUpByNumber(const QString& number);
    bool lookUpByPhase(const QString& number, const QString& phase);
    bool shiftTareRefused();
    void weigh();
    void fail(const QString& text);
    void readyForNextSwipe();
    bool secondWeighing() const;

    FormLane m_lane;
    bool m_swiping = false; // a swipe is at work (the input stays enabled)
    TITNFCMaterial m_card;
    // The expected card and the open weighing's type.
    QString m_nfcId, m_nfcUuid, m_isTare, m_arriveType;
};

} // namespace flows
