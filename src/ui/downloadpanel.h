#pragma once
// The download panel: a web page inside the window from which states can be
// downloaded. The page itself is shown by a module loaded the first time the
// panel opens, so that starting the program never pays for a web engine;
// without the module the window offers the site's address as a link instead.

#include "ui/webmodule.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QMimeData;

namespace ui {

// The panel's start page and the site's name, as the build sets them.
[[nodiscard]] QUrl defaultDownloadUrl();
[[nodiscard]] QString downloadSiteName();

// The message for a completed download: where the file is saved.
[[nodiscard]] QString downloadCompleteText(const QString& path);

// The module's file, without the platform's suffix: beside the program, or
// where the Linux package installs it.
[[nodiscard]] QString webModulePath(const QString& programDir);

// The page from the module at modulePath; nothing when the module is missing
// or cannot be loaded, and the caller offers the site as a link instead.
[[nodiscard]] std::unique_ptr<WebView> openWebView(const QString& modulePath,
                                                   const WebViewPlace& place);

// How the window takes files dragged onto it.
struct FileDrops {
    std::function<bool(const QMimeData*)> takes;
    std::function<void(const QMimeData*)> drop;
};
// Files dragged onto the page, or anything within place, go to the window as
// if dragged onto it: the page would take them with a copy cursor and do
// nothing. Other drags (text, a link within the page) stay the page's.
void sendFileDropsTo(QWidget* place, FileDrops window);

} // namespace ui
