/*
 * Fetches one address on a background thread and shows the answer in a text browser as an error, a
 * picture or text. Showing the window starts the fetch; the answer comes back as a queued call on
 * the GUI thread, which looks at a guarded pointer before it touches the window. The browser
 * yields nothing for resources a page names, so a fetched picture has to be put into the document
 * by hand.
 */
#include "station/ui/UFrmUrlTest.h"

#include "foundation/velkLogUnit.h"
#include "platform/app/BackgroundTasks.h"
#include "platform/http/HttpClient.h"
#include "station/ui/StationFont.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A made-up name that ties the picture in the document's resources to the image format that draws
// it; nothing is fetched from it.
const QUrl PictureResource(QStringLiteral("urltest:picture"));

// Shows what it is given and loads nothing a page names (no local files, no further addresses).
class PageView final : public QTextBrowser {
public:
    explicit PageView(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    // An empty variant for every type and address, so pictures and style sheets named by a page
    // come out missing. The picture that showPage adds is found among the document's own resources
    // before this is asked.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

bool looksLikeHtml(const QString& text) {
    // Only the first 1024 characters count, and they must open with an angle bracket after any
    // blanks, so plain text that mentions an html tag further on stays plain.
    const QString head = text.left(1024).trimmed().toLower();
    return head.startsWith(QLatin1Char('<')) &&
           (head.contains(QStringLiteral("<html")) || head.contains(QStringLiteral("<!doctype")) ||
            head.contains(QStringLiteral("<body")) || head.contains(QStringLiteral("<head")));
}

} // namespace

TFrmUrlTest::TFrmUrlTest(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmUrlTest"));
    setWindowTitle(QStringLiteral("网页测试"));
    setFont(stationFont(18));
    resize(900, 640);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    WebBrowser1 = new PageView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    root->addWidget(WebBrowser1, 1);

    RzPanel_Bottom = new QLabel(QStringLiteral("点击关闭"), this);
    RzPanel_Bottom->setObjectName(QStringLiteral("RzPanel_Bottom"));
    RzPanel_Bottom->setAlignment(Qt::AlignCenter);
    RzPanel_Bottom->setFont(stationFont(24, true));
    RzPanel_Bottom->setFixedHeight(56);
    RzPanel_Bottom->setFrameShape(QFrame::StyledPanel);
    RzPanel_Bottom->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal, so its mouse events go through eventFilter.
    RzPanel_Bottom->installEventFilter(this);
    root->addWidget(RzPanel_Bottom);
}

TFrmUrlTest::~TFrmUrlTest() = default;

void TFrmUrlTest::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance after minimising, and starts
    // nothing.
    if (!event->spontaneous()) {
        FormShow();
    }
}

bool TFrmUrlTest::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RzPanel_Bottom && event->type() == QEvent::MouseButtonRelease) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmUrlTest::FormShow() {
    if (!formCaption.isEmpty()) {
        setWindowTitle(formCaption);
    }
    const QString address = url.trimmed();
    // m_started is never reset, so one window object fetches at most once: shown again, it keeps
    // the page it has.
    if (address.isEmpty() || m_started) {
        return;
    }
    m_started = true;
    WebBrowser1->setPlainText(QStringLiteral("正在打开 ") + address);
    HttpRequest request;
    request.url = address;
    request.connectTimeoutMs = ConnectTimeoutMs;
    request.readTimeoutMs = ReadTimeoutMs;
    request.maxAnswerBytes = MaxPageBytes;
    // The fetch runs on a thread of its own and never waits for the window, nor the window for it:
    // closing the window while an address is slow must not hold the screen (and the lanes) for
    // the fetch's time-outs. The answer reaches the window only if it is still open; the
    // station's end cancels the fetch.
    QPointer<TFrmUrlTest> window(this);
    BackgroundTasks::run([window, request](const std::atomic<bool>& stop) mutable {
        // Writes to the lambda's own copy of the request, hence mutable. The flag is held by
        // address and must stay alive until get returns.
        request.cancel = &stop;
        HttpResult result = HttpClient::get(request);
        // The window lives and dies on the GUI thread, so only there can the check and showPage
        // run without it vanishing in between. The call is addressed to qApp because the window
        // may already be gone.
        QMetaObject::invokeMethod(
            qApp,
            [window, result] {
                if (window) {
                    window->showPage(result);
                }
            },
            Qt::QueuedConnection);
    });
}

void TFrmUrlTest::showPage(const HttpResult& result) {
    m_shown = true;
    QTextDocument* doc = WebBrowser1->document();
    if (!result.ok()) {
        m_kind = QStringLiteral("error");
        velkLogUnit::WriteErrorLog(QStringLiteral("网页测试 打开失败: ") + url.trimmed() + QLatin1Char(' ') +
                                   result.errorText);
        QString text = QStringLiteral("打开失败: ") + url.trimmed() + QLatin1Char('\n') + result.errorText;
        // A failed request can still carry a body, such as a server's error page. The cut counts
        // bytes before decoding, so it can split the last character.
        if (!result.body.isEmpty()) {
            text += QLatin1Char('\n') + QString::fromUtf8(result.body.left(64 * 1024));
        }
        WebBrowser1->setPlainText(text);
    } else if (QImage picture; picture.loadFromData(result.body)) {
        // Decoding the bytes decides, not a content type; what Qt cannot read as a picture falls
        // through to the text branch.
        m_kind = QStringLiteral("picture");
        // Has to come before addResource, since clear also drops the document's resources.
        doc->clear();
        doc->addResource(QTextDocument::ImageResource, PictureResource, picture);
        // A large picture is shown at the window's width, its proportions kept.
        const int room = std::max(WebBrowser1->viewport()->width() - 24, 64);
        QTextImageFormat image;
        image.setName(PictureResource.toString());
        // With a room of 876, a picture of 3000 by 2000 becomes 876 by 584. A narrower one gets no
        // size and is drawn at its own.
        if (picture.width() > room) {
            image.setWidth(room);
            image.setHeight(static_cast<double>(picture.height()) * room / picture.width());
        }
        QTextCursor cursor(doc);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(centred);
        cursor.insertImage(image);
        cursor.insertBlock(centred);
        cursor.insertText(QStringLiteral("%1 × %2").arg(picture.width()).arg(picture.height()));
    } else {
        m_kind = QStringLiteral("text");
        const QString text = QString::fromUtf8(result.body);
        if (looksLikeHtml(text)) {
            WebBrowser1->setHtml(text);
        } else {
            WebBrowser1->setPlainText(text);
        }
    }
    // Sent for all three outcomes, errors included, once the kind and the document are set, so a
    // listener can read shownKind() at once.
    Q_EMIT pageShown();
}
