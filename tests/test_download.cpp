// The download panel on a real display: opening and closing it, the page
// inside it served from 127.0.0.1, downloads, the link shown when the web
// view's module cannot be loaded; and the About message.

#include "commands/about.h"
#include "support/fixtures.h"
#include "support/httpserver.h"
#include "support/packs.h"
#include "support/standin.h"
#include "support/testprompt.h"
#include "support/window.h"
#include "ui/downloadpanel.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

const QString kClosed = QStringLiteral("Download Save States!");
const QString kOpen = QStringLiteral("Return to application");
// Page loads go through a separate engine process; the first one starts it.
constexpr int kLoadTimeout = 20000;
// The panel sweeps the folder of a download given up once the engine has
// settled, 2 s after the end: what is there after this long stays.
constexpr int kSweptMs = 2500;
// A request the panel should not have made would have reached the server by
// then: none does.
constexpr int kNoRequestMs = 200;

// Where a test finds the module built beside the program; empty when the
// build has none.
QString builtModule()
{
#ifdef VORLIN_WEBVIEW_MODULE
    return QStringLiteral(VORLIN_WEBVIEW_MODULE);
#else
    return {};
#endif
}

// A program directory with the web view's module beside the program, as
// the program is installed.
struct ProgramWithModule : fixture::ProgramDir {
    bool linkModule()
    {
        const QFileInfo module(builtModule());
        return module.isFile() &&
               QFile::link(module.absoluteFilePath(), QDir(path()).filePath(module.fileName()));
    }
};

