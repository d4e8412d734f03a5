#include "extras/downloadpanel.h"

#include "platform/platform.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPluginLoader>
#include <QPointer>
#include <QWidget>
#include <QtGui/qtguiglobal.h>

#include <algorithm>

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

// Watches place and every widget that comes within it, now or later (the
// page makes its own as it loads).
class FileDropRedirect : public QObject {
  public:
    FileDropRedirect(QWidget* place, QWidget* window)
        : QObject(place)
        , m_window(window)
    {
        watch(place);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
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
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!m_window || !widget || !holdsFiles(drag->mimeData()))
                return false;
            forward(widget, drag);
            return true;
        }
        case QEvent::DragLeave:
            return m_taken;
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

    // The window's own handlers decide, as for a drop anywhere else on it.
    void forward(QWidget* from, QDropEvent* drag)
    {
        const QPointF at = from->mapTo(m_window, drag->position().toPoint());
        if (drag->type() == QEvent::DragMove) {
            // The window decided at the enter; it has no handler for moves.
            if (m_taken)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return;
        }
        if (drag->type() == QEvent::DragEnter) {
            QDragEnterEvent enter(at.toPoint(), drag->possibleActions(), drag->mimeData(),
                                  drag->buttons(), drag->modifiers());
            enter.ignore();
            QCoreApplication::sendEvent(m_window, &enter);
            m_taken = enter.isAccepted();
            take(drag, enter);
            return;
        }
        QDropEvent dropped(at, drag->possibleActions(), drag->mimeData(), drag->buttons(),
                           drag->modifiers());
        dropped.ignore();
        QCoreApplication::sendEvent(m_window, &dropped);
        m_taken = false;
        take(drag, dropped);
    }

    static void take(QDropEvent* drag, const QDropEvent& answer)
    {
        if (answer.isAccepted()) {
            drag->setDropAction(answer.dropAction());
            drag->accept();
        } else {
            drag->ignore();
        }
    }

    QPointer<QWidget> m_window;
    bool m_taken = false;
};

} // namespace

void sendFileDropsTo(QWidget* place, QWidget* window)
{
    new FileDropRedirect(place, window);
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
