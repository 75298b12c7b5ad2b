/*
 * Starts the real main screen on a pinned clock with a fake voice and checks what its construction
 * reads, writes and shows, then how its memo, closing, resizing and lane display behave. A test
 * typically writes FormLayout.ini, calls create(), and compares the form, the back-end units'
 * globals, the registry and the file afterwards. The settings have to be in place before create(),
 * because construction reads them. The device identity comes from the settings first, then from
 * the registry, and is made new when neither has one. The globals and the clock outlive a test, so
 * the fixture puts them back.
 */
#include "backend/UnitKestrom_tickets.h"
#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"
#include "platform/text/Gbk.h"
#include "station/ui/StabilityLight.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeSpeech.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the deviceId value that the tests plant or read back; it has to be the key the form itself
// uses, or the identity comparisons fail.
const QString RegistryKey = QStringLiteral("SOFTWARE\\VelkERP\\qpegGamhfgf");
// Anchored and upper-case only, so braces, lower-case digits or surrounding text make the match
// fail.
const QRegularExpression GuidNoBraces(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

QString layoutPath() {
    return TestSupport::programDir() + QStringLiteral("/bin/FormLayout.ini");
}
// Decoded text, for looking up single settings. Tests that need the file untouched compare the raw
// bytes from readFile() instead.
QString layoutText() {
    return TestSupport::readGbkFile(layoutPath());
}

// Replaces the whole file with this one section, so a key left out of body is absent at the next
// start. Each line of body brings its own CRLF. A failed ASSERT here leaves this helper but not
// the calling test.
void writeSection(const QString& body) {
    ASSERT_TRUE(TestSupport::writeFile(layoutPath(), Gbk::encode(QStringLiteral("[FRMMAIN_ORVANE]\r\n") + body)));
}

// Newest line first, as the memo shows them. An empty memo gives one empty string, not an empty
// list.
QStringList memoLines(const TFrmMain_orvane& form) {
    return form.edt_memo->toPlainText().split(QLatin1Char('\n'));
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every time stamp expected below derives from this moment: "26-12-15 08:30" on the
        // screen, "2026-12-15 08:30:05" in the memo file.
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
    }
    void TearDown() override {
        // The form goes first, while the pinned clock and the globals it works with are still as
        // the test left them.
        m_form.reset();
        Clock::setForTests({});
        // A test that starts with LOGDEBUG=0 turns this switch off for the whole process; later
        // tests expect it on.
        velkLogUnit::SetLogDebugEnabled(true);
        UnitOrvane::LoginPwd.clear();
        UnitOrvane::DefaultReprintPwd = UnitOrvane::ShippedReprintPwd;
        UnitOrvane::ReprintPwd = UnitOrvane::ShippedReprintPwd;
    }
    // Constructs the form without showing it. The old form is destroyed before the new one is
    // built, since make_unique alone would have both alive for a moment. A reference from an
    // earlier call dangles after the next one.
    TFrmMain_orvane& create() {
        m_form.reset();
        m_form = std::make_unique<TFrmMain_orvane>();
        return *m_form;
    }
    // Empty when the value is missing, which is how a test sees that nothing was written.
    static QString registryValue() { return Registry().readString(RegistryKey, QStringLiteral("deviceId")).value; }

    // Declared before m_form, so the fake voice exists before a form is created and is destroyed
    // after it.
    FakeSpeech m_speech;
    std::unique_ptr<TFrmMain_orvane> m_form;
};

TEST_F(MainFormTest, FirstStartMakesAnIdentityKeptInRegistryAndSettings) {
    TFrmMain_orvane& form = create();
    const QString code = form.machineCode();
    EXPECT_TRUE(GuidNoBraces.match(code).hasMatch()) << code.toStdString();
    EXPECT_EQ(registryValue(), code);
    EXPECT_TRUE(layoutText().contains(QStringLiteral("MACHINECODE=") + code + QStringLiteral("\r\n")));

    // The next start takes it from the settings, even when the registry changed.
    ASSERT_TRUE(Registry().writeString(RegistryKey, QStringLiteral("deviceId"), QStringLiteral("OTHER")).ok());
    // The settings win over the registry: OTHER is ignored, and the identity of the first start
    // comes back.
    EXPECT_EQ(create().machineCode(), code);
}

