#pragma once
// The weight list: the cement plant's weighing entries that the back-end
// holds, filtered by date range, state, kind of entry, weighbridge, plate,
// serial and order number; a reprint button on each entry that has a ticket,
// and the pictures of its weighings on a double-click. Opened modally by the
// main screen's list button; the column widths are kept in Gridswidth.ini.
// The rules are Station's (WeightList.h).

#include "backend/UnitKestrom.h"
#include "station/core/BillTicketPrint.h"
#include "station/core/WeightList.h"

#include <QDialog>

#include <functional>

class NullableDateEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StringGrid;

// What the list takes from the main screen.
struct WeightListContext {
    QString tableCodeCarLog = UnitKestrom::TableCodeCarLog;
    bool kioskMode = false;
    QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // The main screen's PrintBillTicket; one ticket at a time. done receives
    // the result and the reason of a failure.
    std::function<void(const TVCarWeightInfo& entry, bool reprint, Station::BillTicketPrint::Reported done)>
        printBillTicket;
};

class TFrmCementWeightList final : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCementWeightList(WeightListContext context, QWidget* parent = nullptr);
    ~TFrmCementWeightList() override;

    // The profile of the grid's column widths in Gridswidth.ini.
    static QString ProfileName();

    // The filter as the controls hold it.
    Station::WeightListFilter filter() const;
    // Entries the last search listed (the footer's count).
    int entryCount() const { return m_entries; }
    int footerRow() const;

    NullableDateEdit* DTPorderdate = nullptr;
    NullableDateEdit* DTPorderdate2 = nullptr;
    QLineEdit* edt_loadometerName = nullptr;
    QPushButton* BtnLoadometer = nullptr;  // "选", without action
    QLineEdit* edt_loadometerNo = nullptr; // hidden
    QComboBox* edt_arriveType = nullptr;
    QLineEdit* edt_pageSize = nullptr;
    QLineEdit* edt_carNo = nullptr;
    QPushButton* BtnCarNo_XG = nullptr; // "改": the plate keyboard, in kiosk mode only
    QLineEdit* edt_nfcUUid = nullptr;
    QLineEdit* edt_arriveNo = nullptr;
    QLineEdit* edt_externalCode = nullptr;
    QCheckBox* ckb1 = nullptr;        // 登记
    QCheckBox* ckb2 = nullptr;        // 在场
    QCheckBox* ckb3 = nullptr;        // 离场
    QCheckBox* ckb_invalid = nullptr; // 含作废
    QPushButton* SBtnSearch = nullptr;
    QPushButton* SBtnClear = nullptr;
    QPushButton* SBtnExit = nullptr;
    QPushButton* BtnPrint = nullptr; // "打印", hidden
    StringGrid* AdvGrid1 = nullptr;
    QLabel* StatusBar1 = nullptr;

    void SBtnSearchClick();
    void SBtnClearClick();
    // A cell button of the row: the entry's ticket again, with the reprint mark.
    void ReprintRow(int row);
    // A double-click on a row: the pictures of its weighings.
    void ShowPictures(int row);

    // Closing saves the column profile.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildFilterPanel(QWidget* panel);
    void fitToStation();
    void FormCreate();
    void FormShow();
    void setupGrid();
    // Removes the data rows and leaves `rows` (at least one) empty ones, numbered, and the footer below.
    void resetRows(int rows);
    void writeFooter(const QString& netTotal);
    void sortByCaption(int col);
    void BtnCarNo_XGClick();
    void showStatus(const QString& text);
    void profile(int mode);

    WeightListContext m_context;
    int m_entries = 0;
};
