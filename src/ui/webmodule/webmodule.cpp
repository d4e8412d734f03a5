// The download panel's web view, built on Qt WebEngine. It lives in a module
// of its own so that the program links no web engine and starts as fast as
// without one; the panel loads it the first time it opens.

#include "ui/webmodule.h"
#include "platform/identity.h"
#include "platform/system.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMetaEnum>
#include <QPointer>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The same file: where both names lead to files, whether they are one file
// (a link, or another letter case where the file system ignores it); else,
// as far as a name not yet made can tell, one directory and one name in it.
// Names that differ only in letter case count as one there: on a file
// system that ignores case they are, and a download refused costs less than
// one replacing another.
bool sameTarget(const QString& a, const QString& b)
{
    const std::optional<platform::FileId> x = platform::fileIdOf(a);
    const std::optional<platform::FileId> y = platform::fileIdOf(b);
    if (x && y)
        return *x == *y;
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.fileName().compare(second.fileName(), Qt::CaseInsensitive) != 0)
        return false;
    const QString dirA = QDir::cleanPath(first.absolutePath());
    const QString dirB = QDir::cleanPath(second.absolutePath());
    return dirA == dirB || platform::sameFile(dirA, dirB);
}

// Why a download stopped, in the engine's words where it has words for it;
// some reasons it reports have none, and it calls them a user's cancel.
QString failureReason(const QWebEngineDownloadRequest& request)
{
    const auto reason = request.interruptReason();
    const bool named =
        QMetaEnum::fromType<QWebEngineDownloadRequest::DownloadInterruptReason>().valueToKey(
            int(reason)) != nullptr;
    if (named && reason != QWebEngineDownloadRequest::UserCanceled)
        return request.interruptReasonString();
    return QCoreApplication::translate("Download", "the transfer broke off");
}

// The folder a save dialog proposes first: the user's Downloads folder where
// there is one.
QString downloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

// Asks where to save each download, shows the progress of the latest in the
// strip, and hands a finished file to the program. The engine writes each
// download into a directory of its own that this makes beside the target,
// under whatever partial names it picks, and the complete file is renamed
// onto the target; a cancelled or failed download takes that directory with
// it, so nothing but what was made for it is ever removed.
class Downloads : public QObject {
  public:
    Downloads(QWidget* owner, QWidget* strip, std::function<void(const QString&)> tell,
              std::function<void(const QString&)> downloaded)
        : QObject(strip)
        , m_owner(owner)
        , m_strip(strip)
        , m_tell(std::move(tell))
        , m_downloaded(std::move(downloaded))
        , m_bar(new QProgressBar(strip))
        , m_cancel(new QToolButton(strip))
    {
        m_bar->setObjectName(QStringLiteral("downloadProgress"));
        m_bar->setTextVisible(true);
        m_cancel->setObjectName(QStringLiteral("downloadCancel"));
        m_cancel->setText(QStringLiteral("\u00d7"));
        m_cancel->setToolTip(QCoreApplication::translate("Download", "Cancel the download"));
        m_cancel->setAutoRaise(true);
        auto* layout = new QHBoxLayout(strip);
        layout->setContentsMargins(0, 1, 0, 1);
        layout->setSpacing(2);
        layout->addWidget(m_bar, 1);
        layout->addWidget(m_cancel);
        m_cancel->setFixedWidth(strip->height());
        connect(m_cancel, &QToolButton::clicked, this, [this] {
            if (!m_active.empty())
                m_active.back().request->cancel();
        });
    }

    ~Downloads() override
    {
        // The window is going away: what has not finished is abandoned, and
        // nothing half-written may stay behind.
        for (const Active& a : m_active) {
            disconnect(a.request, nullptr, this, nullptr);
            a.request->cancel();
            // Removed with the last copy of `a`, and again once the engine
            // has settled, which may be after the window has gone.
            sweepWhenSettled(a.place->path());
        }
    }