// With no MACHINECODE in the settings the registry value is taken and added to the file. The
// Chinese company name also shows that rewriting keeps the GBK text intact.
TEST_F(MainFormTest, RegistryIdentityIsWrittenIntoTheSettings) {
    ASSERT_TRUE(Registry().writeString(RegistryKey, QStringLiteral("deviceId"), QStringLiteral("DEV-7")).ok());
    writeSection(QStringLiteral("PRINTCOMPANY=水泥厂\r\n"));
    TFrmMain_orvane& form = create();
    EXPECT_EQ(form.machineCode(), "DEV-7");
    const QString text = layoutText();
    EXPECT_TRUE(text.contains(QStringLiteral("MACHINECODE=DEV-7\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("PRINTCOMPANY=水泥厂\r\n"))); // the rest written back as read
}

TEST_F(MainFormTest, FailedRegistryWriteKeepsTheGuidInTheSettings) {
    // A plain file stands where the registry path needs a folder, so the write below it fails
    // whatever rights the user has.
    ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + QStringLiteral("/blocker"), "x"));
    Registry::setPathForTests(TestSupport::programDir() + QStringLiteral("/blocker/registry.ini"));
    TFrmMain_orvane& form = create();
    const QString code = form.machineCode();
    EXPECT_TRUE(GuidNoBraces.match(code).hasMatch());
    EXPECT_TRUE(layoutText().contains(QStringLiteral("MACHINECODE=") + code));
    // The memo has to tell the operator that the settings file is now the one place holding the
    // identity, and name the registry path that could not be written.
    EXPECT_TRUE(form.edt_memo->toPlainText().contains(QStringLiteral("设备编号保存在 ") + layoutPath() +
                                                      QStringLiteral("（") + Registry::path() +
                                                      QStringLiteral(" 不可写）")));
}

TEST_F(MainFormTest, LostSettingsFileKeepsTheIdentityFromTheRegistry) {
    const QString code = create().machineCode();
    const QString kept = QStringLiteral("设备编号保存在 ") + Registry::path() + QStringLiteral(" 和 ") + layoutPath();
    EXPECT_TRUE(m_form->edt_memo->toPlainText().contains(kept));
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(velkLogUnit::DefaultLogName)).contains(kept));

    // The first form is gone before the file is removed, so a file found afterwards can only come
    // from the second start.
    m_form.reset();
    ASSERT_TRUE(QFile::remove(layoutPath()));
    TFrmMain_orvane& again = create();
    EXPECT_EQ(again.machineCode(), code);
    EXPECT_TRUE(layoutText().contains(QStringLiteral("MACHINECODE=") + code + QStringLiteral("\r\n")));
}

