#pragma once
// The picture viewer of the weight list: the two pictures of a truck's first
// weighing ("  进场图片") above the two of its second weighing ("  出场图片"),
// each stretched to its panel. The opener sets the five texts before showing;
// the pictures come through the picture cache once the window is up, each
// fetched beside the event loop (a slow picture host holds neither the window
// nor the lanes) and shown as it arrives. An address that gives no picture
// leaves its panel empty; closing the window gives up what is still coming.

#include "foundation/velkToolUnit_image.h"
#include "platform/app/BackgroundTasks.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

class QFrame;
class QLabel;

// A panel's picture, stretched to the panel.
class StretchedPicture final : public QWidget, public velkToolUnit_image::PictureView {
    Q_OBJECT
public:
    explicit StretchedPicture(QWidget* parent = nullptr);
    void clearPicture() override;
    void showPicture(const QImage& picture) override;
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

class TFrmShowImageUrl final : public QDialog {
    Q_OBJECT
public:
    explicit TFrmShowImageUrl(QWidget* parent = nullptr);
    ~TFrmShowImageUrl() override;

    QString urlPrefix; // stripped from the addresses to name their cache files
    QString arriveImageUrl1;
    QString arriveImageUrl2;
    QString leaveImageUrl1;
    QString leaveImageUrl2;

    QFrame* arrivePanel = nullptr;
    QFrame* leavePanel = nullptr;
    QLabel* arriveTitle = nullptr;
    QLabel* leaveTitle = nullptr;
    std::array<QFrame*, 4> imagePanels{};      // the panels of Image1 … Image4
    std::array<StretchedPicture*, 4> images{}; // Image1 … Image4

    // Every picture has arrived or failed (after showing).
    bool picturesLoaded() const { return m_loaded; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void loadPictures();
    void pictureArrived(int index, const QString& url, const QImage& picture);
    void leavePanelResize();

    bool m_started = false;
    bool m_loaded = false;
    int m_pending = 0;
    std::vector<BackgroundTasks::StopFlag> m_fetches;
};
