#pragma once
// The download panel: a web page inside the window from which states can be
// downloaded. The page itself is shown by a module loaded the first time the
// panel opens, so that starting the program never pays for a web engine;
// without the module the panel offers the site's address as a link instead.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace extras {

// The panel's start page and the site's name, as the build sets them.
[[nodiscard]] QUrl defaultDownloadUrl();
[[nodiscard]] QString downloadSiteName();

// The embedded page.
class WebView {
  public:
    virtual ~WebView() = default;
    virtual void navigate(const QUrl& url) = 0;
    virtual void reload() = 0;
};

// What the panel lends the web module: the place of the page, the strip below
// it where a download's progress shows, and a way to tell the user something
// in a modal message.
struct WebViewPlace {
    QWidget* view = nullptr;
    QWidget* strip = nullptr;
    std::function<void(const QString&)> tell;
};

// The module's entry point. The header is all the module shares with the
// program: it links Qt WebEngine, the program does not.
class WebModule {
  public:
    virtual ~WebModule() = default;
    [[nodiscard]] virtual std::unique_ptr<WebView> createWebView(const WebViewPlace& place) = 0;
};

// The module's file beside the program, without the platform's suffix.
[[nodiscard]] QString webModulePath(const QString& programDir);

// The page from the module at modulePath, or the link to the site when the
// module is missing or cannot be loaded.
[[nodiscard]] std::unique_ptr<WebView> openWebView(const QString& modulePath,
                                                   const WebViewPlace& place);

} // namespace extras

#define VORLIN_WEB_MODULE_IID "org.vorlin.WebModule/1.0"
Q_DECLARE_INTERFACE(extras::WebModule, VORLIN_WEB_MODULE_IID)
