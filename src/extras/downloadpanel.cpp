#include "extras/downloadpanel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPluginLoader>
#include <QVBoxLayout>

#if QT_CONFIG(opengl)
#include <QOpenGLContext>
// Exported by Qt GUI without a public declaration; Qt's web engine sets the
// shared context through it too.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);
#endif

namespace extras {

namespace {

// Without the module: the site's address as a link that opens in the
// system's web browser.
class LinkView : public WebView {
  public:
    LinkView(QWidget* container, std::function<void(const QString&)> tell)
        : m_label(new QLabel(container))
    {
        m_label->setObjectName(QStringLiteral("downloadLink"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_label->setTextFormat(Qt::RichText);
        m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_label);
        QObject::connect(m_label, &QLabel::linkActivated, m_label,
                         [tell = std::move(tell)](const QString& link) {
                             const QUrl url(link);
                             if (!QDesktopServices::openUrl(url)) {
                                 tell(QStringLiteral("No web browser could be started for ") +
                                      url.toString());
                             }
                         });
        m_label->show();
    }

    void navigate(const QUrl& url) override
    {
        const QString address = url.toString().toHtmlEscaped();
        m_label->setText(QStringLiteral("The page cannot be shown inside this window. Open it "
                                        "in your web browser:<br><br><a href=\"%1\">%1</a>")
                             .arg(address));
    }

    // There is no page to reload: the link always leads to the start page.
    void reload() override {}

  private:
    QLabel* m_label;
};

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
    return QStringLiteral("Download complete. The file is saved as:\r\n") +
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
    QPluginLoader loader(modulePath);
    const bool ours = loader.metaData().value(QLatin1String("IID")).toString() ==
                      QLatin1String(VORLIN_WEB_MODULE_IID);
    if (ours && shareGlContexts()) {
        if (auto* module = qobject_cast<WebModule*>(loader.instance())) {
            if (std::unique_ptr<WebView> view = module->createWebView(place))
                return view;
        }
    }
    return std::make_unique<LinkView>(place.view, place.tell);
}

} // namespace extras
