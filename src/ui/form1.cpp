#include "ui/form1.h"

#include "export/export.h"
#include "extras/about.h"
#include "extras/downloadpanel.h"
#include "import/import.h"
#include "launch/launch.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/titles.h"
#include "thumbnail/decoder.h"
#include "thumbnail/slotview.h"
#include "ui/filedrag.h"
#include "ui/gamelist.h"
#include "ui/gamelistmodel.h"
#include "ui/layout.h"
#include "ui/linkview.h"
#include "ui/packimport.h"
#include "ui/placement.h"
#include "ui/slotbox.h"
#include "ui/slottip.h"
#include "ui/versionkeeper.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <limits>

#include <algorithm>

namespace ui {

namespace {

// The download button's two captions: the panel closed, and open.
const QString kDownloadCaption = QStringLiteral("Download Save States!");
const QString kReturnCaption = QStringLiteral("Return to application");

// The designed face, with the system's sans-serif where it is absent.
QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QFont labelFont(bool underline)
{
    QFont font = windowFont();
    font.setBold(true);
    font.setUnderline(underline);
    return font;
}

QLabel* label(QWidget* parent, const Twips& at, const QString& text, bool underline = false)
{
    auto* l = place<QLabel>(parent, at);
    l->setText(text);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(labelFont(underline));
    return l;
}

QPushButton* button(QWidget* parent, const Twips& at, const QString& caption)
{
    auto* b = place<QPushButton>(parent, at);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}

} // namespace

Form1::Form1(const QString& programDir, platform::Platform& platform, const QUrl& downloadUrl,
             QWidget* parent)
    : Form1(store::beginListing(programDir, QDir::homePath()), platform, downloadUrl, parent)
{
}

Form1::Form1(store::StartupListing listing, platform::Platform& platform, const QUrl& downloadUrl,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , m_programDir(listing.programDir)
    , m_stateDir(listing.stateDir)
    , m_emulatorDirs(listing.emulatorDirs)
    , m_platform(platform)
    , m_downloadUrl(downloadUrl)
    , m_pendingCatalogue(std::move(listing.catalogue))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vorlin! v" VORLIN_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/vorlin/icon.png")));
    setFixedSize(twipsToPixels(places::kClientWidth), twipsToPixels(places::kClientHeight));
    setFont(windowFont());
    buildControls();
    buildMenus();
    connectEvents();
    setAcceptDrops(true);
}

Form1::~Form1()
{
    if (m_loadingTitles.valid())
        m_loadingTitles.wait();
}

void Form1::buildControls()
{
    m_cmdDownload = button(this, places::cmdDownload, kDownloadCaption);

    m_frame1 = place<QGroupBox>(this, places::Frame1);
    m_frame1->setTitle(QStringLiteral("Save States"));
    label(m_frame1, places::Label7, QStringLiteral("Select Game"), true);
    m_games = new GameListModel(this);
    m_list2 = place<GameList>(m_frame1, places::List2);
    m_list2->setModel(m_games);
    m_list2->viewport()->installEventFilter(this);

    for (int i = 0; i < 5; ++i) {
        label(m_frame1, places::slotLabels[i], QStringLiteral("Slot %1").arg(i + 1));
        m_slotBoxes[i] = place<SlotBox>(m_frame1, places::slotBoxes[i]);
        // Until the first refresh a box shows its plain background colour.
        QImage blank(thumbnail::kWidth, thumbnail::kHeight, QImage::Format_RGB32);
        blank.fill(palette().color(QPalette::Base));
        m_slotBoxes[i]->setImage(blank);
    }

    m_txtStatus = place<QLineEdit>(this, places::txtStatus);
    m_txtStatus->setText(QStringLiteral("Ready"));
    m_txtStatus->setAlignment(Qt::AlignCenter);
    // Only the program writes here.
    m_txtStatus->setReadOnly(true);
    QPalette statusPalette = m_txtStatus->palette();
    statusPalette.setColor(QPalette::Base, statusPalette.color(QPalette::Button));
    m_txtStatus->setPalette(statusPalette);

    m_frame3 = place<QGroupBox>(this, places::Frame3);
    m_frame3->setTitle(QStringLiteral("Options"));
    m_cmdRunePSXe = button(m_frame3, places::cmdRunePSXe, QStringLiteral("Run state in ePSXe"));
    m_cmdExport =
        button(m_frame3, places::cmdExport, QStringLiteral("Export all available slots to BMP's"));
    m_cmdrunepsxe2 =
        button(m_frame3, places::cmdrunepsxe2, QStringLiteral("Run ALL available states in ePSXe"));
    m_cmdAbout = button(m_frame3, places::cmdAbout, QStringLiteral("About..."));

    // The placeholder boxes are never shown; the pictures they stand for
    // come from the slot view.
    for (const Twips& at : places::freeslots)
        place<QWidget>(this, at)->hide();

    // Created last so that it lies above the frames it covers.
    m_frame2 = place<QGroupBox>(this, places::Frame2);
    m_frame2->setTitle(extras::downloadSiteName());
    m_label8 = place<QLabel>(m_frame2, places::Label8);
    QLabel* label8 = m_label8;
    label8->setText(QStringLiteral(
        "To download a save state, simply click on it from the below list. Please note that you "
        "must be connected to the internet for this feature to work! Once downloaded, unzip to "
        "your sstates directory."));
    label8->setAlignment(Qt::AlignCenter);
    label8->setWordWrap(true);
    m_command1 = button(m_frame2, places::Command1, QStringLiteral("Refresh"));
    m_webBrowser1 = place<QWidget>(m_frame2, places::WebBrowser1);
    layOutDownloadPanel();
    m_frame2->hide();
}

