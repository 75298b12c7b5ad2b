#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("无人称重系统"));
    label.showMaximized();
    return app.exec();
}