// Receives what would go to the system's web browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
  public:
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// The test's environment before any download panel opened.
QStringList g_startEnvironment;

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

  private:
    template <typename W = QWidget> static W* child(const QWidget& form, const char* name)
    {
        return form.findChild<W*>(QString::fromLatin1(name));
    }

    static QWidget* webView(const QWidget& form) { return child(form, "webView"); }
    static QString title(const QWidget& form)
    {
        QWidget* view = webView(form);
        return view ? view->property("title").toString() : QString();
    }

    // The page takes input once its first frame is on screen, and the save
    // dialog typing once it has settled; neither says when.
    static constexpr int kPageTakesInputMs = 300;
    static constexpr int kDialogTakesTypingMs = 500;

    // Clicks the page, which is one link from edge to edge.
    static void clickPage(const QWidget& form)
    {
        QTest::qWait(kPageTakesInputMs);
        QWidget* surface = webView(form)->focusProxy();
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    }

    static void open(ui::Form1& form) { child<QPushButton>(form, "cmdDownload")->click(); }

    // Typed as a user would: a full path in the name field, then Return.
    static void saveAs(QFileDialog* dialog, const QString& target)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->clear();
        QTest::keyClicks(edit, target);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    static void whenDialog(std::function<void(QFileDialog*)> answer)
    {
        window::whenModal<QFileDialog>(std::move(answer));
    }

    // Clicks the page's link and saves what it brings as target, typed into
    // the dialog that asks where.
    static void downloadAs(const QWidget& form, const QString& target)
    {
        whenDialog([target](QFileDialog* dialog) {
            QTest::qWait(kDialogTakesTypingMs);
            saveAs(dialog, target);
        });
        clickPage(form);
    }

    // A page at <path>/page linking a zip named fileName, of 4 MB, whose
    // transfer stalls after its first bytes: a download that goes on until
    // it is cancelled.
    void serveStalledDownload(const QString& path, const QByteArray& fileName, char fill)
    {
        HttpServer::Response file;
        file.contentType = "application/zip";
        file.extraHeaders = "Content-Disposition: attachment; filename=\"" + fileName + "\"\r\n";
        file.body = QByteArray(4 * 1024 * 1024, fill);
        file.ending = HttpServer::Ending::Stall;
        m_server.route(path, file);
        m_server.page(path + QStringLiteral("/page"), QStringLiteral("Files"), path);
    }

    HttpServer m_server;
    QString m_downloads;

  private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("needs a real display (run under Xvfb)");
        g_startEnvironment = QProcessEnvironment::systemEnvironment().toStringList();
        QVERIFY(m_server.listen());
        m_server.page(QStringLiteral("/"), QStringLiteral("Start"), QStringLiteral("/next"));
        m_server.page(QStringLiteral("/next"), QStringLiteral("Next"), QStringLiteral("/"));
        m_downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(QDir().mkpath(m_downloads));
    }

    void cleanup()
    {
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_COMPARE(QApplication::topLevelWidgets().count(), 0);
    }

    // Two clicks give back the window as it started; while the panel is open
    // it hides everything but the button above it.
    void twoClicksReturnToStart()
    {
        ProgramWithModule dir;
        const bool engine = dir.linkModule();
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/")));
        QVERIFY(form.start());
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int before = m_server.requests(QStringLiteral("/"));
        auto* frame2 = child(form, "Frame2");
        auto* button = child<QPushButton>(form, "cmdDownload");

        open(form);
        QVERIFY(frame2->isVisible());
        QCOMPARE(button->text(), kOpen);
        const char* covered[] = {"List2", "slot1", "Slot5", "txtStatus", "cmdRunePSXe", "cmdAbout"};
        for (const char* name : covered) {
            QWidget* w = child(form, name);
            QWidget* top = form.childAt(w->mapTo(&form, w->rect().center()));
            QVERIFY2(top && (top == frame2 || frame2->isAncestorOf(top)), name);
            // Nor can the keyboard reach it.
            QVERIFY2(!w->isEnabled(), name);
        }
        QCOMPARE(form.childAt(button->geometry().center()), button);
        // Nothing of what lies beneath shows through the panel: above its web
        // view it looks the same with the frames beneath it gone.
        const QRect top(frame2->pos(), QSize(frame2->width(), child(form, "WebBrowser1")->y()));
        const QImage panel = form.grab(top).toImage();
        const char* beneath[] = {"Frame1", "txtStatus", "Frame3"};
        for (const char* name : beneath)
            child(form, name)->hide();
        QCOMPARE(form.grab(top).toImage(), panel);
        for (const char* name : beneath)
            child(form, name)->show();
        if (engine) {
            QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
            QCOMPARE(m_server.requests(QStringLiteral("/")), before + 1);
        }

        open(form);
        QVERIFY(frame2->isHidden());
        QCOMPARE(button->text(), kClosed);
        QCOMPARE(
            form.childAt(child(form, "List2")->mapTo(&form, QPoint(5, 5))),
            child(form, "List2")->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")));
        for (const char* name : covered)
            QVERIFY2(child(form, name)->isEnabled(), name);
        QTest::qWait(kNoRequestMs);
        QCOMPARE(m_server.requests(QStringLiteral("/")), before + (engine ? 1 : 0));
        QVERIFY(platform.messages.isEmpty());
        form.close();
    }

    // Only the two captions move the panel; any other leaves all as it is.
    void otherCaptionsDoNothing_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("caption");
        QTest::newRow("closed, lower case") << false << "download save states!";
        QTest::newRow("closed, trailing blank") << false << "Download Save States! ";
        QTest::newRow("closed, empty") << false << "";
        QTest::newRow("open, other case") << true << "Return To Application";
        QTest::newRow("open, the closed caption's words") << true << "Download save states";
    }

    void otherCaptionsDoNothing()
    {
        QFETCH(bool, opened);
        QFETCH(QString, caption);
        ProgramWithModule dir;
        const bool engine = dir.linkModule();
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/")));
        QVERIFY(form.start());
        auto* button = child<QPushButton>(form, "cmdDownload");
        if (opened) {
            open(form);
            if (engine)
                QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
        }
        const int requests = m_server.totalRequests();

        button->setText(caption);
        open(form);
        QCOMPARE(button->text(), caption);
        QCOMPARE(child(form, "Frame2")->isVisible(), opened);
        QTest::qWait(kNoRequestMs);
        QCOMPARE(m_server.totalRequests(), requests);
        form.close();
    }

    // Each opening starts again from the start page, wherever the user went.
    void reopeningShowsTheStartPage()
    {
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        TestPrompt platform;
        const QUrl start = m_server.url(QStringLiteral("/"));
        ui::Form1 form(dir.path(), platform, start);
        QVERIFY(form.start());
        const int starts = m_server.requests(QStringLiteral("/"));
        const int nexts = m_server.requests(QStringLiteral("/next"));
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
        clickPage(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Next"), kLoadTimeout);
        QCOMPARE(m_server.requests(QStringLiteral("/next")), nexts + 1);

        open(form);
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
        QCOMPARE(webView(form)->property("url").toUrl(), start);
        QCOMPARE(m_server.requests(QStringLiteral("/")), starts + 2);
        form.close();
    }

    // Refresh loads again whatever page is shown, also one reached by a link.
    void refreshReloadsTheCurrentPage()
    {
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/")));
        QVERIFY(form.start());
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
        clickPage(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Next"), kLoadTimeout);
        const int starts = m_server.requests(QStringLiteral("/"));
        const int nexts = m_server.requests(QStringLiteral("/next"));

        child<QPushButton>(form, "Command1")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(QStringLiteral("/next")), nexts + 1,
                                  kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Next"), kLoadTimeout);
        QCOMPARE(webView(form)->property("url").toUrl(), m_server.url(QStringLiteral("/next")));
        QCOMPARE(m_server.requests(QStringLiteral("/")), starts);
        form.close();
    }

    // Once the web engine runs, the emulator still starts with the standard
    // three descriptors only, none of the engine's sockets or shared memory
    // that would keep its processes alive while the emulator runs, and with
    // none of the variables set for the engine or by it; the rest of the
    // environment is the program's.
    void emulatorStartsCleanAfterThePanel()
    {
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        StandIn standIn;
        QVERIFY(standIn.install(dir.path(), sstates::emulatorNames().first(), true));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/")));
        QVERIFY(form.start());
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
        open(form);
        // What the engine, or the program for it, has set by now.
        QStringList added = QProcessEnvironment::systemEnvironment().toStringList();
        for (const QString& var : std::as_const(g_startEnvironment))
            added.removeAll(var);
        QVERIFY(!added.isEmpty());

        form.LaunchAllSlots();
        QTRY_VERIFY(QFile::exists(standIn.log()));
        QStringList numbers;
        const QStringList fds = standIn.descriptors();
        for (const QString& fd : fds)
            numbers.append(fd.section(QLatin1Char(' '), 0, 0));
        QVERIFY2(numbers == (QStringList{"0", "1", "2"}),
                 qPrintable(fds.join(QStringLiteral(", "))));
        const QStringList env = standIn.environment();
        for (const QString& var : added)
            QVERIFY2(!env.contains(var), qPrintable(var));
        QVERIFY(env.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
        form.close();
    }

    // A link to a file asks where to save it; only a complete file stays.
    void downloads_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("then"); // "", "cancel" in the strip, "close" the window
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("targetName");
        // A file of the user's beside the target, named as the engine names
        // its partial file, which must stay as it is.
        QTest::addColumn<bool>("bystander");
        const int complete = int(HttpServer::Ending::Complete);
        const int stall = int(HttpServer::Ending::Stall);
        const int broken = int(HttpServer::Ending::Break);
        const QString zip = QStringLiteral("slot states.zip");
        const QString lost = QStringLiteral(
            "The download of slot states.zip failed (the transfer broke off). Nothing was saved.");
        // A pack is offered for unpacking; anything else is only told.
        QTest::newRow("saved, a pack") << complete << true << "" << true << "" << zip << false;
        QTest::newRow("saved, not a pack")
            << complete << true << "" << true << "" << QStringLiteral("slot states.bin") << false;
        QTest::newRow("declined at the dialog")
            << stall << false << "" << false << "" << zip << false;
        QTest::newRow("cancelled while loading")
            << stall << true << "cancel" << false << "" << zip << false;
        QTest::newRow("window closed while loading")
            << stall << true << "close" << false << "" << zip << false;
        QTest::newRow("connection lost") << broken << true << "" << false << lost << zip << false;
        QTest::newRow("saved beside the user's .download file")
            << complete << true << "" << true << "" << zip << true;
        QTest::newRow("cancelled beside the user's .download file")
            << stall << true << "cancel" << false << "" << zip << true;
        QTest::newRow("window closed beside the user's .download file")
            << stall << true << "close" << false << "" << zip << true;
        QTest::newRow("connection lost beside the user's .download file")
            << broken << true << "" << false << lost << zip << true;
    }

    void downloads()
    {
        QFETCH(int, ending);
        QFETCH(bool, confirm);
        QFETCH(QString, then);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        QFETCH(QString, targetName);
        QFETCH(bool, bystander);
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        const QString name = QStringLiteral("Crash Bandicoot (SCUS_944.26).zip");
        HttpServer::Response file;
        file.contentType = "application/zip";
        file.extraHeaders =
            "Content-Disposition: attachment; filename=\"" + name.toUtf8() + "\"\r\n";
        file.body.resize(4 * 1024 * 1024);
        for (int i = 0; i < file.body.size(); ++i)
            file.body[i] = char(i * 7 + i / 251);
        file.ending = HttpServer::Ending(ending);
        const QString path =
            QStringLiteral("/get/%1").arg(QTest::currentDataTag()).replace(' ', '-');
        m_server.route(path, file);
        m_server.page(path + QStringLiteral("/page"), QStringLiteral("Files"), path);

        QTemporaryDir chosenDir;
        const QString target = QDir(chosenDir.path()).filePath(targetName);
        const QString usersFile = targetName + QStringLiteral(".download");
        QStringList left;
        if (bystander) {
            QFile f(QDir(chosenDir.path()).filePath(usersFile));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("the user's own") == 14);
            left.append(usersFile);
        }
        TestPrompt platform;
        auto form = std::make_unique<ui::Form1>(dir.path(), platform,
                                                m_server.url(path + QStringLiteral("/page")));
        QVERIFY(form->start());
        open(*form);
        QTRY_COMPARE_WITH_TIMEOUT(title(*form), QStringLiteral("Files"), kLoadTimeout);

        bool asked = false;
        QString proposedDir, proposedName;
        QStringList writtenMeanwhile;
        whenDialog([&](QFileDialog* dialog) {
            asked = dialog->testOption(QFileDialog::DontUseNativeDialog);
            proposedDir = dialog->directory().absolutePath();
            proposedName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            // The transfer has begun by now; the user has not said where yet,
            // and nothing may be written meanwhile.
            QTest::qWait(kDialogTakesTypingMs);
            writtenMeanwhile = entries(m_downloads) + entries(chosenDir.path());
            writtenMeanwhile.removeAll(usersFile);
            if (confirm) {
                saveAs(dialog, target);
            } else {
                dialog->reject();
            }
        });
        clickPage(*form);
        QTRY_VERIFY_WITH_TIMEOUT(asked, kLoadTimeout);
        QCOMPARE(proposedDir, QDir(m_downloads).absolutePath());
        QCOMPARE(proposedName, name);
        QCOMPARE(writtenMeanwhile, QStringList());

        auto* strip = child(*form, "downloadStrip");
        if (!then.isEmpty()) {
            auto* bar = child<QProgressBar>(*form, "downloadProgress");
            QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->value() > 0, kLoadTimeout);
            QVERIFY(bar->text().startsWith(targetName));
            QVERIFY(entries(chosenDir.path()) != left);
            if (then == QLatin1String("cancel"))
                child<QToolButton>(*form, "downloadCancel")->click();
            else
                form.reset();
        }

        if (saved) {
            const QString complete =
                QStringLiteral("Download complete. The file is saved as:\r\n") +
                QDir::toNativeSeparators(target);
            const bool pack = target.endsWith(QStringLiteral(".zip"));
            QStringList& told = pack ? platform.questions : platform.messages;
            QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), kLoadTimeout);
            // Answered No: the file stays where it was saved, as ever.
            QCOMPARE(told, QStringList(pack ? complete +
                                                  QStringLiteral("\r\n\r\nUnpack it into the state "
                                                                 "directory?")
                                            : complete));
            QCOMPARE((pack ? platform.messages : platform.questions), QStringList());
            QCOMPARE(entries(sstates::stateDirectory(dir.path())), QStringList());
            QCOMPARE(entries(chosenDir.path()), QStringList(QFileInfo(target).fileName()) + left);
            QFile out(target);
            QVERIFY(out.open(QIODevice::ReadOnly));
            QVERIFY(out.readAll() == file.body);
        } else {
            // A failure is told once the engine has given up on the file.
            if (!message.isEmpty())
                QTRY_COMPARE_WITH_TIMEOUT(platform.messages.size(), 1, kLoadTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(entries(chosenDir.path()), left, kLoadTimeout);
            // And still so once the engine has settled: it may end its work
            // on the file after it has reported the end.
            QTest::qWait(kSweptMs);
            QCOMPARE(entries(chosenDir.path()), left);
            QCOMPARE(platform.messages, message.isEmpty() ? QStringList() : QStringList(message));
        }
        if (bystander) {
            QFile f(QDir(chosenDir.path()).filePath(usersFile));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("the user's own"));
        }
        QCOMPARE(entries(m_downloads), QStringList());
        QTRY_COMPARE(
            QDir::temp().entryList({QStringLiteral(".org.chromium.*")}, QDir::Files | QDir::Hidden),
            QStringList());
        if (form) {
            QTRY_VERIFY(strip->isHidden());
            form->close();
        }
    }

    // A second download onto the file a first one is still writing is
    // refused with a message, whatever name leads to it; the first goes on
    // undisturbed.
    void twoDownloadsOntoOneFile_data()
    {
        QTest::addColumn<QString>("second"); // the second's name, in the first's directory
        QTest::newRow("the same name") << "twice.zip";
        // One file where the file system ignores letter case.
        QTest::newRow("the name in capitals") << "TWICE.ZIP";
        QTest::newRow("through a link to the directory") << "link/twice.zip";
    }

    void twoDownloadsOntoOneFile()
    {
        QFETCH(QString, second);
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        serveStalledDownload(QStringLiteral("/get/twice"), "twice.zip", 'z');
        QTemporaryDir chosenDir;
        const QString target = QDir(chosenDir.path()).filePath(QStringLiteral("twice.zip"));
        QTemporaryDir linkDir;
        QVERIFY(QFile::link(chosenDir.path(), linkDir.filePath(QStringLiteral("link"))));
        const QString secondTarget = second.startsWith(QLatin1String("link/"))
                                         ? linkDir.filePath(second)
                                         : QDir(chosenDir.path()).filePath(second);
        QStringList targets = {target, secondTarget};
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/get/twice/page")));
        QVERIFY(form.start());
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Files"), kLoadTimeout);
        int asked = 0;
        const auto chooseTarget = [&](QFileDialog* dialog) {
            const QString chosen = targets.value(asked++);
            QTest::qWait(kDialogTakesTypingMs);
            saveAs(dialog, chosen);
        };

        whenDialog(chooseTarget);
        clickPage(form);
        auto* bar = child<QProgressBar>(form, "downloadProgress");
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->value() > 0, kLoadTimeout);
        whenDialog(chooseTarget);
        clickPage(form);
        QTRY_COMPARE_WITH_TIMEOUT(platform.messages.size(), 1, kLoadTimeout);
        QCOMPARE(asked, 2);
        QCOMPARE(platform.messages.first(),
                 QStringLiteral("Another download is already being saved as:\r\n") +
                     QDir::toNativeSeparators(secondTarget) +
                     QStringLiteral("\r\nThis one was not started."));
        QVERIFY(bar->isVisible());

        child<QToolButton>(form, "downloadCancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child(form, "downloadStrip")->isHidden(), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(entries(chosenDir.path()), QStringList(), kLoadTimeout);
        QCOMPARE(platform.messages.size(), 1);
        form.close();
    }

    // Closing the window while a download runs asks first: No keeps the
    // window open and the download going, Yes closes it and drops the
    // download with nothing of it left. Once no download runs, the window
    // closes without a word.
    void closingWhileADownloadRunsAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the window and the download") << false;
        QTest::newRow("Yes closes the window and drops the download") << true;
    }

    void closingWhileADownloadRunsAsksFirst()
    {
        QFETCH(bool, yes);
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        const QString path =
            yes ? QStringLiteral("/get/running-yes") : QStringLiteral("/get/running-no");
        serveStalledDownload(path, "running.zip", 'r');
        QTemporaryDir chosenDir;
        const QString target = QDir(chosenDir.path()).filePath(QStringLiteral("running.zip"));
        TestPrompt platform;
        auto form = std::make_unique<ui::Form1>(dir.path(), platform,
                                                m_server.url(path + QStringLiteral("/page")));
        QVERIFY(form->start());
        open(*form);
        QTRY_COMPARE_WITH_TIMEOUT(title(*form), QStringLiteral("Files"), kLoadTimeout);
        downloadAs(*form, target);
        auto* bar = child<QProgressBar>(*form, "downloadProgress");
        QTRY_VERIFY_WITH_TIMEOUT(bar && bar->isVisible() && bar->value() > 0, kLoadTimeout);

        platform.answers = {yes};
        QCOMPARE(form->close(), yes);
        QCOMPARE(
            platform.questions,
            QStringList{QStringLiteral("A download is still running. Close anyway and drop it?")});
        if (yes) {
            QVERIFY(!form->isVisible());
            form.reset();
            QTRY_COMPARE_WITH_TIMEOUT(entries(chosenDir.path()), QStringList(), kLoadTimeout);
            return;
        }
        QVERIFY(form->isVisible());
        QVERIFY(bar->isVisible());
        QVERIFY(!entries(chosenDir.path()).isEmpty());
        child<QToolButton>(*form, "downloadCancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child(*form, "downloadStrip")->isHidden(), kLoadTimeout);
        QVERIFY(form->close());
        QCOMPARE(platform.questions.size(), 1);
        QCOMPARE(platform.messages, QStringList());
    }

    // The page's Save As, accepted or declined, leaves no settings behind:
    // no history or last folder in Qt's settings file.
    void saveAsStoresNoSettings()
    {
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        // The home is the test's own, made afresh for each run (main below).
        const auto stored = [] {
            QStringList found;
            QDirIterator it(QDir::homePath(), {QStringLiteral("QtProject*")},
                            QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
            return found;
        };
        HttpServer::Response file;
        file.contentType = "application/zip";
        file.extraHeaders = "Content-Disposition: attachment; filename=\"kept.zip\"\r\n";
        file.body = QByteArray(1024, 'k');
        m_server.route(QStringLiteral("/get/kept"), file);
        m_server.page(QStringLiteral("/get/kept/page"), QStringLiteral("Files"),
                      QStringLiteral("/get/kept"));
        QTemporaryDir chosenDir;
        QVERIFY(QDir(chosenDir.path()).mkdir(QStringLiteral("inner")));
        const QString target = QDir(chosenDir.path()).filePath(QStringLiteral("inner/kept.zip"));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/get/kept/page")));
        QVERIFY(form.start());
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Files"), kLoadTimeout);
        for (const bool accept : {true, false}) {
            bool asked = false;
            whenDialog([&](QFileDialog* dialog) {
                asked = true;
                QTest::qWait(kDialogTakesTypingMs);
                if (!accept) {
                    dialog->reject();
                    return;
                }
                saveAs(dialog, target);
            });
            clickPage(form);
            QTRY_VERIFY_WITH_TIMEOUT(asked, kLoadTimeout);
            if (accept)
                QTRY_COMPARE_WITH_TIMEOUT(platform.questions.size(), 1, kLoadTimeout);
        }
        QTRY_VERIFY_WITH_TIMEOUT(child(form, "downloadStrip")->isHidden(), kLoadTimeout);
        QCOMPARE(stored(), QStringList());
        form.close();
    }

    // Without a loadable module the panel still opens and closes, offers the
    // site as a link to the system's browser, and the rest of the program
    // works on.
    void withoutTheModuleTheSiteIsALink_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a module") << QByteArray("\x7f"
                                                    "ELF but not really a library");
    }

    void withoutTheModuleTheSiteIsALink()
    {
        QFETCH(QByteArray, module);
        fixture::ProgramDir dir;
        if (!module.isEmpty()) {
#ifdef Q_OS_WIN
            QFile f(ui::webModulePath(dir.path()) + QStringLiteral(".dll"));
#else
            QFile f(ui::webModulePath(dir.path()) + QStringLiteral(".so"));
#endif
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(module) == module.size());
        }
        TestPrompt platform;
        const QUrl start = m_server.url(QStringLiteral("/"));
        ui::Form1 form(dir.path(), platform, start);
        QVERIFY(form.start());
        const int requests = m_server.totalRequests();
        BrowserStandIn browser;

        open(form);
        QCOMPARE(child<QPushButton>(form, "cmdDownload")->text(), kOpen);
        auto* link = child<QLabel>(form, "downloadLink");
        QVERIFY(link && link->isVisible());
        QVERIFY(!webView(form));
        QVERIFY(
            link->text().contains(QStringLiteral("<a href=\"%1\">%1</a>").arg(start.toString())));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The link taken by keyboard, as a user without a mouse would.
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Tab);
        QTest::keyClick(link, Qt::Key_Return);
        QTRY_COMPARE(browser.opened, QList<QUrl>{start});
        child<QPushButton>(form, "Command1")->click();

        open(form);
        QVERIFY(child(form, "Frame2")->isHidden());
        child<QPushButton>(form, "cmdAbout")->click();
        QCOMPARE(platform.messages, QStringList(commands::aboutText()));
        QCOMPARE(m_server.totalRequests(), requests);
        form.close();
    }

    // The module is taken from beside the program first, where the build and
    // the archives put it, then from lib/vorlin beside the program's bin, as
    // the Linux package installs it; where neither has it, the panel looks
    // beside the program and finds nothing to load.
    void moduleIsFoundBesideOrWhereThePackagePutsIt_data()
    {
#ifdef Q_OS_WIN
        const QString module = QStringLiteral("vorlin_webview.dll");
#else
        const QString module = QStringLiteral("vorlin_webview.so");
#endif
        QTest::addColumn<QString>("besideFile");
        QTest::addColumn<QString>("packagedFile");
        QTest::addColumn<QString>("found");
        QTest::newRow("beside only") << module << QString() << "bin";
        QTest::newRow("in the package's place only") << QString() << module << "lib/vorlin";
        QTest::newRow("in both, beside wins") << module << module << "bin";
        QTest::newRow("in neither") << QString() << QString() << "bin";
        QTest::newRow("beside, a file of that name but no library")
            << QStringLiteral("vorlin_webview.txt") << module << "lib/vorlin";
    }

    void moduleIsFoundBesideOrWhereThePackagePutsIt()
    {
        QFETCH(QString, besideFile);
        QFETCH(QString, packagedFile);
        QFETCH(QString, found);
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("bin")) && dir.mkpath(QStringLiteral("lib/vorlin")));
        const auto put = [&dir](const QString& place, const QString& name) {
            QFile f(dir.filePath(place + QLatin1Char('/') + name));
            return name.isEmpty() || f.open(QIODevice::WriteOnly);
        };
        QVERIFY(put(QStringLiteral("bin"), besideFile));
        QVERIFY(put(QStringLiteral("lib/vorlin"), packagedFile));
        QCOMPARE(ui::webModulePath(dir.filePath(QStringLiteral("bin"))),
                 dir.filePath(found + QStringLiteral("/vorlin_webview")));
    }

    // Yes to the completion message unpacks the pack into the state
    // directory; the list then shows its game, selected.
    void downloadedPackIsUnpackedOnYes()
    {
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        QTemporaryDir chosenDir;
        const QString target = QDir(chosenDir.path()).filePath(QStringLiteral("tekken.zip"));
        const QString made = QDir(chosenDir.path()).filePath(QStringLiteral("made.zip"));
        const QByteArray state(20000, 'T');
        QVERIFY(fixture::writePack(made, fixture::PackFormat::Zip,
                                   {fixture::file("Tekken 3/SLUS_004.02.002", state),
                                    fixture::file("Tekken 3/readme.txt", "Have fun")}));
        HttpServer::Response file;
        file.contentType = "application/zip";
        file.extraHeaders = "Content-Disposition: attachment; filename=\"tekken.zip\"\r\n";
        {
            QFile f(made);
            QVERIFY(f.open(QIODevice::ReadOnly));
            file.body = f.readAll();
        }
        QVERIFY(QFile::remove(made));
        m_server.route(QStringLiteral("/pack"), file);
        m_server.page(QStringLiteral("/pack/page"), QStringLiteral("Files"),
                      QStringLiteral("/pack"));

        TestPrompt platform;
        platform.answers.push_back(true);
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/pack/page")));
        QVERIFY(form.start());
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Files"), kLoadTimeout);
        downloadAs(form, target);
        QTRY_COMPARE_WITH_TIMEOUT(platform.messages.size(), 1, kLoadTimeout);
        QCOMPARE(platform.questions.size(), 1);
        QVERIFY(
            platform.questions[0].endsWith(QStringLiteral("Unpack it into the state directory?")));
        QCOMPARE(platform.messages[0],
                 QStringLiteral("Imported 1 file for 1 game: SLUS_004.02.\r\nSkipped 1 file:\r\n"
                                "    not states: 1"));
        QCOMPARE(dir.read(QStringLiteral("SLUS_004.02.002")), state);
        QVERIFY(QFileInfo(target).isFile());
        QCOMPARE(form.selectedGameId(), QStringLiteral("SLUS_004.02"));
        form.close();
    }

    // A pack dropped on the open page is imported as on the window.
    void packDroppedOnThePageIsImported()
    {
        ProgramWithModule dir;
        if (!dir.linkModule())
            QSKIP("built without the web view's module (no Qt WebEngine)");
        QTemporaryDir from;
        const QString pack = QDir(from.path()).filePath(QStringLiteral("states.zip"));
        const QByteArray state(20000, 'D');
        QVERIFY(fixture::writePack(pack, fixture::PackFormat::Zip,
                                   {fixture::file("SLUS_004.02.003", state)}));
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, m_server.url(QStringLiteral("/")));
        QVERIFY(form.start());
        open(form);
        QTRY_COMPARE_WITH_TIMEOUT(title(form), QStringLiteral("Start"), kLoadTimeout);
        QTest::qWait(kPageTakesInputMs);
        QWidget* page = webView(form);
        const QPoint middle = page->mapTo(&form, page->rect().center());
        QVERIFY(window::dropFiles(form, {pack}, middle));
        QTRY_COMPARE(platform.messages.size(), 1);
        QCOMPARE(platform.messages[0], QStringLiteral("Imported 1 file for 1 game: SLUS_004.02."));
        QCOMPARE(dir.read(QStringLiteral("SLUS_004.02.003")), state);
        QCOMPARE(title(form), QStringLiteral("Start"));
        form.close();
    }

    void aboutMessage()
    {
        const QString expected = QStringLiteral(
            "Vorlin version 1.5\r\n\r\n"
            "Big thanks to the Qt Project for all the info about DIB's!\r\n\r\n"
            "Thanks to:- the Chromium project, the Debian project, the CMake developers, the GCC "
            "developers, and everyone else that hangs out on IRC who's names I've either "
            "forgotten, or can't facking spell! :P");
        QCOMPARE(commands::aboutText(), expected);
        fixture::ProgramDir dir;
        TestPrompt platform;
        ui::Form1 form(dir.path(), platform, QUrl());
        QVERIFY(form.Load());
        child<QPushButton>(form, "cmdAbout")->click();
        QCOMPARE(platform.messages, QStringList(expected));
    }
};

int main(int argc, char* argv[])
{
    // Downloads go to a Downloads folder of a home of the test's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // The engine holds a download in the temporary folder until the user
    // has said where it goes; a folder of the test's own shows what stays.
    const QString tmp = QDir(home.path()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    qputenv("TMPDIR", tmp.toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    // The pages come from 127.0.0.1 only; the engine is to reach for nothing
    // else while the tests run (no background requests, no name lookups).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--disable-quic --no-first-run");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_download.moc"