void Form1::layOutDownloadPanel()
{
    // The text takes as many lines as its font needs and the button at least
    // a line of its caption; both push what lies below them down, and the
    // page starts below the button (the designed places overlap by a pixel)
    // and ends where it was designed to.
    const auto rect = [](const Twips& at) {
        return QRect(twipsToPixels(at.left), twipsToPixels(at.top), twipsToPixels(at.width),
                     twipsToPixels(at.height));
    };
    const QRect designedText = rect(places::Label8);
    QRect text = designedText;
    text.setHeight(std::max(text.height(), m_label8->heightForWidth(text.width())));
    m_label8->setGeometry(text);

    QRect refresh = rect(places::Command1);
    refresh.translate(0, text.height() - designedText.height());
    refresh.setHeight(std::max(refresh.height(), m_command1->fontMetrics().height() + 2));
    m_command1->setGeometry(refresh);

    QRect page = rect(places::WebBrowser1);
    page.setTop(std::max(page.top(), refresh.bottom() + 1));
    m_webBrowser1->setGeometry(page);
}

void Form1::changeEvent(QEvent* event)
{
    // The window's font is set before its controls exist.
    if (event->type() == QEvent::FontChange && m_label8)
        layOutDownloadPanel();
    QWidget::changeEvent(event);
}

