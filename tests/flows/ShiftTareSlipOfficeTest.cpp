// The slip of a shift tare saved in the shift tare form, printed on the real
// office with the default template: its title and the plate read back.

#include "backend/UnitOrvane.h"
#include "flows/BaseClassWeighForm.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeInternalTransferBackend.h"
#include "tests/fakes/LaneFakes.h"
#include "tests/flows/FakeCardWeighing.h"
#include "tests/tickets/OfficeFixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Saves a shift tare through the form with faked back-ends and lane, but fills and prints the slip
// with the real office.
class ShiftTareSlipOnTheOffice : public TicketTests::OfficeTest {
protected:
    void SetUp() override {
        OfficeTest::SetUp();
        // A skip raised in the base SetUp() ends that function only, so this one must stop by
        // itself.
        if (IsSkipped()) {
            return;
        }
        const QString slip = UnitOrvane::ExcelDir() + QStringLiteral("/班次皮重.xlsx");
        // QFile::copy() refuses to overwrite, so a slip left by an earlier run would fail the
        // assertion below.
        QFile::remove(slip);
        ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/班次皮重.xlsx"), slip));
        internalTransfer.answer("/api/base/class/class_time",
                                R"({"startDateTime":"2026-12-15 08:00:00","endDateTime":"2026-12-15 20:00:00",
                                    "startDateClass":"08:00","endDateClass":"20:00"})");
        // null means that the truck has no tare for this shift yet.
        internalTransfer.answer("/api/class/weigh/select_car", "null");
        internalTransfer.answer("/api/class/weigh/add", "{}");
    }

    FakeInternalTransferBackend internalTransfer;
    LaneFakes::Talk talk;
    FakeCardWeighing lane;
};

} // namespace

TEST_F(ShiftTareSlipOnTheOffice, TheSavedTaresSlipShowsItsTitleAndPlate) {
    const QString pdf = TestSupport::programDir() + QStringLiteral("/shift-tare.pdf");
    // Must exist before Confirm(), which prints the slip, and stay alive until the PDF is read.
    TicketTests::PdfInsteadOfPrinter toPdf(pdf);
    flows::BaseClassWeighForm form(lane, talk);
    form.state().plate = QStringLiteral("闽A12345");
    form.state().caption = flows::CaptionArrive;
    form.state().newTare = QStringLiteral("14.86");
    ASSERT_TRUE(form.Shown());
    ASSERT_EQ(form.Confirm(), flows::BaseClassWeighForm::Outcome::Saved) << form.state().message.toStdString();
    // Text read back from a PDF can have blanks between characters, which would break the searches
    // below.
    const QString text = pdfText(pdf).remove(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(QStringLiteral("班次皮重"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("闽A12345"))) << text.toStdString();
}