    void offer(QWebEngineDownloadRequest* request)
    {
        // After a broken connection the engine starts the download over and
        // asks for its place again: it keeps the one the user chose.
        const auto known =
            std::find_if(m_active.begin(), m_active.end(),
                         [request](const Active& a) { return a.request->id() == request->id(); });
        if (known != m_active.end()) {
            disconnect(known->request, nullptr, this, nullptr);
            known->request = request;
            follow(*known);
            return;
        }

        const QString name = QFileInfo(request->downloadFileName()).fileName();
        QFileDialog dialog(m_owner->window(), QCoreApplication::translate("Download", "Save As"));
        dialog.setObjectName(QStringLiteral("downloadDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(downloadFolder());
        dialog.selectFile(name);
        // The engine keeps the request waiting while the dialog runs; the
        // window may close meanwhile and take this object with it.
        QPointer<Downloads> self(this);
        QPointer<QWebEngineDownloadRequest> guard(request);
        const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (!self || !guard)
            return;
        if (!chosen) {
            request->cancel();
            return;
        }
        const QFileInfo target(dialog.selectedFiles().constFirst());
        // Two downloads onto one file would end with one replacing the other.
        const bool taken = std::any_of(m_active.begin(), m_active.end(), [&](const Active& a) {
            return sameTarget(a.target, target.absoluteFilePath());
        });
        if (taken) {
            request->cancel();
            m_tell(QCoreApplication::translate("Download",
                                               "Another download is already being saved as:") +
                   platform::kLineBreak + QDir::toNativeSeparators(target.absoluteFilePath()) +
                   platform::kLineBreak +
                   QCoreApplication::translate("Download", "This one was not started."));
            return;
        }
        // Hidden, and a directory, so the game list never shows it.
        auto place = std::make_shared<QTemporaryDir>(
            QDir(target.absolutePath()).filePath(QStringLiteral(".vorlin-download-XXXXXX")));
        if (!place->isValid()) {
            request->cancel();
            m_tell(QCoreApplication::translate("Download",
                                               "The download of %1 cannot be saved in %2: %3")
                       .arg(target.fileName(), QDir::toNativeSeparators(target.absolutePath()),
                            place->errorString()));
            return;
        }
        m_active.push_back({request, target.absoluteFilePath(), target.fileName(), place});
        follow(m_active.back());
    }

    [[nodiscard]] bool busy() const { return !m_active.empty(); }

  private:
    struct Active {
        QWebEngineDownloadRequest* request;
        QString target;
        QString name;
        // Where the engine writes it; removed with all in it when the last
        // copy of this goes.
        std::shared_ptr<QTemporaryDir> place;
    };

    // Saves the download where the user chose and shows how it goes.
    void follow(const Active& a)
    {
        QWebEngineDownloadRequest* request = a.request;
        request->setDownloadDirectory(a.place->path());
        request->setDownloadFileName(a.name);
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this,
                [this] { showLatest(); });
        connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this,
                [this] { showLatest(); });
        connect(request, &QWebEngineDownloadRequest::stateChanged, this,
                [this, request](QWebEngineDownloadRequest::DownloadState state) {
                    ended(request, state);
                });
        request->accept();
        showLatest();
    }

    void ended(QWebEngineDownloadRequest* request, QWebEngineDownloadRequest::DownloadState state)
    {
        if (state != QWebEngineDownloadRequest::DownloadCompleted &&
            state != QWebEngineDownloadRequest::DownloadCancelled &&
            state != QWebEngineDownloadRequest::DownloadInterrupted)
            return;
        auto it = std::find_if(m_active.begin(), m_active.end(),
                               [request](const Active& a) { return a.request == request; });
        if (it == m_active.end())
            return;
        Active done = *it;
        m_active.erase(it);
        disconnect(request, nullptr, this, nullptr);
        showLatest();
        if (state != QWebEngineDownloadRequest::DownloadCompleted)
            sweepWhenSettled(done.place->path());
        if (state == QWebEngineDownloadRequest::DownloadCompleted) {
            // The file the engine says it made, moved onto the target, which
            // the user has agreed to replace when there was one.
            const QString made =
                QDir(request->downloadDirectory()).filePath(request->downloadFileName());
            std::error_code error;
            std::filesystem::rename(QFileInfo(made).filesystemAbsoluteFilePath(),
                                    QFileInfo(done.target).filesystemAbsoluteFilePath(), error);
            done.place.reset();
            if (error) {
                m_tell(QCoreApplication::translate(
                           "Download", "The download of %1 could not be saved as %2: %3")
                           .arg(done.name, QDir::toNativeSeparators(done.target),
                                QString::fromStdString(error.message())));
                return;
            }
            m_downloaded(done.target);
            return;
        }
        if (state == QWebEngineDownloadRequest::DownloadInterrupted) {
            // The engine keeps an interrupted download for resuming; we
            // offer no resuming, so it is given up.
            const QString reason = failureReason(*request);
            request->cancel();
            done.place.reset();
            m_tell(QCoreApplication::translate("Download",
                                               "The download of %1 failed (%2). Nothing was saved.")
                       .arg(done.name, reason));
        }
    }

