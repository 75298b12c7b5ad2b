/*
 * Makes a ticket by driving a spreadsheet application through one workbook: run starts the
 * application, loads the template, strips it to one worksheet, lets the caller's fill step write
 * through a TicketSheet, then outputs the result by mode. Spreadsheet errors travel as exceptions
 * up to run, which gives up the application and returns an Outcome. A QR picture is placed from
 * within the fill step, since it needs the open sheet: qrFileName supplies the name, and
 * placeQrCode writes, inserts and deletes the file.
 */
#include "backend/TicketEngine.h"

#include "foundation/velkLogUnit.h"
#include "foundation/velkQRCode.h"
#include "platform/clock/Clock.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>
#include <memory>

namespace TicketEngine {

using Spreadsheet::Rect;
using Spreadsheet::SpreadsheetApp;
using Spreadsheet::SpreadsheetError;

QString templatePath(const QString& folder, const QString& templateName) {
    return folder + QLatin1Char('/') + templateName + QStringLiteral(".xlsx");
}

QString checkTexts(const QString& carNo, const QString& arriveNo, const QString& templateFolder,
                   const QString& templateName, const QString& noArriveNoText) {
    // No check ends the others, so one text names every gap: a blank plate and a blank number with
    // the template present give "没有车牌号,没有称重序号," by the default text.
    QString msg;
    if (carNo.trimmed().isEmpty()) {
        msg += NoPlateText;
    }
    if (arriveNo.trimmed().isEmpty()) {
        msg += noArriveNoText;
    }
    if (!QFileInfo(templatePath(templateFolder, templateName)).isFile()) {
        msg += QStringLiteral("没有") + templateName + QStringLiteral("的Excel模板！");
    }
    return msg;
}

bool leavesOpen(const QString& mode) {
    // The mode is not trimmed: "OUT" matches, while " out" does not and would be printed.
    return mode.compare(QLatin1String("Excelout"), Qt::CaseInsensitive) == 0 ||
           mode.compare(QLatin1String("out"), Qt::CaseInsensitive) == 0;
}

bool isPreview(const QString& mode) {
    return mode.compare(QLatin1String("Preview"), Qt::CaseInsensitive) == 0;
}

// ---- the ticket sheet ----------------------------------------------------------------------------------------

QString TicketSheet::text(int row, int column) {
    return m_app.cellText(row, column);
}

void TicketSheet::set(int row, int column, const QString& text) {
    m_app.setCellText(row, column, text);
}

void TicketSheet::append(int row, int column, const QString& text) {
    m_app.setCellText(row, column, m_app.cellText(row, column) + text);
}

void TicketSheet::hideRow(int row) {
    // Height 0 hides the row but keeps it in the sheet, so the row numbers of the cells below stay
    // valid for later steps.
    m_app.setRowHeight(row, 0);
}

void TicketSheet::hideRows(int firstRow, int lastRow) {
    // Both ends are included; a lastRow below firstRow hides nothing.
    for (int row = firstRow; row <= lastRow; ++row) {
        hideRow(row);
    }
}

int TicketSheet::mergeAreaColumns(int row, int column) {
    return m_app.mergeAreaColumns(row, column);
}

Rect TicketSheet::range(int row1, int column1, int row2, int column2) {
    return m_app.rangeRect(row1, column1, row2, column2);
}

void TicketSheet::placeSquarePicture(const QString& fileName, int row1, int column1, int row2, int column2,
                                     const SquarePlacement& placement) {
    const Rect r = range(row1, column1, row2, column2);
    const int picture = m_app.insertPicture(fileName);
    // Unlocked first, because under a locked ratio setting the height would also change the width,
    // and the reverse.
    m_app.setPictureLockAspectRatio(picture, false);
    m_app.setPictureLeft(picture, r.left + placement.offset);
    m_app.setPictureTop(picture, r.top + placement.offset);
    // A range with equal sides counts as wide. For a range 100 wide and 60 high with a shrink of
    // 6, the side is 60 - 6 = 54.
    const bool wide = !(r.height > r.width);
    const double side = (wide ? r.height : r.width) - placement.shrink;
    m_app.setPictureHeight(picture, side);
    m_app.setPictureWidth(picture, side);
    if (placement.centred) {
        // The square goes to the middle of the longer side, by its size as the sheet holds it.
        const Rect placed = m_app.pictureRect(picture);
        if (wide) {
            // With the 54 point square in the range 100 wide, left becomes the range's edge plus
            // trunc((100 - 54) / 2) = 23. This replaces the offset on the longer side only; top
            // keeps its offset.
            m_app.setPictureLeft(picture, r.left + std::trunc((r.width - placed.width) / 2));
        } else {
            m_app.setPictureTop(picture, r.top + std::trunc((r.height - placed.height) / 2));
        }
    }
}

void TicketSheet::placePictureAt(const QString& fileName, int row1, int column1, int row2, int column2,
                                 double leftOffset, double topOffset) {
    const Rect r = range(row1, column1, row2, column2);
    const int picture = m_app.insertPicture(fileName);
    m_app.setPictureLockAspectRatio(picture, false);
    m_app.setPictureLeft(picture, r.left + leftOffset);
    m_app.setPictureTop(picture, r.top + topOffset);
}

// ---- one ticket ----------------------------------------------------------------------------------------------

namespace {

// The hourglass while the ticket is made, back to normal on every path.
class BusyCursor final {
public:
    BusyCursor() {
        // The cast gives null for a plain QCoreApplication and when no application object exists;
        // neither has a cursor to set.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~BusyCursor() {
        // Override cursors form a stack, so only one that was pushed here may be popped.
        if (m_set) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    // A copy would pop the cursor stack a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_set = false;
};

// Keeps the worksheet "sheet1" alone and active.
void keepTicketSheet(SpreadsheetApp& app) {
    app.activateSheet(QStringLiteral("sheet1"));
    // The name is read back from the workbook, so the exact comparison below uses the workbook's
    // own spelling.
    const QString ticketName = app.sheetName(app.activeSheetIndex());
    app.setDisplayAlerts(false);
    // Sheets count from 1, and a deletion moves the next sheet down to index i, so i advances only
    // past the kept sheet. With A, sheet1, B: A is deleted at 1, sheet1 is passed at 1, B is
    // deleted at 2.
    int i = 1;
    while (i <= app.sheetCount()) {
        if (app.sheetName(i) == ticketName) {
            ++i;
            continue;
        }
        const int before = app.sheetCount();
        app.activateSheet(i);
        app.deleteSheet(i);
        // A deletion that leaves the count unchanged would repeat forever, so it ends the ticket
        // instead.
        if (app.sheetCount() >= before) {
            throw SpreadsheetError(QStringLiteral("工作表“%1”无法删除").arg(app.sheetName(i)));
        }
    }
    app.setDisplayAlerts(true);
    app.activateSheet(ticketName);
}

void output(SpreadsheetApp& app, const Job& job) {
    if (leavesOpen(job.mode)) {
        app.setVisible(true);
        // The workbook stays with the user from here on, so the close and quit below must not run.
        app.leaveOpen();
        return;
    }
    if (isPreview(job.mode)) {
        app.setVisible(true);
        app.printPreview();
    } else {
        app.printOut(1, job.printer.trimmed().isEmpty() ? QString() : job.printer);
    }
    app.setVisible(false);
    // Marked saved once more after the output, so that closing has no changes to ask about.
    app.setWorkbookSaved(true);
    app.closeWorkbooks();
    app.quit();
}

// After a failure: an application nobody sees is closed, a visible one is left to the user.
void abandon(SpreadsheetApp& app) {
    // Spreadsheet errors are swallowed because run calls this from its catch blocks and must still
    // return an Outcome.
    try {
        if (app.visible()) {
            app.leaveOpen();
            return;
        }
        app.setWorkbookSaved(true);
    } catch (const SpreadsheetError&) {
    }
    // A separate try, so that quitting is attempted even when a step above threw.
    try {
        app.quit();
    } catch (const SpreadsheetError&) {
    }
}

} // namespace

Outcome run(const Job& job, const Fill& fill) {
    QString createError;
    std::unique_ptr<SpreadsheetApp> app;
    try {
        app = Spreadsheet::createApp(&createError);
        if (app) {
            // Failing to hide the new application counts as a failed start: the catch drops it and
            // its reason goes out with CreateFailed.
            app->setVisible(false);
        }
    } catch (const SpreadsheetError& e) {
        createError = e.reason();
        app.reset();
    }
    if (!app) {
        return Outcome{Status::CreateFailed, createError};
    }

    // Declared after app, so the cursor is restored before the application object is destroyed.
    BusyCursor busy;
    try {
        // Waiting events are handled here, so other slots may run before the workbook exists.
        QCoreApplication::processEvents();
        app->addWorkbook(job.templatePath);
        keepTicketSheet(*app);
        app->setCaption(job.caption);
        TicketSheet sheet(*app);
        if (fill) {
            fill(sheet);
        }
        // Done before the output, so that a workbook left open also counts as unchanged.
        app->setWorkbookSaved(true);
        output(*app, job);
        return Outcome{Status::Done, {}};
    } catch (const SpreadsheetError& e) {
        abandon(*app);
        return Outcome{Status::Failed, e.reason()};
    } catch (const std::exception& e) {
        abandon(*app);
        return Outcome{Status::Failed, QString::fromLocal8Bit(e.what())};
    }
}

// ---- the QR picture file -------------------------------------------------------------------------------------

QString qrFileName(const QString& folder, const QString& arriveNo) {
    QString name = arriveNo.trimmed();
    name.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSurrogate() ||
            c.isNull()) {
            c = QLatin1Char('_');
        }
    }
    const QDateTime local = Clock::now().toLocalTime();
    // The local date and time are relabelled as UTC, not converted: 08:00 local time on 1 January
    // 1970 gives 28800 in any time zone.
    const qint64 seconds = QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    const QString file = name + QLatin1Char('-') + QString::number(seconds) + QStringLiteral(".bmp");
    // A name of nothing but replacements, or one too long for the file system, cannot stand for the weighing.
    if (name.count(QLatin1Char('_')) == name.size() || file.toUtf8().size() > 255) {
        return {};
    }
    return QDir(folder).filePath(file);
}

