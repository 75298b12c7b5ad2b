#pragma once
// A picture control that records what it was asked to show.

#include "foundation/velkToolUnit_image.h"

#include <QImage>

class FakePictureView final : public velkToolUnit_image::PictureView {
public:
    void clearPicture() override {
        ++clears;
        picture = QImage();
    }
    void showPicture(const QImage& shown) override {
        ++shows;
        picture = shown;
    }

    int clears = 0;
    int shows = 0;
    QImage picture;
};