void Form1::buildMenus()
{
    auto menu = [this](const char* name, const QString& title) {
        auto* m = new QMenu(title, this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [this](QMenu* m, const QString& name, const QString& caption, auto handler) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
    };

    m_slotno = menu("slotno", QStringLiteral("Slot Number"));
    const QString launchCaptions[5] = {QStringLiteral("Slot 1"), QStringLiteral("Slot 2"),
                                       QStringLiteral("Slot 3 "), QStringLiteral("Slot 4"),
                                       QStringLiteral("Slot 5")};
    for (int k = 1; k <= 5; ++k) {
        item(m_slotno, QStringLiteral("optslot%1").arg(k), launchCaptions[k - 1],
             [this, k] { LaunchSlot(k); });
    }
    // A slot without a state is offered disabled, so that the launch's "Do
    // the files exist still?" is met only when a file goes after the popup
    // opened. Decided as it opens: the emulator may have saved meanwhile.
    connect(m_slotno, &QMenu::aboutToShow, this, [this] {
        const QList<QAction*> items = m_slotno->actions();
        for (int k = 1; k <= 5; ++k)
            items.at(k - 1)->setEnabled(platform::fileExists(
                store::statePath(m_stateDir, store::stateFileName(selectedGameId(), k))));
    });

    for (int k = 1; k <= 5; ++k) {
        const QByteArray name = "Slot" + QByteArray::number(k * 11);
        QMenu* m = menu(name.constData(), QStringLiteral("Slot%1").arg(k));
        item(m, QStringLiteral("ss%1").arg(k), QStringLiteral("Save Image As..."),
             [this, k] { SaveSlotImage(k); });
        item(m, QStringLiteral("ds%1").arg(k), QStringLiteral("Delete State"),
             [this, k] { DeleteSlotState(k); });
        // Filled as it opens: what the slot held may have changed since.
        QMenu* versions = m->addMenu(tr("Earlier versions"));
        versions->setObjectName(QStringLiteral("ev%1").arg(k));
        versions->menuAction()->setObjectName(versions->objectName());
        connect(versions, &QMenu::aboutToShow, this, [this, k, versions] {
            keeper().fillMenu(versions, store::stateFileName(selectedGameId(), k),
                              [this, k](const history::Version& v) { RestoreVersion(k, v); });
        });
        m_slotMenus[k - 1] = m;
        m_versionMenus[k - 1] = versions;
    }
}

void Form1::connectEvents()
{
    connect(m_list2->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_applyingSteps)
            RefreshSlotView();
        else if (!m_games->removingRows())
            m_choseDuringSteps = true;
    });
    // Clicking the game already selected draws its slots again, so states the
    // emulator saved in the meantime show up.
    connect(m_list2, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        if (m_pressOnCurrent)
            RefreshSlotView();
        m_pressOnCurrent = false;
    });
    // Either button opens the slot's menu at the pointer; the keyboard opens
    // it just below the box, leaving the picture in view.
    for (int i = 0; i < 5; ++i) {
        SlotBox* box = m_slotBoxes[i];
        connect(box, &SlotBox::clicked, this,
                [this, i](Qt::MouseButton) { m_slotMenus[i]->popup(QCursor::pos()); });
        connect(box, &SlotBox::menuRequested, this, [this, i, box] {
            m_slotMenus[i]->popup(box->mapToGlobal(QPoint(0, box->height())));
        });
        connect(box, &SlotBox::dragStarted, this, [this, i] { DragSlotOut(i + 1); });
    }
    connect(static_cast<GameList*>(m_list2), &GameList::dragStarted, this,
            [this](const QString& id) { DragGameOut(id); });
    // A click with the mouse opens the slot numbers at the pointer; one from
    // the keyboard under the button, where the user is looking.
    m_cmdRunePSXe->installEventFilter(this);
    connect(m_cmdRunePSXe, &QPushButton::clicked, this, [this] {
        m_slotno->popup(m_runClickedByMouse
                            ? QCursor::pos()
                            : m_cmdRunePSXe->mapToGlobal(QPoint(0, m_cmdRunePSXe->height())));
    });
    connect(m_cmdrunepsxe2, &QPushButton::clicked, this, [this] { LaunchAllSlots(); });
    connect(m_cmdExport, &QPushButton::clicked, this, [this] { ExportAllSlots(); });
    connect(m_cmdDownload, &QPushButton::clicked, this, [this] { ToggleDownloadPanel(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { reloadDownloadPage(); });
    connect(m_cmdAbout, &QPushButton::clicked, this, [this] { ShowAbout(); });
}

// Notes whether a press on the game list falls on the entry already
// selected; the list's own handling goes on as usual.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list2->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex at = m_list2->indexAt(me->position().toPoint());
        m_pressOnCurrent = me->button() == Qt::LeftButton && at.isValid() &&
                           m_list2->selectionModel()->isSelected(at);
    }
    // The button's click follows the input that made it at once, so the
    // latest one says where its popup goes.
    if (watched == m_cmdRunePSXe) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            m_runClickedByMouse = true;
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
            m_runClickedByMouse = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool Form1::Load()
{
    sizeSlotBoxes();
    LoadGameList();
    return !m_loadFailed;
}

