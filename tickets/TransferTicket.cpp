/*
 * Prints one ticket from its description and the data of a single print. print() settles the mode,
 * stops if a check fails, picks the print time, then hands TicketEngine::run a callback that fills
 * the sheet. The order inside the callback matters, because a probe may still change the cells,
 * hidden rows and time cell that later steps write. Configuration is read from the shared
 * UnitOrvane items at each use. The formatting helpers prepare cell texts, and qrFileName finds a
 * free file name for the QR step.
 */
#include "tickets/TransferTicket.h"

#include "backend/UnitOrvane.h"
#include "foundation/FileNames.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "transfer/UnitInternalTransfer.h"
#include "transfer/UnitPelta2.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace TransferTicket {

namespace {

const QString kWeightPattern = QStringLiteral("0.####");
const QString kImpurityPattern = QStringLiteral("0.#####");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Collects the failures instead of stopping at the first, so one message can name a missing plate,
// number and template together. An empty result means that the print may go on.
QString checks(const TicketDescription& desc, const TicketPrint& t) {
    QString msg;
    if (t.carNo.trimmed().isEmpty()) {
        msg += TicketEngine::NoPlateText;
    }
    if (desc.noNumberText && t.number.trimmed().isEmpty()) {
        msg += *desc.noNumberText;
    }
    if (!QFileInfo(TicketEngine::templatePath(folderPath(desc.folder), desc.templateName)).isFile()) {
        msg += QStringLiteral("没有") + desc.templateName + QStringLiteral("的Excel模板！");
    }
    return msg;
}

QString printTime(const TicketDescription& desc, const QString& passed) {
    QString time = passed.trimmed();
    // A time given by the record wins; only a blank one in the weighing folder asks the back-end.
    if (time.isEmpty() && desc.folder == Folder::Weighing) {
        // Falls back to the local time itself and logs why.
        UnitOrvane::OVGetPrintTime(time);
        time = time.trimmed();
    }
    // Reached with a blank time by the other folders, and by the weighing folder if the back-end
    // call left nothing.
    if (time.isEmpty()) {
        time = Clock::now().toString(kTimeFormat);
    }
    return time;
}

void titleRows(TicketSheet& sheet, const TicketDescription& desc, const TicketPrint& t) {
    const bool subtitleOff = UnitOrvane::OVConfig_printSubTitle.configName.trimmed() == QLatin1String("0");
    const QString company = UnitOrvane::OVConfig_printCompany.configName.trimmed();
    for (const TitleStep step : subtitleOff ? desc.title.subtitleOff : desc.title.otherwise) {
        switch (step) {
        case TitleStep::Company:
            if (!company.isEmpty()) {
                sheet.set(1, 1, company);
            }
            break;
        case TitleStep::MoveSubtitle:
            // Row 2 must be read before it is cleared. The recipe's order counts too: a
            // ReprintRow1 after this step puts the mark behind the moved subtitle, not behind the
            // old company line.
            sheet.set(1, 1, sheet.text(2, 1));
            sheet.set(2, 1, QString());
            break;
        case TitleStep::EmptySubtitle:
            sheet.set(2, 1, QString());
            break;
        case TitleStep::HideSubtitle:
            sheet.hideRow(2);
            break;
        case TitleStep::ReprintRow1:
        case TitleStep::ReprintRow2:
            if (t.reprint) {
                sheet.append(step == TitleStep::ReprintRow1 ? 1 : 2, 1, desc.reprintText);
            }
            break;
        }
    }
}

bool qrSwitchedOn() {
    return UnitOrvane::OVConfig_qrcodeInternalTransfer.configName == QLatin1String("1");
}

void qrCode(TicketSheet& sheet, const TicketPrint& t) {
    if (!t.qr) {
        return;
    }
    // Works on a copy, so a range changed by chooseRange does not alter the ticket's own QrCode.
    QrCode qr = *t.qr;
    if (qr.print == QrCode::Print::WhenSwitchedOn && !qrSwitchedOn()) {
        sheet.hideRows(qr.row1, qr.row2);
        return;
    }
    const QString file = qrFileName(t.arriveNo);
    // Without a file name the ticket still prints, only without its code; the log keeps the
    // reason.
    if (file.isEmpty()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("二维码图片无法存入Excel目录,不打印二维码:") + t.arriveNo);
        return;
    }
    TicketEngine::placeQrCode(
        sheet, file, qr.text,
        [&qr](TicketSheet& s) {
            if (qr.chooseRange) {
                qr.chooseRange(s, qr);
            }
            return TicketEngine::CellRange{qr.row1, qr.column1, qr.row2, qr.column2};
        },
        qr.placement);
}

} // namespace

QString folderPath(Folder folder) {
    switch (folder) {
    case Folder::InternalTransfer:
        return UnitInternalTransfer::ExcelDir();
    case Folder::Phase2:
        return UnitPelta2::ExcelDir();
    case Folder::Weighing:
        break;
    }
    return UnitOrvane::ExcelDir();
}

