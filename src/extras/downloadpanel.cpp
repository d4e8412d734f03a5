#include "extras/downloadpanel.h"

#include "platform/platform.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(opengl)
#include <QOpenGLContext>
// Exported by Qt GUI without a public declaration; Qt's web engine sets the
// shared context through it too.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);
#endif

namespace extras {

namespace {

#if QT_CONFIG(opengl)
QOpenGLContext* g_shareContext = nullptr;

void deleteShareContext()
{
    if (qt_gl_global_share_context() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}
#endif

// Qt's web engine draws with OpenGL into textures that the window shows,
// through one context they share. Qt would make that context when the
// application starts (Qt::AA_ShareOpenGLContexts), loading the OpenGL driver
// into every run, which costs more start-up time and memory than the whole
// rest of the program; so it is made here, when the panel first opens, the
// way the web engine makes it itself when it starts before the application.
bool shareGlContexts()
{
#if QT_CONFIG(opengl)
    if (qt_gl_global_share_context())
        return true;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return false;
    }
    g_shareContext = context;
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(deleteShareContext);
    return true;
#else
    return false;
#endif
}

} // namespace

QUrl defaultDownloadUrl()
{
    return QUrl(QStringLiteral(VORLIN_DOWNLOAD_URL));
}

QString downloadSiteName()
{
    return QStringLiteral(VORLIN_DOWNLOAD_SITE_NAME);
}

QString downloadCompleteText(const QString& path)
{
    return QStringLiteral("Download complete. The file is saved as:") + platform::kLineBreak +
           QDir::toNativeSeparators(path);
}

QString webModulePath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("vorlin_webview"));
}

std::unique_ptr<WebView> openWebView(const QString& modulePath, const WebViewPlace& place)
{
    // The module's description is read without loading it: only our own
    // module, with a web engine that can draw, is loaded. It stays loaded
    // for the rest of the run: a web engine cannot be unloaded once started.
    // Before the engine adds its own variables, which an emulator started
    // later is not to inherit.
    platform::keepChildEnvironment();
    // The page's Save As is Qt's own file dialog, which would keep its
    // history in the user's settings.
    platform::storeNoSettings();
    QPluginLoader loader(modulePath);
    const bool ours = loader.metaData().value(QLatin1String("IID")).toString() ==
                      QLatin1String(VORLIN_WEB_MODULE_IID);
    if (ours && shareGlContexts()) {
        if (auto* module = qobject_cast<WebModule*>(loader.instance())) {
            return module->createWebView(place);
        }
    }
    return nullptr;
}

} // namespace extras