TEST_F(MainFormTest, SettingsFileIsOwnerOnlyFromTheStart) {
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\n"));
    // Starts readable by group and others. The identity is already set, so the rights must be
    // tightened even though the contents give no reason for a rewrite.
    ASSERT_TRUE(QFile::setPermissions(layoutPath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    create();
    // Qt reports the current user's rights as separate ReadUser and WriteUser bits beside the
    // owner's. They are masked out so that the comparison covers owner, group and others, execute
    // bits included.
    EXPECT_EQ(QFileInfo(layoutPath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(MainFormTest, ClearLoginDigestOfAnOlderFileIsRewrittenProtected) {
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\nOV_LOGINPWD=e10adc3949ba59abbe56e057f20f883e\r\n"));
    create();
    EXPECT_EQ(UnitOrvane::LoginPwd, "e10adc3949ba59abbe56e057f20f883e");
    const QString text = layoutText();
    EXPECT_FALSE(text.contains(QStringLiteral("e10adc3949ba59abbe56e057f20f883e")));
    EXPECT_TRUE(text.contains(QStringLiteral("OV_LOGINPWD=ENC1:")));

    // The next start reads the protected value and leaves the file alone.
    UnitOrvane::LoginPwd.clear();
    // Taken after the first start has protected the value. Comparing bytes also catches a second
    // encryption that would decode to the same digest, and as LoginPwd was just cleared, the value
    // expected below must come from the file.
    const QByteArray before = TestSupport::readFile(layoutPath());
    create();
    EXPECT_EQ(UnitOrvane::LoginPwd, "e10adc3949ba59abbe56e057f20f883e");
    EXPECT_EQ(TestSupport::readFile(layoutPath()), before);
}

TEST_F(MainFormTest, OperatorPasswordStartsAsTheDefaultFromTheSettings) {
    const QString installed = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Written in upper case while the expected value is lower case: the digest is normalised as it
    // is read.
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\nOV_DEFAULTREPRINTPWD=0123456789ABCDEF0123456789ABCDEF\r\n"));
    create();
    EXPECT_EQ(UnitOrvane::DefaultReprintPwd, installed);
    EXPECT_EQ(UnitOrvane::ReprintPwd, installed);

    // Without the key the shipped default has to return; the value the previous start left in the
    // globals must not survive.
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\n"));
    create();
    EXPECT_EQ(UnitOrvane::ReprintPwd, UnitOrvane::ShippedReprintPwd);
}

TEST_F(MainFormTest, CreationHandsIdentityAndNoticeSettingsToTheBackEndUnits) {
    // The blanks around the 1 are deliberate: the unit must receive "1" without them.
    writeSection(QStringLiteral("MACHINECODE=DEV-9\r\nPOSTSERVERENABLED= 1 \r\nPOSTSERVERURL=http://127.0.0.1:9/card\r\n"));
    create();
    EXPECT_EQ(UnitOrvane::Loadometer.code, "DEV-9");
    EXPECT_FALSE(UnitOrvane::TokenExpire.isValid());
    EXPECT_EQ(UnitKestrom::PostServerEnabled, "1");
    EXPECT_EQ(UnitKestrom::PostServerUrl, "http://127.0.0.1:9/card");
}

TEST_F(MainFormTest, IdentityFromTheSettingsLeavesFileAndRegistryAlone) {
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\n"));
    const QByteArray before = TestSupport::readFile(layoutPath());
    TFrmMain_orvane& form = create();
    EXPECT_EQ(form.machineCode(), "ABC-1");
    EXPECT_EQ(TestSupport::readFile(layoutPath()), before);
    // An identity found in the settings is not copied into the registry.
    EXPECT_TRUE(registryValue().isEmpty());
}

TEST_F(MainFormTest, CreationSetsTheScreenUp) {
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\nOV_LOGINPWD=secret-digest\r\n"));
    // Still in the future on the pinned clock of 2026, so the token would count as valid unless
    // creation itself discards it.
    UnitOrvane::TokenExpire = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    TFrmMain_orvane& form = create();
    EXPECT_EQ(FrmMain_orvane, &form);
    EXPECT_STREQ(form.metaObject()->className(), "TFrmMain_orvane");
    EXPECT_EQ(form.objectName(), "FrmMain_orvane");
    EXPECT_EQ(form.windowTitle(), "无人称重系统");
    EXPECT_EQ(form.edt_MachineCode->text(), "设备编号:");
    EXPECT_EQ(form.BtnRefresh->text(), "刷新");
    EXPECT_EQ(form.BtnClose->text(), "退出");
    EXPECT_EQ(form.BtnList->text(), "过磅单列表");
    // isHidden() rather than !isVisible(): the form is never shown here, so every child would
    // count as not visible. isHidden() tells which widgets were hidden on their own account.
    EXPECT_TRUE(form.msgPanel->isHidden());
    for (QPushButton* b : {form.BtnNFC, form.BtnBaseClassWeigh, form.BtnRepeat, form.BtnNFCShip, form.BtnNFCCheck,
                           form.BtnShipOutside2}) {
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
        EXPECT_EQ(b->parentWidget(), form.RzPanel_List);
    }
    for (QPushButton* b : form.curtainButtons) {
        EXPECT_FALSE(b->isHidden());
    }
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("BtnG4"))->text(), "B光4");
    EXPECT_EQ(form.findChild<QFrame*>(QStringLiteral("monitorPanel3"))->parentWidget(),
              form.findChild<QFrame*>(QStringLiteral("RzPanel_TopMidRight")));
    EXPECT_FALSE(UnitOrvane::TokenExpire.isValid()); // a login on the first back-end call
    EXPECT_EQ(UnitOrvane::LoginPwd, "secret-digest");
    EXPECT_EQ(form.core().logoFile, TestSupport::programDir() + QStringLiteral("/Excel/torvoLogo.png"));
    EXPECT_FALSE(form.FormCloseQuery());
    // The password never reaches the screen.
    EXPECT_FALSE(form.edt_memo->toPlainText().contains(QStringLiteral("secret-digest")));
}

TEST_F(MainFormTest, StartTextsGoToTheScreenAndTheMemoFileWhateverTheSwitch) {
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\nLOGDEBUG=0\r\n"));
    TFrmMain_orvane& form = create();
    EXPECT_FALSE(velkLogUnit::LogDebugEnabled());
    const QStringList lines = memoLines(form);
    // The identity was read from the settings, so the text names this file alone; after a first
    // start it names the registry as well.
    const QString kept = QStringLiteral("设备编号保存在 ") + layoutPath();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "26-12-15 08:30 成功启动 语音播报提醒");
    EXPECT_EQ(lines[1], "26-12-15 08:30 " + kept);
    EXPECT_EQ(lines[2], "26-12-15 08:30 qpegGamhfgf 开始启动22.09.14.116");
    EXPECT_TRUE(form.voiceReady());
    ASSERT_FALSE(m_speech.texts().isEmpty());
    EXPECT_EQ(m_speech.texts().first(), "正在启动过磅服务请稍等");
    // The file gets the same three texts in the order they were logged, so they run opposite to
    // the screen, with a four-digit year and seconds. LOGDEBUG=0 does not keep them out.
    const QString memoFile = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("qpegGamhfgf_memo")));
    EXPECT_EQ(memoFile, QStringLiteral("2026-12-15 08:30:05 qpegGamhfgf 开始启动22.09.14.116\r\n"
                                       "2026-12-15 08:30:05 ") +
                            kept +
                            QStringLiteral("\r\n"
                                           "2026-12-15 08:30:05 成功启动 语音播报提醒\r\n"));
}