bool Form1::start()
{
    // Setting the system's watch on a large directory keeps the kernel busy
    // for milliseconds (walking the directory's cached entries), which slows
    // the window's own start beside it: the watch waits for the first frame.
    m_watchAfterFrame = true;
    if (!Load())
        return false;
    placeOnScreen();
    m_placedWithMargins = frameMargins();
    m_placing = true;
    show();
    // A window that is never painted (started minimised) is watched all the
    // same.
    QTimer::singleShot(kWatchAtLatestMs, this, [this] { watchIfPending(); });
    return true;
}

QMargins Form1::frameMargins() const
{
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void Form1::placeOnScreen()
{
    // The frame's size is known only once the native window exists: at once
    // on Windows; on X11 when a window manager has framed the window, which
    // event() below waits for.
    create();
    if (const QScreen* s = screen()) {
        const QRect workArea = s->availableGeometry();
        move(centredFramePosition(frameGeometry().size(), workArea, workArea));
    }
}

bool Form1::event(QEvent* event)
{
    // The window was placed before its frame was known: place it again, once,
    // when the frame arrives.
    if (m_placing && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        isVisible() && frameMargins() != m_placedWithMargins) {
        m_placing = false;
        placeOnScreen();
    }
    const bool handled = QWidget::event(event);
    // Once this paint has been handed to the display.
    if (m_watchPending && event->type() == QEvent::Paint && windowHandle() &&
        windowHandle()->isExposed())
        QTimer::singleShot(0, this, [this] { watchIfPending(); });
    return handled;
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (m_web && m_web->downloading() &&
        !m_platform.question(QStringLiteral("A download is still running. Close anyway and drop "
                                            "it?"))) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Form1::sizeSlotBoxes()
{
    // 128 x 96 twips-per-pixel in each direction is 128 x 96 pixels at any
    // density; the window is laid out in logical pixels, so that is the size.
    for (SlotBox* box : m_slotBoxes)
        box->setFixedSize(thumbnail::kWidth, thumbnail::kHeight);
}

void Form1::LoadGameList()
{
    const store::Catalogue catalogue = m_pendingCatalogue.isValid()
                                           ? m_pendingCatalogue.takeResult()
                                           : store::readCatalogue(m_stateDir);
    m_games->setIds(catalogue.gameIds);
    // No entry under the keyboard cursor either, so that the first arrow key
    // selects the first game instead of the focus having put the cursor there.
    m_list2->setCurrentIndex(QModelIndex());
    if (catalogue.failure == platform::failure::kPathNotFound) {
        // Where it looked, for a player whose states are somewhere else.
        QStringList places;
        for (const QString& dir : m_emulatorDirs)
            places.append(QDir::toNativeSeparators(store::stateDirectory(dir)));
        m_platform.messageBox(
            QStringLiteral(
                "Put this tool in the ePSXe directory! If it is... then you don't have a "
                "'sstates' directory. Correct this to run program.") +
            platform::kLineBreak + platform::kLineBreak + QStringLiteral("Looked for it in:") +
            platform::kLineBreak + places.join(platform::kLineBreak));
        m_loadFailed = true;
        close();
        return;
    }
    // The directory chosen exists but shows nothing: said, so that an empty
    // list is not taken for a directory without states.
    if (catalogue.failure == platform::failure::kPathFileAccess)
        m_platform.messageBox(
            QStringLiteral("The state directory cannot be read, so no game is listed:") +
            platform::kLineBreak + QDir::toNativeSeparators(m_stateDir) + QStringLiteral(": ") +
            catalogue.reason);
    loadTitles();
    // What changes before the watch is set is found by its first reading.
    if (m_watchAfterFrame)
        m_watchPending = true;
    else
        watchStateDirectory();
}

void Form1::loadTitles()
{
    if (m_loadingTitles.valid())
        return;
    m_loadingTitles =
        std::async(std::launch::async, [this, stateDir = m_stateDir, programDir = m_programDir] {
            store::Titles titles = store::loadTitles(stateDir, programDir);
            // Queued to the window, which waits for this thread before it goes.
            QMetaObject::invokeMethod(
                this,
                [this, titles = std::move(titles)] {
                    m_games->setTitles(titles);
                    showSlotTips();
                },
                Qt::QueuedConnection);
        });
}

void Form1::showSlotTips()
{
    const QString title = m_games->title(m_tipsGame);
    for (int k = 0; k < store::kSlotCount; ++k) {
        const QString tip = withTitle(title, m_slotTips[k]);
        m_slotBoxes[k]->setToolTip(plainToolTip(tip));
        m_slotBoxes[k]->setAccessibleDescription(tip);
    }
}

void Form1::watchIfPending()
{
    if (!m_watchPending)
        return;
    m_watchPending = false;
    watchStateDirectory();
}

void Form1::watchStateDirectory()
{
    delete m_watch;
    m_watch = new store::CatalogueWatch(m_stateDir, m_games->ids(), this);
    // A game selected before the watch was set.
    if (const QString id = selectedGameId(); !id.isEmpty())
        m_watch->setGame(id);
    connect(m_watch, &store::CatalogueWatch::listChanged, this,
            [this](const store::ListEdits& edits, const QStringList&) {
                m_games->queue(edits);
                applyListSteps();
            });
    connect(m_watch, &store::CatalogueWatch::gameChanged, this, [this] { RefreshSlotView(); });
    // Every state the emulator writes is kept once the directory is quiet,
    // and those there already from now, after the first frame.
    connect(m_watch, &store::CatalogueWatch::settled, this, [this] { keeper().takeIn(); });
    keeper().takeIn();
}

void Form1::applyListSteps()
{
    // A few hundred rows at a time and a few milliseconds at most, then the
    // window's other events, until every step is applied.
    constexpr int kRowsAtOnce = 256;
    constexpr int kBudgetMs = 4;
    if (m_applyingSteps)
        return;
    // The game to keep selected: the one selected before the steps began,
    // unless the user has chosen another between two of them.
    const QString before = selectedGameId();
    if (m_keepSelected.isEmpty() || before != m_leftSelected)
        m_keepSelected = before;
    m_applyingSteps = true;
    m_choseDuringSteps = false;
    m_games->applyQueued(kRowsAtOnce, kBudgetMs);
    bool refresh = false;
    if (m_choseDuringSteps) {
        // Chosen while the rows went in: something the view's work calls ran
        // an event loop that delivered the user's choice (seen on Windows).
        // The choice stands, and its slots are drawn.
        m_keepSelected = selectedGameId();
        refresh = true;
    } else if (!m_keepSelected.isEmpty() && selectedGameId() != m_keepSelected) {
        // The selection follows its rows. Where the selected game's rows were
        // replaced (another spelling of its ID came or went) the view would
        // select a neighbour; the game is found again by its ID instead, and
        // where it is gone nothing is selected.
        const qsizetype row = m_games->ids().indexOf(m_keepSelected);
        QItemSelectionModel* selection = m_list2->selectionModel();
        if (row >= 0) {
            selection->setCurrentIndex(m_games->index(int(row), 0),
                                       QItemSelectionModel::ClearAndSelect);
        } else if (!m_games->hasQueued()) {
            selection->clear();
            refresh = true;
        }
    }
    m_applyingSteps = false;
    m_leftSelected = selectedGameId();
    if (!m_games->hasQueued() || m_leftSelected == m_keepSelected)
        m_keepSelected.clear();
    // A selected game that is gone leaves its slots free.
    if (refresh)
        RefreshSlotView();
    if (m_games->hasQueued())
        QTimer::singleShot(0, this, [this] { applyListSteps(); });
}

QString Form1::selectedGameId() const
{
    const QModelIndexList rows = m_list2->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

const QImage& Form1::slotImage(int slot) const
{
    return m_slotBoxes.at(slot - 1)->image();
}

void Form1::setSlotImage(int slot, const QImage& image)
{
    m_slotBoxes.at(slot - 1)->setImage(image);
}

QImage Form1::placeholderImage(int slot, thumbnail::Placeholder kind)
{
    return thumbnail::placeholder(slot, kind);
}

void Form1::setStatusText(const QString& text)
{
    m_txtStatus->setText(text);
}

void Form1::RefreshSlotView()
{
    // A selection made while the pending events run (a held arrow key over a
    // long list queues thousands) would start a refresh inside this one, and
    // that one another, until the stack gives out. There is one refresh at a
    // time instead: it reads the selection only once the events are done, so
    // it draws the game selected last.
    if (m_refreshing)
        return;
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    setStatusText(QStringLiteral("Please wait, drawing images..."));
    // Shows the status text before the drawing.
    m_platform.processPendingEvents();
    const QString id = selectedGameId();
    const thumbnail::SlotView view = thumbnail::readSlotView(m_stateDir, id);
    m_tipsGame = id;
    for (int k = 1; k <= store::kSlotCount; ++k) {
        setSlotImage(k, view.pictures[k - 1]);
        m_slotTips[k - 1] = slotToolTip(view.states[k - 1], view.showsThumbnail[k - 1]);
    }
    showSlotTips();
    // What was drawn is what a change of the game's files is measured by.
    if (m_watch)
        m_watch->setGame(id);
    setStatusText(QStringLiteral("Ready"));
}

bool Form1::DrawThumbnail(const QString& path, int slot)
{
    // A file that cannot be read or is too short leaves the box as it was.
    std::optional<QImage> image = thumbnail::readThumbnail(path);
    if (!image)
        return false;
    setSlotImage(thumbnail::slotBoxFor(slot), *image);
    return true;
}

void Form1::ToggleDownloadPanel()
{
    const QString caption = m_cmdDownload->text();
    // The panel covers these; while it is open they must not be reached
    // with the keyboard either.
    const auto setCoveredEnabled = [this](bool enabled) {
        const std::initializer_list<QWidget*> covered = {m_frame1, m_txtStatus, m_frame3};
        for (QWidget* w : covered)
            w->setEnabled(enabled);
    };
    if (caption == kDownloadCaption) {
        m_frame2->show();
        setCoveredEnabled(false);
        if (!m_web) {
            // Opaque, so that nothing of the frames beneath shows through.
            m_frame2->setAutoFillBackground(true);
            // The strip below the page, free for a download's progress.
            auto* strip = place<QWidget>(m_frame2, places::downloadStrip);
            strip->hide();
            const auto tell = [this](const QString& text) { m_platform.messageBox(text); };
            m_web = extras::openWebView(extras::webModulePath(m_programDir),
                                        {m_webBrowser1, strip, tell,
                                         [this](const QString& path) { downloadFinished(path); }});
            if (!m_web)
                m_web = std::make_unique<LinkView>(m_webBrowser1, tell);
            extras::sendFileDropsTo(m_webBrowser1,
                                    {[this](const QMimeData* mime) { return takesDrop(mime); },
                                     [this](const QMimeData* mime) { takeDrop(mime); }});
        }
        m_web->navigate(m_downloadUrl);
        m_cmdDownload->setText(kReturnCaption);
    } else if (caption == kReturnCaption) {
        m_frame2->hide();
        setCoveredEnabled(true);
        m_cmdDownload->setText(kDownloadCaption);
    }
}

void Form1::downloadFinished(const QString& path)
{
    const QString saved = extras::downloadCompleteText(path);
    if (!import::isPack(path)) {
        m_platform.messageBox(saved);
        return;
    }
    // Asked once an import under way is done, so that a Yes is carried out.
    m_imports.run([this, saved, path](const ImportQueue::Done& done) {
        if (m_platform.question(saved + platform::kLineBreak + platform::kLineBreak +
                                QStringLiteral("Unpack it into the state directory?")))
            importNow({path}, {}, done);
        else
            done();
    });
}

void Form1::reloadDownloadPage()
{
    if (m_web)
        m_web->reload();
}

void Form1::LaunchSlot(int slot)
{
    launch::LaunchSlot(m_platform, m_stateDir, m_emulatorDirs, selectedGameId(), slot);
}

void Form1::LaunchAllSlots()
{
    launch::LaunchAllSlots(m_platform, m_stateDir, m_emulatorDirs, selectedGameId());
}

void Form1::SaveSlotImage(int slot)
{
    exporting::SaveSlotImage(
        m_platform, this, slotImage(slot),
        store::statePath(m_stateDir, store::thumbnailFileName(selectedGameId(), slot)));
}

void Form1::DeleteSlotState(int slot)
{
    exporting::DeleteSlotState(m_platform, m_stateDir, selectedGameId(), slot,
                               [this] { RefreshSlotView(); });
}

void Form1::RestoreVersion(int slot, const history::Version& version)
{
    const platform::Failure f =
        keeper().restore(version, store::stateFileName(selectedGameId(), slot));
    if (f.failed())
        m_platform.messageBox(
            tr("The earlier version could not be brought back: %1").arg(f.reason));
    RefreshSlotView();
}

VersionKeeper& Form1::keeper()
{
    if (!m_keeper) {
        m_keeper = new VersionKeeper(m_stateDir, this);
        // Said where the player looks for versions, and never as a box in
        // the middle of whatever else the player is doing.
        connect(m_keeper, &VersionKeeper::notKept, this, [this](const QString& reason) {
            setStatusText(tr("Earlier versions are not being kept"));
            m_txtStatus->setToolTip(reason);
        });
    }
    return *m_keeper;
}

void Form1::ExportAllSlots()
{
    std::array<QImage, 5> images;
    for (int k = 1; k <= store::kSlotCount; ++k)
        images[k - 1] = slotImage(k);
    exporting::ExportAllSlots(m_platform, m_stateDir, selectedGameId(), images);
}

void Form1::ShowAbout()
{
    extras::ShowAbout(m_platform);
}

void Form1::DragSlotOut(int slot)
{
    dragOut(m_slotBoxes.at(slot - 1), slotFiles(m_stateDir, selectedGameId(), slot),
            slotImage(slot));
}

void Form1::DragGameOut(const QString& gameId)
{
    dragOut(m_list2, gameFilesIn(m_stateDir, gameId), {});
}

void Form1::dragOut(QWidget* source, const QStringList& paths, const QImage& picture)
{
    const QScopedValueRollback<bool> dragging(m_draggingOut, true);
    // Half the box's size: the pointer's spot stays in view beside it.
    const QPixmap shown =
        picture.isNull() ? QPixmap()
                         : QPixmap::fromImage(picture.scaled(
                               picture.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    dragFilesOut(source, paths, shown);
}

void Form1::ImportPacks(const QStringList& paths, const QStringList& notTaken)
{
    m_imports.run([this, paths, notTaken](const ImportQueue::Done& done) {
        importNow(paths, notTaken, done);
    });
}

void Form1::importNow(const QStringList& paths, const QStringList& notTaken,
                      const ImportQueue::Done& done)
{
    importPacks(m_platform, this, paths, m_stateDir, notTaken,
                [this, done](const QStringList& games) {
                    if (!games.isEmpty())
                        showGames(games);
                    done();
                });
}

void Form1::showGames(const QStringList& imported)
{
    // Listed at once, so that the first imported game can be selected; the
    // watch then goes on from this list.
    m_games->applyQueued(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    const QStringList listed = store::readCatalogue(m_stateDir).gameIds;
    m_games->queue(store::diffGameLists(m_games->ids(), listed));
    applyListSteps();
    m_games->applyQueued(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    if (m_watch)
        m_watch->setShown(listed);
    const auto first = std::find_if(listed.cbegin(), listed.cend(),
                                    [&](const QString& id) { return imported.contains(id); });
    if (first == listed.cend())
        return;
    const QModelIndex index = m_games->index(int(first - listed.cbegin()));
    m_list2->scrollTo(index);
    m_list2->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

bool Form1::takesDrop(const QMimeData* mime) const
{
    // Taken when anything dragged is a pack or a state file by its name;
    // the rest of it is named after the import.
    // Nor is a drag that began in the window: a drop back on it would take
    // the states in again over themselves.
    return !m_draggingOut && !m_imports.busy() && mime && mime->hasUrls() &&
           offersImport(mime->urls());
}

void Form1::takeDrop(const QMimeData* mime)
{
    const DroppedFiles dropped = sortDrop(mime->urls());
    // Run after the drop has been answered, so the dragging program is not
    // kept waiting for the whole import.
    QMetaObject::invokeMethod(
        this, [this, dropped] { ImportPacks(dropped.importable, dropped.notTaken); },
        Qt::QueuedConnection);
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(event->mimeData()))
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event)
{
    if (!takesDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    takeDrop(event->mimeData());
}

} // namespace ui
