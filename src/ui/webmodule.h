#pragma once
// The interface between the program and the download panel's web view
// module: all the module shares with the program. The module links Qt
// WebEngine, the program does not.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace ui {

// The embedded page.
class WebView {
  public:
    virtual ~WebView() = default;
    virtual void navigate(const QUrl& url) = 0;
    virtual void reload() = 0;
    // A download is under way, which closing the window would drop.
    [[nodiscard]] virtual bool downloading() const { return false; }
};

// What the panel lends the web module: the place of the page, the strip below
// it where a download's progress shows, a way to tell the user something in
// a modal message, and what to do with a completed download's file.
struct WebViewPlace {
    QWidget* view = nullptr;
    QWidget* strip = nullptr;
    std::function<void(const QString&)> tell;
    std::function<void(const QString& path)> downloaded;
};

// The module's entry point.
class WebModule {
  public:
    virtual ~WebModule() = default;
    [[nodiscard]] virtual std::unique_ptr<WebView> createWebView(const WebViewPlace& place) = 0;
};

} // namespace ui

// Changed with the interface, so that a module of another version beside
// the program is never loaded.
#define VORLIN_WEB_MODULE_IID "org.vorlin.WebModule/1.1"
Q_DECLARE_INTERFACE(ui::WebModule, VORLIN_WEB_MODULE_IID)
