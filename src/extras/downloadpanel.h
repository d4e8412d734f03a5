#pragma once
// The download panel: a web page inside the window from which states can be
// downloaded.

#include <QString>
#include <QUrl>

namespace extras {

// The panel's start page and the site's name, as the build sets them.
[[nodiscard]] QUrl defaultDownloadUrl();
[[nodiscard]] QString downloadSiteName();

// The embedded page. Its implementation lives in a module loaded the first
// time the panel opens, so that starting the program never pays for it.
class WebView {
public:
    virtual ~WebView() = default;
    virtual void navigate(const QUrl& url) = 0;
    virtual void reload() = 0;
};

} // namespace extras
