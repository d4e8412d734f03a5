#include "ui/downloadpanel.h"

#include "platform/process.h"
#include "platform/text.h"
#include "ui/filedrag.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLibrary>
#include <QMimeData>
#include <QPluginLoader>
#include <QWidget>
#include <QtGui/qtguiglobal.h>

#include <algorithm>
#include <utility>

#if QT_CONFIG(opengl)
#include <QOpenGLContext>
// Exported by Qt GUI without a public declaration; Qt's web engine sets the
// shared context through it too.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);
#endif

namespace ui {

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

// Watches place and every widget that comes within it, now or later (the
// page makes its own as it loads).
class FileDropRedirect : public QObject {
  public:
    FileDropRedirect(QWidget* place, FileDrops window)
        : QObject(place)
        , m_window(std::move(window))
    {
        watch(place);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!holdsFiles(drag->mimeData()))
                return false;
            // Decided at the enter, as for the window itself.
            if (event->type() == QEvent::DragEnter)
                m_taken = m_window.takes(drag->mimeData());
            if (!m_taken) {
                drag->ignore();
                return true;
            }
            if (!acceptAsCopy(*drag))
                return true;
            if (event->type() == QEvent::Drop) {
                m_taken = false;
                m_window.drop(drag->mimeData());
            }
            return true;
        }
        case QEvent::DragLeave:
            return std::exchange(m_taken, false);
        default:
            return false;
        }
    }

  private:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        const QList<QWidget*> inside = widget->findChildren<QWidget*>();
        for (QWidget* child : inside)
            child->installEventFilter(this);
    }

    static bool holdsFiles(const QMimeData* mime)
    {
        if (!mime || !mime->hasUrls())
            return false;
        const QList<QUrl> urls = mime->urls();
        return std::any_of(urls.cbegin(), urls.cend(),
                           [](const QUrl& url) { return url.isLocalFile(); });
    }

    FileDrops m_window;
    bool m_taken = false;
};

} // namespace

void sendFileDropsTo(QWidget* place, FileDrops window)
{
    new FileDropRedirect(place, std::move(window));
}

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
    return QCoreApplication::translate("Download", "Download complete. The file is saved as:") +
           platform::kLineBreak + QDir::toNativeSeparators(path);
}

QString webModulePath(const QString& programDir)
{
    // Beside the program, where the build, the archives and an install into
    // the emulator's directory put it; the Linux package keeps it in
    // lib/vorlin beside the program's bin. Where neither holds it, the place
    // beside the program, and the panel offers its link.
    const QString name = QStringLiteral("vorlin_webview");
    const QStringList places = {programDir,
                                QDir(programDir).filePath(QStringLiteral("../lib/vorlin"))};
    for (const QString& place : places) {
        const QDir dir(place);
        const QStringList files = dir.entryList({name + QStringLiteral(".*")}, QDir::Files);
        if (std::any_of(files.cbegin(), files.cend(),
                        [](const QString& file) { return QLibrary::isLibrary(file); }))
            return QDir::cleanPath(dir.filePath(name));
    }
    return QDir(programDir).filePath(name);
}

std::unique_ptr<WebView> openWebView(const QString& modulePath, const WebViewPlace& place)
{
    // The module's description is read without loading it: only our own
    // module, with a web engine that can draw, is loaded. It stays loaded
    // for the rest of the run: a web engine cannot be unloaded once started.
    // Before the engine adds its own variables, which an emulator started
    // later is not to inherit.
    platform::freezeChildEnvironment();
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

} // namespace ui
