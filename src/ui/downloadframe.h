#pragma once
// The download panel over the window's frames: its text, the Refresh button
// and the page, which is made when the panel first opens, so that nothing of
// the web view is loaded before a click needs it.

#include "ui/downloadpanel.h"

#include <QGroupBox>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QUrl;

namespace ui {
class WebView;
}

namespace ui {

class DownloadFrame : public QGroupBox {
    Q_OBJECT

  public:
    // What the page needs of the window.
    struct Window {
        QString programDir; // where the web view's module is looked for
        std::function<void(const QString& text)> tell;
        std::function<void(const QString& path)> downloaded;
        ui::FileDrops drops;
    };

    DownloadFrame(QWidget* parent, Window window);
    ~DownloadFrame() override;

    // Shows the page at url, made the first time.
    void navigate(const QUrl& url);
    // A download is under way, which closing the window would drop.
    [[nodiscard]] bool downloading() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void layOut();
    void reload();

    const Window m_window;
    QLabel* m_label8 = nullptr;
    QPushButton* m_command1 = nullptr;
    QWidget* m_webBrowser1 = nullptr;
    std::unique_ptr<ui::WebView> m_web;
};

} // namespace ui
