#pragma once
// The devices dialog ("系统设置"): ticket title and printers, the
// scale-reading service, both lanes' scales, plate and monitor cameras with
// their screens, the light-curtain PLC and the card writer. The main screen
// fills it from its settings and reads it back once it was confirmed; the
// dialog checks and normalises what was entered (Station::ConfirmDevicesDialog)
// and tests the PLC on a connection of its own, the speech output, and two
// addresses.

#include "devices/UnitPLC_XinJe.h"
#include "platform/net/TcpClient.h"
#include "station/core/DevicesDialog.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmConfig_carCamera final : public QDialog {
    Q_OBJECT
public:
    // The public web site that the web test opens to check the internet connection.
    static inline const QString WebTestUrl = QStringLiteral("http://example.com/");

    explicit TFrmConfig_carCamera(QWidget* parent = nullptr);
    ~TFrmConfig_carCamera() override;

    // Set by the opener before showing.
    QString logoUrl;                // the logo picture of the weighing back-end
    int plcPort = TPLC_XinJe::Port; // the PLC's Modbus port
    // Read by the opener after closing.
    bool confirmed = false;

    // What the controls hold, and filling them.
    Station::DevicesDialogFields fields() const;
    void setFields(const Station::DevicesDialogFields& f);

    // The controls of one camera and of one lane group.
    struct CameraControls {
        QLineEdit* address = nullptr;
        QComboBox* screen = nullptr;
        QComboBox* mode = nullptr; // recognition or upload
        QComboBox* refresh = nullptr;
    };
    struct LaneControls {
        QGroupBox* group = nullptr; // "地磅A" / "地磅B"
        QCheckBox* enabled = nullptr;
        QComboBox* caption = nullptr;
        std::array<CameraControls, 4> cameras{};
        QCheckBox* rasterEnabled = nullptr;
        QComboBox* leftCurtain = nullptr;
        QComboBox* rightCurtain = nullptr;
        QLineEdit* interval = nullptr;
        QLineEdit* maxLike = nullptr;
    };
    const LaneControls& lane(int number) const { return m_lanes[number == 2 ? 1 : 0]; }
    // The curtain list of curtain 1 to 4 (edt_raster1 … edt_raster4).
    QComboBox* curtainList(int curtain) const;

    QLineEdit* edt_printCompany = nullptr;
    QCheckBox* ckb_printExcel = nullptr;
    QLineEdit* edt_weightIp = nullptr;
    QLineEdit* edt_weightIPRate = nullptr;
    QLineEdit* edt_inputPrinter = nullptr;
    QLineEdit* edt_outputPrinter = nullptr;
    QPushButton* BtnOutputPrinter = nullptr; // the output printer field's button
    QLineEdit* edt_rasterIp = nullptr;
    QLineEdit* edt_rasterIPRate = nullptr;
    QCheckBox* ckb_postServer = nullptr;
    QLineEdit* edt_postServerUrl = nullptr;
    QCheckBox* ckb_outputOpenGate = nullptr;
    QCheckBox* ckb_finishWeightAutoClear = nullptr;
    QLineEdit* edt_test = nullptr; // hidden: the PLC's input bits after the PLC test

    QPushButton* BtnSave = nullptr;     // "确认"
    QPushButton* BtnClose = nullptr;    // "取消"
    QPushButton* BtnDefault = nullptr;  // "默认"
    QPushButton* BtnVoice = nullptr;    // "预听语音"
    QPushButton* BtnRaster = nullptr;   // "光栅"
    QPushButton* BtnLogoTest = nullptr; // "服务器连接测试", beyond the initial width
    QPushButton* BtnWebTest = nullptr;  // "外网连接测试", beyond the initial width
    QLabel* StatusBar1 = nullptr;

    // The width the dialog opens with; the two address tests lie beyond it.
    int initialWidth() const { return m_initialWidth; }

    void BtnSaveClick();
    void BtnDefaultClick();
    void BtnVoiceClick();
    void BtnRasterClick();
    // The PLC test's read still runs (its states are shown when it ends).
    bool plcTestRunning() const { return m_plc.reading(); }
    void BtnLogoTestClick();
    void BtnWebTestClick();
    // The printer picker on a printer field.
    void PickPrinter(QLineEdit* field);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPlcTest(const QString& address, bool read);
    void FormShow();
    QGroupBox* buildLaneGroup(QWidget* parent, int number);
    void openUrlTest(const QString& caption, const QString& url);
    void focusControl(const QString& name);

    std::array<LaneControls, 2> m_lanes{};
    QWidget* m_content = nullptr;
    QWidget* m_extra = nullptr;
    int m_initialWidth = 0;
    // The PLC test's own PLC object and connection, gone with the dialog.
    TcpClient m_plcClient;
    TPLC_XinJe m_plc;
};
