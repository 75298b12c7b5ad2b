/*
 * Shows up to four pictures, two above and two below, fetched by background tasks. The first show
 * starts one task for each URL that is not blank. A task downloads and decodes, then queues its
 * result to the main thread, where pictureArrived fills the matching widget and counts the answer.
 * Only the main thread touches the widgets and the counter, so no lock is needed. The URLs and the
 * prefix must be set before the first show.
 */
#include "station/ui/UFrmShowImageUrl.h"

#include "foundation/velkLogUnit.h"
#include "platform/image/ImageCodec.h"
#include "station/ui/StationFont.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>

#include <cmath>

namespace {

constexpr int TitleHeight = 30;

QFrame* panel(QWidget* parent, const QString& name) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::StyledPanel);
    return p;
}

// Rounds a half up for sizes: half(731) is 366, where integer division would give 365.
int half(int size) {
    return static_cast<int>(std::lround(size / 2.0));
}

} // namespace

StretchedPicture::StretchedPicture(QWidget* parent) : QWidget(parent) {}

// update only schedules a repaint; the null image then leaves the area without a picture.
void StretchedPicture::clearPicture() {
    m_picture = QImage();
    update();
}

void StretchedPicture::showPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void StretchedPicture::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched to the whole widget without keeping its proportions.
    p.drawImage(rect(), m_picture);
}

TFrmShowImageUrl::TFrmShowImageUrl(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmShowImageUrl"));
    setWindowTitle(QStringLiteral("显示图片Url"));
    setFont(stationFont(18));
    arrivePanel = panel(this, QStringLiteral("arrivePanel"));
    leavePanel = panel(this, QStringLiteral("leavePanel"));
    arriveTitle = new QLabel(QStringLiteral("  进场图片"), arrivePanel);
    leaveTitle = new QLabel(QStringLiteral("  出场图片"), leavePanel);
    for (QLabel* title : {arriveTitle, leaveTitle}) {
        title->setFont(stationFont(18, true));
    }
    for (int i = 0; i < 4; ++i) {
        // Indexes 0 and 1 go to the upper panel, 2 and 3 to the lower one. The object names count
        // from 1, so index 2 is imagePanel3 and Image3.
        imagePanels[i] = panel(i < 2 ? arrivePanel : leavePanel, QStringLiteral("imagePanel%1").arg(i + 1));
        images[i] = new StretchedPicture(imagePanels[i]);
        images[i]->setObjectName(QStringLiteral("Image%1").arg(i + 1));
    }
    // Creation empties the texts and the pictures.
    urlPrefix.clear();
    arriveImageUrl1.clear();
    arriveImageUrl2.clear();
    leaveImageUrl1.clear();
    leaveImageUrl2.clear();
    for (StretchedPicture* image : images) {
        image->clearPicture();
    }
    resize(1358, 731);
}

void TFrmShowImageUrl::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Asks the running downloads to stop but does not wait for them. A task that still finishes finds
// its QPointer null and its answer is dropped.
TFrmShowImageUrl::~TFrmShowImageUrl() {
    for (const BackgroundTasks::StopFlag& stop : m_fetches) {
        stop->store(true);
    }
}

// Loads once in the window's life: hiding and showing it again keeps the pictures, and URLs
// changed after the first show are not fetched.
void TFrmShowImageUrl::FormShow() {
    if (!m_started) {
        m_started = true;
        loadPictures();
    }
}

void TFrmShowImageUrl::loadPictures() {
    const std::array<QString, 4> urls{arriveImageUrl1, arriveImageUrl2, leaveImageUrl1, leaveImageUrl2};
    const QPointer<TFrmShowImageUrl> window(this);
    // The prefix is copied, as is each URL, because the tasks run on while the window may be
    // changed or destroyed.
    const QString prefix = urlPrefix;
    for (int i = 0; i < 4; ++i) {
        if (urls[i].trimmed().isEmpty()) {
            continue;
        }
        // Answers are queued to this same thread, so none can lower the count before the loop has
        // started every task.
        ++m_pending;
        const QString url = urls[i];
        m_fetches.push_back(BackgroundTasks::run([window, i, url, prefix](const std::atomic<bool>& stop) {
            QImage picture;
            QByteArray bytes;
            // On failure the picture stays null but is still sent, because each started task has
            // to be counted off.
            if (velkToolUnit_image::PictureFromUrl(url, prefix, bytes, &stop)) {
                picture = ImageCodec::decode(bytes).image;
            }
            // The answer reaches the window only while it is open.
            QMetaObject::invokeMethod(
                qApp,
                [window, i, url, picture] {
                    // Queued to qApp, so it runs on the main thread, where the window is destroyed
                    // too; it cannot vanish between this test and the call.
                    if (window) {
                        window->pictureArrived(i, url, picture);
                    }
                },
                Qt::QueuedConnection);
        }));
    }
    // Without any URL nothing is pending and the window counts as loaded at once.
    m_loaded = m_pending == 0;
}

void TFrmShowImageUrl::pictureArrived(int index, const QString& url, const QImage& picture) {
    if (picture.isNull()) {
        images[index]->clearPicture();
        velkLogUnit::WriteLogTo(QStringLiteral("图片未能显示: ") + url, QStringLiteral("ShowImageUrl"));
    } else {
        images[index]->showPicture(picture);
    }
    // A failed picture counts as an answer too. With three URLs the count goes 3, 2, 1, 0 and
    // m_loaded turns true at the third answer, in whatever order they come.
    m_loaded = --m_pending == 0;
}

void TFrmShowImageUrl::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The second weighing's half is half as high as the window.
    const int lower = half(height());
    // The upper panel gets what the rounded lower half leaves, so no row is lost: at height 731
    // the lower has 366 and the upper 365.
    arrivePanel->setGeometry(0, 0, width(), height() - lower);
    leavePanel->setGeometry(0, height() - lower, width(), lower);
    // Must follow the two calls above, since it reads the panels' new sizes.
    leavePanelResize();
}

void TFrmShowImageUrl::leavePanelResize() {
    // Both left-hand pictures are half as wide as the lower half.
    const int left = half(leavePanel->width());
    for (int i = 0; i < 4; ++i) {
        QFrame* owner = i < 2 ? arrivePanel : leavePanel;
        const int x = i % 2 == 0 ? 0 : left;
        // The right-hand picture takes the rest of the width: at 1359 the left has 680 and the
        // right 679.
        const int w = i % 2 == 0 ? left : owner->width() - left;
        // In a panel lower than the title the height is held at 0 instead of going negative.
        imagePanels[i]->setGeometry(x, TitleHeight, w, std::max(0, owner->height() - TitleHeight));
        // The picture stays inside the frame's border, in coordinates of its own panel.
        images[i]->setGeometry(imagePanels[i]->contentsRect());
    }
    arriveTitle->setGeometry(0, 0, arrivePanel->width(), TitleHeight);
    leaveTitle->setGeometry(0, 0, leavePanel->width(), TitleHeight);
}