bool print(const TicketDescription& desc, TicketPrint& t, Result result) {
    // Any letter case of the setting matches, and the mode becomes exactly "ExcelOut". The change
    // is made in the caller's TicketPrint and stays there after the call.
    if (UnitOrvane::OVConfig_printMode.configName.compare(QLatin1String("ExcelOut"), Qt::CaseInsensitive) == 0) {
        t.mode = QStringLiteral("ExcelOut");
    }
    // Result holds references, so these lines reset the record's own fields, and a message from an
    // earlier print cannot survive.
    result.code = -1;
    result.msg.clear();
    result.msg += checks(desc, t);
    const QString who = desc.caption + QLatin1Char('(') + t.arriveNo.trimmed() + QLatin1Char(')');
    if (!result.msg.trimmed().isEmpty()) {
        velkLogUnit::WriteErrorLog(who + QStringLiteral("打印失败:") + result.msg);
        return false;
    }
    // A cell preset by the caller takes precedence over the description's. It is copied into t so
    // that the probe can move it.
    if (!t.printTimeCell) {
        t.printTimeCell = desc.printTimeCell;
    }
    if (t.printTimeCell) {
        t.printTime = printTime(desc, t.printTime);
    }

    const TicketEngine::Job job{TicketEngine::templatePath(folderPath(desc.folder), desc.templateName), desc.caption,
                                t.printer, t.mode};
    const TicketEngine::Outcome out = TicketEngine::run(job, [&](TicketSheet& sheet) {
        if (t.beforeTitle) {
            t.beforeTitle(sheet);
        }
        titleRows(sheet, desc, t);
        if (t.probe) {
            t.probe(sheet, t);
        }
        if (t.printTimeCell) {
            sheet.set(t.printTimeCell->row, t.printTimeCell->column, t.printTime);
        }
        // Runs after the probe, which may have added or moved entries. Entries are written in list
        // order, so for a repeated position the later one is written last.
        for (const CellWrite& cell : t.cells) {
            if (cell.value) {
                sheet.set(cell.row, cell.column, *cell.value);
            }
        }
        for (const int row : t.hiddenRows) {
            sheet.hideRow(row);
        }
        qrCode(sheet, t);
    });

    switch (out.status) {
    case TicketEngine::Status::Done:
        return true;
    case TicketEngine::Status::CreateFailed:
        // The record gets the fixed text only, while the engine's error detail goes to the log;
        // the Failed case below puts the detail in both.
        result.msg = TicketEngine::CreateFailedText;
        velkLogUnit::WriteErrorLog(who + TicketEngine::CreateFailedText + out.error);
        return false;
    case TicketEngine::Status::Failed:
        result.msg = desc.caption + QStringLiteral("打印失败:") + out.error;
        velkLogUnit::WriteErrorLog(who + QStringLiteral("打印失败:") + out.error);
        return false;
    }
    return false;
}

// ---- formats ---------------------------------------------------------------------------------------------------

QString weight(const QString& text) {
    return NumberFormat::formatText(text.trimmed(), kWeightPattern);
}

QString impurity(const QString& kilograms) {
    const double value = NumberFormat::toDouble(kilograms.trimmed());
    // Divides kilograms by 1000 for tonnes: 25 becomes 0.025. Zero and negative values give an
    // empty text, so the cell shows no figure.
    return value > 0 ? NumberFormat::format(value / 1000, kImpurityPattern) : QString();
}

QString timeByLength(const QString& time) {
    bool ok = false;
    // toInt clears ok for a blank or non-numeric setting, which leads to 19. A setting of 16 cuts
    // "2024-05-01 08:30:00" to "2024-05-01 08:30".
    const int length = UnitOrvane::OVConfig_printTimeLen.configName.trimmed().toInt(&ok);
    // A length of 0 or below would print no time or, cut by a negative count,
    // the whole text: it counts as no length at all.
    return time.left(ok && length > 0 ? length : 19);
}

GrossTare grossTare(const QString& firstWeight, const QString& secondWeight) {
    // Compares as numbers, since as text "9.5" would rank above "30". The texts themselves are
    // returned unchanged.
    if (NumberFormat::toDouble(secondWeight) > NumberFormat::toDouble(firstWeight)) {
        return {secondWeight, firstWeight};
    }
    return {firstWeight, secondWeight};
}

bool isReprint(const QString& reprintMark) {
    return reprintMark.trimmed() == TicketEngine::ReprintMark;
}

// ---- QR picture file -------------------------------------------------------------------------------------------

QString qrFileName(const QString& arriveNo) {
    const QString folder = UnitOrvane::ExcelDir();
    QString name = FileNames::SafeFileNamePart(arriveNo.trimmed());
    name.replace(QStringLiteral(".."), QStringLiteral("__"));
    // A file name holds at most 255 bytes: a long number keeps its start.
    while (name.toUtf8().size() > 200) {
        // Size is measured in UTF-8 bytes but cut in UTF-16 units: 67 Chinese characters of 3
        // bytes make 201 bytes, so one is dropped, leaving 198. The room up to 255 takes the
        // stamp, counter and extension.
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1); // never half a character
    }
    const QDateTime local = Clock::now().toLocalTime();
    // Relabels the local clock reading as UTC: 08:00 in a UTC+8 zone counts as 08:00 UTC, 28800
    // seconds above the real epoch time.
    const QString stamp = QString::number(QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch());
    const QDir dir(folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The first try has no counter, later ones run from "_2" to "_999"; if all are taken, the
    // result is empty.
    for (int n = 1; n < 1000; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("_%1").arg(n);
        const QString path = dir.filePath(name + QLatin1Char('-') + stamp + suffix + QStringLiteral(".bmp"));
        const QFileInfo info(path);
        // The canonical path is empty when the folder does not exist. Otherwise the file's parent,
        // with links resolved, must be that very folder, so a name leading elsewhere is refused.
        if (canonicalFolder.isEmpty() || QFileInfo(info.absolutePath()).canonicalFilePath() != canonicalFolder) {
            return {};
        }
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // treat that name as taken.
        if (!info.exists() && !info.isSymLink()) {
            return path;
        }
    }
    return {};
}

} // namespace TransferTicket