    // The engine may still be ending its work on a file it has reported
    // given up, and makes its directory again for that: the directory, ours
    // alone by its random name, is removed once more when the engine has
    // settled, and again while the engine keeps making it. The sweep belongs
    // to the application, not to the window, which may be gone by then; at
    // the program's end every sweep still waiting is done at once.
    static void sweepWhenSettled(const QString& place, int tries = 3)
    {
        constexpr int kSettleMs = 2000;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        auto* timer = new QTimer(app);
        timer->setSingleShot(true);
        const auto sweep = [timer, place, tries] {
            timer->deleteLater();
            const bool remade = QDir(place).exists();
            QDir(place).removeRecursively();
            if (remade && tries > 1 && !QCoreApplication::closingDown())
                sweepWhenSettled(place, tries - 1);
        };
        QObject::connect(timer, &QTimer::timeout, app, sweep);
        QObject::connect(app, &QCoreApplication::aboutToQuit, timer, sweep);
        timer->start(kSettleMs);
    }

    void showLatest()
    {
        if (m_active.empty()) {
            m_strip->hide();
            return;
        }
        const Active& a = m_active.back();
        const qint64 total = a.request->totalBytes();
        if (total > 0) {
            // In kilobytes, so that files beyond 2 GB fit the bar's int range.
            m_bar->setRange(0, int(total / 1024) + 1);
            m_bar->setValue(int(a.request->receivedBytes() / 1024));
            m_bar->setFormat(a.name + QStringLiteral("  %p%"));
        } else {
            m_bar->setRange(0, 0);
            m_bar->setFormat(a.name);
        }
        m_strip->show();
        m_strip->raise();
    }

    QWidget* m_owner;
    QWidget* m_strip;
    std::function<void(const QString&)> m_tell;
    std::function<void(const QString&)> m_downloaded;
    QProgressBar* m_bar;
    QToolButton* m_cancel;
    std::vector<Active> m_active;
};

class EngineView : public ui::WebView {
  public:
    explicit EngineView(const ui::WebViewPlace& place)
        // No storage name: an off-the-record profile, so nothing of the
        // browsing (cookies, cache, history) is written to disk.
        : m_profile(new QWebEngineProfile)
        , m_view(new QWebEngineView(place.view))
        , m_downloads(new Downloads(place.view, place.strip, place.tell, place.downloaded))
    {
        m_view->setObjectName(QStringLiteral("webView"));
        m_view->setPage(new QWebEnginePage(m_profile, m_view));
        auto* layout = new QVBoxLayout(place.view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_downloads,
                         [downloads = m_downloads](QWebEngineDownloadRequest* request) {
                             downloads->offer(request);
                         });
        m_view->show();
    }

    ~EngineView() override
    {
        // Downloads first, while their requests live; the page before the
        // profile it belongs to.
        delete m_downloads;
        delete m_view;
        delete m_profile;
    }

    void navigate(const QUrl& url) override { m_view->load(url); }
    void reload() override { m_view->reload(); }
    [[nodiscard]] bool downloading() const override { return m_downloads && m_downloads->busy(); }

  private:
    QPointer<QWebEngineProfile> m_profile;
    QPointer<QWebEngineView> m_view;
    QPointer<Downloads> m_downloads;
};

class WebModulePlugin : public QObject, public ui::WebModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VORLIN_WEB_MODULE_IID)
    Q_INTERFACES(ui::WebModule)

  public:
    std::unique_ptr<ui::WebView> createWebView(const ui::WebViewPlace& place) override
    {
        // Chromium refuses to start its sandbox as root; for everyone else
        // the sandbox stays on. Read when the first profile starts the engine.
        if (platform::runsAsRoot())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return std::make_unique<EngineView>(place);
    }
};

} // namespace

#include "webmodule.moc"
