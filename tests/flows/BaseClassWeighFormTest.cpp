// The shift tare form against the internal-transfer back-end on loopback and
// a recording spreadsheet: what it shows on opening, the save with its slip,
// and that one truck's tare is saved once and only for the truck it opened for.

#include "flows/BaseClassWeighForm.h"
#include "backend/UnitOrvane.h"
#include "station/ui/UFrmBaseClassWeigh.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/RecordingSpreadsheet.h"
#include "tests/flows/CardFormFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using flows::BaseClassWeighForm;
using Outcome = flows::BaseClassWeighForm::Outcome;

namespace {

// SetUp prepares the case where everything works: slip template, scale, current shift, an existing
// tare and an accepted save. A test then replaces only the answer it is about, before the form
// asks for it.
class BaseClassWeighFormTest : public CardFormFixture {
protected:
    static constexpr const char* ShiftPath = "/api/base/class/class_time";
    static constexpr const char* AddPath = "/api/class/weigh/add";

    void SetUp() override {
        const QString slip = UnitOrvane::ExcelDir() + QStringLiteral("/班次皮重.xlsx");
        // QFile::copy does not overwrite, so a slip left by an earlier test would make the copy
        // fail.
        QFile::remove(slip);
        ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/班次皮重.xlsx"), slip));
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("1号磅");
        UnitOrvane::Loadometer.loadometerName = QStringLiteral("一号地磅");
        currentShift();
        existingTare(R"({"id":"B1","tareWeigh":"15.2","useCount":"2","className":"早班"})");
        internalTransfer.answer(AddPath, "{}");
    }
    // Loadometer is global and would otherwise carry this scale into the tests that follow.
    void TearDown() override { UnitOrvane::Loadometer = {}; }

    void currentShift() {
        internalTransfer.answer(ShiftPath,
                                R"({"startDateTime":"2026-12-15 08:00:00","endDateTime":"2026-12-15 20:00:00",
                                              "startDateClass":"08:00","endDateClass":"20:00"})");
    }
    void existingTare(const std::string& result) { internalTransfer.answer(ShiftTarePath, result); }

    // Opened as the main screen opens it after its checks.
    void open(BaseClassWeighForm& form) {
        form.state().plate = QStringLiteral("闽A12345");
        form.state().caption = flows::CaptionArrive;
        form.state().newTare = QStringLiteral("14.86");
        // The plate and tare have to be set before this call, because the form fills its record on
        // opening. A fatal failure here only leaves the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(form.Shown());
    }
    // The dialog as the main screen shows it; the look-ups on showing have run.
    static void show(TFrmBaseClassWeigh& dlg) {
        dlg.setPlate(QStringLiteral("闽A12345"));
        dlg.setCaption(flows::CaptionArrive);
        dlg.setWeight(QStringLiteral("14.86"));
        dlg.show();
        QCoreApplication::processEvents();
    }

    // Built anew with the fixture for each test, so its counters start at zero and its factory is
    // in place before a form can print.
    Fakes::RecordingSpreadsheet office;
};

} // namespace

TEST_F(BaseClassWeighFormTest, ShowingAsksTheShiftAndThePlatesShiftTare) {
    const struct {
        const char* name;
        std::string existing; // result of the plate's shift tare
        QString shown;
        QString className;
    } cases[] = {
        {"used twice", R"({"id":"B1","tareWeigh":"15.2","useCount":"2","className":"早班"})",
         QStringLiteral("15.2 已使用 2次"), QStringLiteral("早班")},
        {"unused", R"({"id":"B1","tareWeigh":"15.2","useCount":"0","className":"早班"})", QStringLiteral("15.2 未使用"),
         QStringLiteral("早班")},
        {"tare 0", R"({"id":"B1","tareWeigh":"0","useCount":"3","className":"早班"})", QString(), QString()},
        {"none", "null", QString(), QString()},
    };
    // The use count picks the wording: "2" shows the tare with the number of uses, "0" shows it as
    // unused. A tare of "0" counts as none even with a use count of 3, and the class name then
    // stays empty as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the form is made, since it asks for the existing tare while it opens.
        existingTare(c.existing);
        BaseClassWeighForm form(lane, talk);
        ASSERT_NO_FATAL_FAILURE(open(form));
        EXPECT_EQ(form.state().shift, QStringLiteral("08:00 - 20:00"));
        EXPECT_EQ(form.state().existingTare, c.shown);
        EXPECT_EQ(form.record().className, c.className);
        EXPECT_EQ(form.record().carNumber, QStringLiteral("闽A12345"));
        EXPECT_EQ(form.record().tareWeigh, QStringLiteral("14.86"));
        // Taken from startDateTime with its date, while the shift shown above is made of the two
        // bare times.
        EXPECT_EQ(form.record().startTime, QStringLiteral("2026-12-15 08:00:00"));
        EXPECT_EQ(form.record().loadometerNo, QStringLiteral("1号磅"));
        EXPECT_EQ(form.record().loadometerName, QStringLiteral("一号地磅"));
        EXPECT_TRUE(form.state().message.isEmpty());
    }
}

TEST_F(BaseClassWeighFormTest, WithoutACurrentShiftNothingIsSaved) {
    // A null result stands for no current shift. The form still opens, as open() asserts, but with
    // a message and nothing to save.
    internalTransfer.answer(ShiftPath, "null");
    BaseClassWeighForm form(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(form));
    EXPECT_TRUE(form.state().shift.isEmpty());
    EXPECT_EQ(form.state().message, QStringLiteral("查询班次失败,关闭后重新点击"));
    // Must be an ASSERT, as front() on an empty list is undefined.
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced.front().text, QStringLiteral("查询班次失败"));
    EXPECT_EQ(talk.announced.front().lane, 0);
    // The press is dropped before any request goes out, which the count of 0 on the next line
    // confirms.
    EXPECT_EQ(form.Confirm(), Outcome::Ignored);
    EXPECT_EQ(internalTransfer.server().count(AddPath), 0);
    EXPECT_FALSE(form.state().weighDone);
}