TEST_F(MainFormTest, WithoutSpeechTheStationRunsSilently) {
    m_speech.failCreation(QStringLiteral("no audio device"));
    TFrmMain_orvane& form = create();
    EXPECT_FALSE(form.voiceReady());
    // The first memo line is the newest: the voice is tried last, and its failure is reported
    // without ending the start.
    EXPECT_EQ(memoLines(form).first(), "26-12-15 08:30 启动失败 语音播报提醒");
}

TEST_F(MainFormTest, UnwritableSettingsFileDoesNotEndTheStart) {
    // A file where the settings folder should be.
    ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + QStringLiteral("/bin"), "x"));
    TFrmMain_orvane& form = create();
    EXPECT_TRUE(GuidNoBraces.match(form.machineCode()).hasMatch());
    // The built-in default, as no settings could be read.
    EXPECT_EQ(form.core().settings.printCompany, "rera");
    EXPECT_TRUE(form.edt_memo->toPlainText().contains(QStringLiteral("配置文件读写失败")));
}

TEST_F(MainFormTest, MemoKeepsTheNewestLinesOnTop) {
    TFrmMain_orvane& form = create();
    form.edt_memo->clear();
    for (int i = 0; i < TFrmMain_orvane::MemoLineLimit + 5; ++i) {
        form.MemoLog(QString::number(i));
    }
    QTextDocument* doc = form.edt_memo->document();
    EXPECT_EQ(doc->blockCount(), TFrmMain_orvane::MemoLineLimit);
    EXPECT_EQ(doc->firstBlock().text(), QStringLiteral("26-12-15 08:30 %1").arg(TFrmMain_orvane::MemoLineLimit + 4));
    EXPECT_EQ(doc->lastBlock().text(), QStringLiteral("26-12-15 08:30 5"));
}

