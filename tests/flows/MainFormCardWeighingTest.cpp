// The real main screen weighing internal-transfer trucks on lane A with
// their vehicle cards: against the fake weighing back-end (its records in
// memory) and the fake internal-transfer back-end, the scale simulator, the
// light-curtain Modbus server and two plate-camera simulators, the tickets
// printed on the real office. The hidden 班次称皮 button saves a truck's shift
// tare; the hidden 内转刷卡 button opens the vehicle card form into which the
// reader types the card's number.

#include "tests/flows/MainFormFlowsFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace MainFormFlows;

TEST_F(MainFormCardWeighing, ShiftTareThenCardWeighingsInAndOutThroughTheLanesBarrier) {
    // The empty truck's shift tare with its slip.
    {
        const QString pdf = TestSupport::programDir() + QStringLiteral("/flow-shift-tare.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 12300 stable", "12.3 吨"));
        whenShown<TFrmBaseClassWeigh>([](TFrmBaseClassWeigh& d) { return !d.rules().busy(); },
                                      [](TFrmBaseClassWeigh& d) {
                                          d.BtnSave->click();
                                          if (d.isVisible()) {
                                              d.reject();
                                          }
                                      });
        form->BtnBaseClassWeigh->click();
        EXPECT_TRUE(form->laneA().done);
        EXPECT_EQ(form->lbl_inputPlate->text(), QStringLiteral("已完成"));
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("班次皮重")));
        EXPECT_TRUE(store.records().empty());
    }

    // Loaded, with the shift tare known: one complete weighing.
    transfer.answer("/api/class/weigh/select_car", R"({"id":"B1","carNumber":"闽A12345","tareWeigh":"12.3"})");
    cardIs("000000FF", "UID-1", "0");
    {
        const QString pdf = TestSupport::programDir() + QStringLiteral("/flow-transfer.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 30500 stable", "30.5 吨"));
        const int gatesBefore = camera11.gateRequests();
        ASSERT_TRUE(swipes(QStringLiteral("255"))) << form->edt_msg->text().toStdString();
        ASSERT_EQ(store.records().size(), 1u);
        EXPECT_EQ(field(store.records()[0], "tFlag"), "2");
        EXPECT_EQ(field(store.records()[0], "leaveWeighAmount"), "12.3");
        EXPECT_EQ(form->edt_msg->text(), QStringLiteral("内转过磅成功且已打印,请拿小票后下磅"));
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("内转过磅单")));
        EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == gatesBefore + 1; }));
    }

    // Another truck whose card needs no shift tare: the gross, then the exit once the goods were received.
    const QString other = QStringLiteral("闽A67890");
    transfer.answer("/api/class/weigh/select_car", "null");
    cardIs("00000100", "UID-2", "1");
    {
        const QString pdf = TestSupport::programDir() + QStringLiteral("/flow-gross.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(other));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 31000 stable", "31 吨"));
        ASSERT_TRUE(swipes(QStringLiteral("256"), false)) << formMessage.toStdString();
        ASSERT_EQ(store.recordsOf(other.toStdString()).size(), 1u);
        EXPECT_EQ(field(store.recordsOf(other.toStdString())[0], "tFlag"), "1");
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("内转毛重单")));
    }
    transfer.answer("/api/inside/list", R"({"list":[{"id":"I2","idCard":"UID-2","InWeighNo":"NZ0002","carNo":"闽A67890",
                                            "InGrossWeigh":"31","flag":"3"}],"total":1})");
    {
        const QString pdf = TestSupport::programDir() + QStringLiteral("/flow-exit.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(other));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 12100 stable", "12.1 吨"));
        const int gatesBefore = camera11.gateRequests();
        ASSERT_TRUE(swipes(QStringLiteral("256"))) << formMessage.toStdString();
        const std::vector<Record> records = store.recordsOf(other.toStdString());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(field(records[0], "tFlag"), "2");
        EXPECT_EQ(field(records[0], "leaveWeighAmount"), "12.1");
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("内转过磅单")));
        EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == gatesBefore + 1; }));
    }
}

} // namespace