TEST_F(BaseClassWeighFormTest, ConfirmSavesTheTareShownOnOpeningAndPrintsItsSlip) {
    BaseClassWeighForm form(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(form));
    form.state().newTare = QStringLiteral("3"); // typed afterwards: not the tare saved
    EXPECT_EQ(form.Confirm(), Outcome::Saved);
    EXPECT_TRUE(form.state().weighDone);
    // Compares the whole body, so an extra field or another key order fails too. The tare is the
    // 14.86 taken on opening, not the 3 typed later.
    EXPECT_EQ(internalTransfer.server().last(AddPath).body, R"({"carNumber":"闽A12345","tareWeigh":"14.86"})");
    EXPECT_TRUE(office.state().printed);
    // An empty name means the slip went to the default printer.
    EXPECT_TRUE(office.state().printer.isEmpty());
    EXPECT_EQ(office.state().caption, QStringLiteral("班次皮重"));
    EXPECT_EQ(office.state().cell(3, 2), QStringLiteral("2026-12-15"));
    // The slip writes the shift without the blanks that the form shows around the dash.
    EXPECT_EQ(office.state().cell(4, 2), QStringLiteral("08:00-20:00"));
    EXPECT_EQ(office.state().cell(5, 2), QStringLiteral("闽A12345"));
    EXPECT_EQ(office.state().cell(6, 2), QStringLiteral("14.86吨"));
    EXPECT_EQ(office.state().cell(7, 2), QStringLiteral("1号磅"));
}

TEST_F(BaseClassWeighFormTest, ARefusedSaveKeepsTheFormOpenWithTheBackendsMessage) {
    // The arguments after the path are the result, the code as a JSON string, and the message that
    // the form has to show unchanged.
    internalTransfer.answer(AddPath, "null", R"("1")", "该车本班次已有皮重");
    BaseClassWeighForm form(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(form));
    EXPECT_EQ(form.Confirm(), Outcome::Refused);
    EXPECT_EQ(form.state().message, QStringLiteral("该车本班次已有皮重"));
    EXPECT_FALSE(form.state().weighDone);
    // The factory counts each request for an application, so 0 shows that printing was not even
    // begun.
    EXPECT_EQ(office.state().created, 0);
}

TEST_F(BaseClassWeighFormTest, OneSaveAtATimeAndOnlyForTheTruckTheFormOpenedFor) {
    BaseClassWeighForm form(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(form));
    // A second press while the save lets events run is ignored.
    Outcome during = Outcome::Saved;
    // The timer can fire only when Confirm itself lets events run, which puts the second press
    // inside the first. The variable starts as Saved so that the check for Ignored also fails if
    // the timer never fired.
    QTimer::singleShot(0, [&] { during = form.Confirm(); });
    EXPECT_EQ(form.Confirm(), Outcome::Saved);
    EXPECT_EQ(during, Outcome::Ignored);
    EXPECT_EQ(internalTransfer.server().count(AddPath), 1);

    // The lane admits the next truck while the tare is saved: no slip, not done.
    BaseClassWeighForm late(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(late));
    // The first form printed into the same state, so the flag is reset to show what this one does.
    office.state().printed = false;
    // Fires inside the save, so the lane already holds another plate when the answer is handled.
    QTimer::singleShot(0, [this] { lane.truck = {QStringLiteral("闽B99999"), 8}; });
    // The back-end has stored the tare by now and it cannot be taken back. The form therefore
    // reports the end of the visit and leaves a memo naming the plate and the saved tare.
    EXPECT_EQ(late.Confirm(), Outcome::VisitEnded);
    EXPECT_FALSE(late.state().weighDone);
    EXPECT_FALSE(office.state().printed);
    ASSERT_FALSE(talk.memo.isEmpty());
    EXPECT_TRUE(talk.memo.last().contains(QStringLiteral("闽A12345的班次皮重14.86已保存")));
}

TEST_F(BaseClassWeighFormTest, TheDialogSavesOnConfirmAndClosesWithoutSavingOnClose) {
    {
        // The inner scope destroys this dialog before the second one opens on the same lane.
        TFrmBaseClassWeigh dlg(lane, talk);
        show(dlg);
        EXPECT_EQ(dlg.windowTitle(), "班次皮重");
        EXPECT_EQ(dlg.edt_className->text(), "08:00 - 20:00");
        EXPECT_EQ(dlg.edt_tareOld->text(), "15.2 已使用 2次");
        EXPECT_EQ(dlg.focusWidget(), dlg.edt_tareWeigh);
        // The lane is told once that a form is open, and the matching false must follow when it
        // closes.
        EXPECT_EQ(lane.formOpenCalls, std::vector<bool>{true});
        dlg.BtnClose->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(dlg.weighDone());
        EXPECT_EQ(internalTransfer.server().count(AddPath), 0);
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        EXPECT_EQ(lane.formOpenCalls, (std::vector<bool>{true, false}));
    }
    TFrmBaseClassWeigh dlg(lane, talk);
    show(dlg);
    EXPECT_EQ(dlg.BtnSave->text(), "确认");
    dlg.BtnSave->click();
    EXPECT_TRUE(dlg.weighDone());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The count covers both dialogs, so 1 also confirms that closing the first one sent nothing.
    EXPECT_EQ(internalTransfer.server().count(AddPath), 1);
    EXPECT_TRUE(office.state().printed);
}
