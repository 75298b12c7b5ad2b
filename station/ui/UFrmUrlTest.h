#pragma once
// The address test window ("网页测试"): fetches one address with the HTTP
// client and shows what came back, a picture or the page's text. Nothing the
// page names is loaded and nothing in it runs. The fetch runs beside the
// event loop, so the lanes keep running while a slow address answers; it is
// bounded by its time-outs, closing the window does not wait for it, and the
// station's end cancels it.

#include <QDialog>


class QLabel;
class QTextBrowser;
struct HttpResult;

class TFrmUrlTest final : public QDialog {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr qint64 MaxPageBytes = 16LL * 1024 * 1024;

    explicit TFrmUrlTest(QWidget* parent = nullptr);
    ~TFrmUrlTest() override;

    // Set by the opener before showing.
    QString formCaption; // replaces the caption when not empty
    QString url;         // fetched when not empty

    QTextBrowser* WebBrowser1 = nullptr;
    QLabel* RzPanel_Bottom = nullptr; // "点击关闭": a tap closes

    bool loading() const { return m_started && !m_shown; }
    // What the page came to: "picture", "text" or "error" once shown, empty before.
    const QString& shownKind() const { return m_kind; }

Q_SIGNALS:
    void pageShown();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void showPage(const HttpResult& result);

    bool m_started = false;
    bool m_shown = false;
    QString m_kind;
};