void placeQrCode(TicketSheet& sheet, const QString& fileName, const QString& text, int row1, int column1, int row2,
                 int column2, const SquarePlacement& placement) {
    const CellRange range{row1, column1, row2, column2};
    placeQrCode(
        sheet, fileName, text, [range](TicketSheet&) { return range; }, placement);
}

void placeQrCode(TicketSheet& sheet, const QString& fileName, const QString& text,
                 const std::function<CellRange(TicketSheet&)>& chooseRange, const SquarePlacement& placement) {
    if (fileName.isEmpty()) {
        return;
    }
    // The file exists only while it is placed, whatever happens on the sheet.
    struct Remove {
        QString file;
        // Runs on the early return and when an exception leaves the function, too.
        ~Remove() { QFile::remove(file); }
    } remove{fileName};
    try {
        velkQRCode::SaveQrCodeBitmap(fileName, text, 0, 32, 32);
    } catch (const std::exception& e) {
        // Only logged, so the ticket goes on; the file check below then decides whether there is a
        // picture to place.
        velkLogUnit::WriteErrorLog(QStringLiteral("二维码图片生成失败:") + fileName + QLatin1Char(' ') +
                                   QString::fromLocal8Bit(e.what()));
    }
    if (!QFileInfo(fileName).isFile()) {
        return;
    }
    // Reached only with a picture file present, so a chooser that hides cells does not do so for a
    // missing picture.
    const CellRange r = chooseRange(sheet);
    sheet.placeSquarePicture(fileName, r.row1, r.column1, r.row2, r.column2, placement);
}

} // namespace TicketEngine