TEST_F(MainFormTest, MemoKeepsNoUndoHistoryHoweverLongItRuns) {
    TFrmMain_orvane& form = create();
    const QTextDocument* doc = form.edt_memo->document();
    const int limit = TFrmMain_orvane::MemoLineLimit;
    // Thousands of lines past the limit, the start's own lines among the first to go.
    const int total = limit + 4000;
    for (int i = 0; i < total; ++i) {
        form.MemoLog(QStringLiteral("line %1").arg(i));
    }
    // Each logged line is an edit of the document. With undo kept, the history would grow for as
    // long as the station runs, although the visible lines are capped.
    EXPECT_EQ(doc->availableUndoSteps(), 0);
    EXPECT_FALSE(doc->isUndoAvailable());
    ASSERT_EQ(doc->blockCount(), limit);
    // Newest on top, down to the oldest the limit keeps, none missing.
    const QStringList lines = memoLines(form);
    ASSERT_EQ(lines.size(), limit);
    EXPECT_EQ(lines.first(), QStringLiteral("26-12-15 08:30 line %1").arg(total - 1));
    EXPECT_EQ(lines.last(), QStringLiteral("26-12-15 08:30 line %1").arg(total - limit));
    // Mismatches are counted and reported once, since a single shift would otherwise fail on every
    // line. Line k must hold number total - 1 - k: the top one is total - 1, the last one total -
    // limit, which is 4000.
    int outOfOrder = 0;
    for (int k = 0; k < limit; ++k) {
        outOfOrder += lines[k] != QStringLiteral("26-12-15 08:30 line %1").arg(total - 1 - k) ? 1 : 0;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST_F(MainFormTest, CloseIsRefusedUntilCanCloseIsSet) {
    TFrmMain_orvane& form = create();
    // Shown first, so that visibility can tell a refused close from an accepted one.
    form.show();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.setCanClose(true);
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainFormTest, ResizeRulesAreApplied) {
    // Screens count from 1, the panel arrays from 0. Two cameras share screen 1 and one has screen
    // 4, so panels 0 and 3 are in use and 1 and 2 stay empty.
    writeSection(QStringLiteral("MACHINECODE=ABC-1\r\n"
                                "ALEFTIP=192.168.1.10\r\nALEFTSCREEN=1\r\n"
                                "AMIDIP=192.168.1.20\r\nAMIDSCREEN=1\r\n"
                                "BMIDIP2=192.168.1.24\r\nBMIDSCREEN2=4\r\n"));
    TFrmMain_orvane& form = create();
    form.show();
    struct Case {
        int formHeight;
        int topHeight;
    };
    for (const Case c : {Case{800, 400}, Case{1000, 500}}) {
        form.resize(1920, c.formHeight);
        QApplication::processEvents();
        // The second pass handles events posted while the first ran, so the sizes are read once
        // they have settled.
        QApplication::processEvents();
        EXPECT_EQ(form.RzPanel_Top->height(), c.topHeight);
        const int w = form.RzPanel_Top->width();
        const int h = form.videoPanels[0]->height();
        // The two used panels split the width and the unused ones shrink to 0: a top panel 1920
        // wide gives 960 to each.
        EXPECT_EQ(form.videoPanels[0]->width(), w / 2);
        EXPECT_EQ(form.videoPanels[1]->width(), 0);
        EXPECT_EQ(form.videoPanels[2]->width(), 0);
        EXPECT_EQ(form.videoPanels[3]->width(), w / 2);
        // Multiplied before dividing, in whole numbers, so the result is cut off: a height of 403
        // gives 161.
        EXPECT_EQ(form.carPanels[0]->height(), h * 4 / 10); // plate and monitor
        EXPECT_EQ(form.carPanels[3]->height(), 0);          // monitor only
        EXPECT_EQ(form.monitorPanels[3]->height(), h);
    }
    EXPECT_EQ(form.RzPanel_MidLeft->width(), 960);
    EXPECT_EQ(form.BtnClose->x(), form.edt_msg->width() - 140);
}

} // namespace

namespace {

// Types the text as key presses, as a user would.
void typeInto(QWidget* w, const QString& text) {
    // The character travels as the event's text with key code 0, so Chinese characters without a
    // key of their own work too. The events go straight to the widget, which needs neither a
    // visible window nor the focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

TEST_F(MainFormTest, LaneStateIsShownInTheLanesWidgets) {
    TFrmMain_orvane& form = create();
    Station::Lane& b = form.laneB();
    b.admittedPlate = QStringLiteral("闽D12345");
    b.waitingPlate = QStringLiteral("闽D12345");
    b.phase = form.core().captionArrive;
    b.weightDisplay = QStringLiteral("25 吨");
    b.stableLight = true;
    b.leftCurtainState = QStringLiteral("1");
    b.rightCurtainLatch = QStringLiteral("1");
    // Lane 2 is lane B. Setting its fields changes nothing on the screen until this call copies
    // them into the widgets.
    form.ShowLaneState(2);
    EXPECT_EQ(form.edt_carNo_output->text(), "闽D12345");
    EXPECT_EQ(form.edt_outputPlate->text(), "闽D12345");
    EXPECT_EQ(form.lbl_outputPlate->text(), "进场过磅");
    EXPECT_EQ(form.StaticText_AutoGetWeight2->text(), "25 吨");
    EXPECT_EQ(form.Shape2->color(), QColor(0, 255, 0));
    // Lane A's light, its first curtain button and its plate field are checked as well, to show
    // that lane B's state does not spill over.
    EXPECT_EQ(form.Shape1->color(), QColor(255, 255, 0));
    // Lane B owns curtain buttons 2 and 3: a left curtain state of "1" turns the first red, a
    // latched right curtain turns the second blue.
    EXPECT_EQ(form.curtainButtons[2]->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(form.curtainButtons[3]->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    EXPECT_EQ(form.curtainButtons[0]->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_TRUE(form.edt_carNo_input->text().isEmpty());

    // A plate typed into the waiting field reaches the lane.
    form.edt_inputPlate->setFocus();
    form.edt_inputPlate->clear();
    // Real key presses rather than setText(), which does not emit textEdited. This is the opposite
    // direction, from widget to lane, and the field belongs to lane A.
    typeInto(form.edt_inputPlate, QStringLiteral("粤B7098D"));
    EXPECT_EQ(form.laneA().waitingPlate, "粤B7098D");
}

} // namespace
