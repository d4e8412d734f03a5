#include "ui/form1.h"

#include "commands/about.h"
#include "commands/delete.h"
#include "commands/export.h"
#include "commands/launch.h"
#include "commands/name.h"
#include "commands/playnotice.h"
#include "commands/prompt.h"
#include "history/history.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "sstates/catalogue.h"
#include "sstates/names.h"
#include "sstates/titles.h"
#include "thumbnail/decoder.h"
#include "thumbnail/slotview.h"
#include "ui/directoryfollower.h"
#include "ui/downloadframe.h"
#include "ui/downloadpanel.h"
#include "ui/gamelist.h"
#include "ui/gamelistmodel.h"
#include "ui/layout.h"
#include "ui/menubutton.h"
#include "ui/packimport.h"
#include "ui/placement.h"
#include "ui/slotbox.h"
#include "ui/slottip.h"
#include "ui/versions.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QtConcurrent/QtConcurrentRun>

namespace ui {

namespace {

// The download button's two captions: the panel closed, and open.
const char* const kDownloadCaption = QT_TRANSLATE_NOOP("ui::Form1", "Download Save States!");
const char* const kReturnCaption = QT_TRANSLATE_NOOP("ui::Form1", "Return to application");

} // namespace

Form1::Form1(const QString& programDir, commands::Prompt& platform, const QUrl& downloadUrl,
             QWidget* parent)
    : Form1(sstates::beginListing(programDir, QDir::homePath()), platform, downloadUrl, parent)
{
}

Form1::Form1(sstates::StartupListing listing, commands::Prompt& platform, const QUrl& downloadUrl,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , m_programDir(listing.programDir)
    , m_places{listing.stateDir, listing.emulatorDirs}
    , m_platform(platform)
    , m_downloadUrl(downloadUrl)
    , m_pendingCatalogue(std::move(listing.catalogue))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Vorlin! v%1").arg(QStringLiteral(VORLIN_VERSION)));
    setWindowIcon(QIcon(QStringLiteral(":/vorlin/icon.png")));
    setFixedSize(twipsToPixels(places::kClientWidth), twipsToPixels(places::kClientHeight));
    setFont(windowFont());
    buildControls();
    m_follower = new DirectoryFollower(m_places.stateDir, *m_games, *m_gameList, this);
    buildMenus();
    connectEvents();
    setAcceptDrops(true);
}

Form1::~Form1()
{
    if (m_titles)
        m_titles->waitForFinished();
    // A take-in under way is waited for while its folder is still there.
    delete m_versions;
}

void Form1::buildControls()
{
    m_downloadButton = placeButton(this, places::cmdDownload, tr(kDownloadCaption));

    m_gamesFrame = place<QGroupBox>(this, places::Frame1);
    m_gamesFrame->setTitle(tr("Save States"));
    placeLabel(m_gamesFrame, places::Label7, tr("Select Game"), true);
    m_games = new GameListModel(this);
    m_gameList = place<GameList>(m_gamesFrame, places::List2);
    m_gameList->setModel(m_games);

    for (int i = 0; i < 5; ++i) {
        placeLabel(m_gamesFrame, places::slotLabels[i], tr("Slot %1").arg(i + 1));
        m_slotBoxes[i] = place<SlotBox>(m_gamesFrame, places::slotBoxes[i]);
        // Until the first refresh a box shows its plain background colour.
        QImage blank(thumbnail::kWidth, thumbnail::kHeight, QImage::Format_RGB32);
        blank.fill(palette().color(QPalette::Base));
        m_slotBoxes[i]->setImage(blank);
    }

    m_status = place<QLineEdit>(this, places::txtStatus);
    m_status->setText(tr("Ready"));
    m_status->setAlignment(Qt::AlignCenter);
    // Only the program writes here.
    m_status->setReadOnly(true);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::Base, statusPalette.color(QPalette::Button));
    m_status->setPalette(statusPalette);

    m_optionsFrame = place<QGroupBox>(this, places::Frame3);
    m_optionsFrame->setTitle(tr("Options"));
    m_runStateButton =
        placeButton<MenuButton>(m_optionsFrame, places::cmdRunePSXe, tr("Run state in ePSXe"));
    m_exportButton =
        placeButton(m_optionsFrame, places::cmdExport, tr("Export all available slots to BMP's"));
    m_runAllButton =
        placeButton(m_optionsFrame, places::cmdrunepsxe2, tr("Run ALL available states in ePSXe"));
    m_aboutButton = placeButton(m_optionsFrame, places::cmdAbout, tr("About..."));

    // The placeholder boxes are never shown; the pictures they stand for
    // come from the slot view.
    for (const Twips& at : places::freeslots)
        place<QWidget>(this, at)->hide();

    // Created last so that it lies above the frames it covers.
    m_downloadFrame =
        new DownloadFrame(this, {m_programDir,
                                 [this](const QString& text) { m_platform.messageBox(text); },
                                 [this](const QString& path) { downloadFinished(path); },
                                 {[this](const QMimeData* mime) { return takesDrop(mime); },
                                  [this](const QMimeData* mime) { takeDrop(mime); }}});
    m_downloadFrame->hide();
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
        return a;
    };

    m_gameMenu = menu("gamemenu", tr("Game"));
    item(m_gameMenu, QStringLiteral("sp"), tr("Save States As Pack..."),
         [this] { SaveStatesAsPack(m_gameMenuGame); });

    m_slotNumberMenu = menu("slotno", tr("Slot Number"));
    const QString launchCaptions[5] = {tr("Slot 1"), tr("Slot 2"), tr("Slot 3 "), tr("Slot 4"),
                                       tr("Slot 5")};
    for (int k = 1; k <= 5; ++k) {
        item(m_slotNumberMenu, QStringLiteral("optslot%1").arg(k), launchCaptions[k - 1],
             [this, k] { LaunchSlot(k); });
    }
    // A slot without a state is offered disabled, so that the launch's "Do
    // the files exist still?" is met only when a file goes after the popup
    // opened. Decided as it opens: the emulator may have saved meanwhile.
    connect(m_slotNumberMenu, &QMenu::aboutToShow, this, [this] {
        const QList<QAction*> items = m_slotNumberMenu->actions();
        const QString id = selectedGameId();
        for (int k = 1; k <= 5; ++k)
            items.at(k - 1)->setEnabled(platform::fileExists(
                sstates::statePath(m_places.stateDir, sstates::stateFileName(id, k))));
    });

    for (int k = 1; k <= 5; ++k) {
        const QByteArray name = "Slot" + QByteArray::number(k * 11);
        QMenu* m = menu(name.constData(), tr("Slot%1").arg(k));
        item(m, QStringLiteral("ss%1").arg(k), tr("Save Image As..."),
             [this, k] { SaveSlotImage(k); });
        item(m, QStringLiteral("ds%1").arg(k), tr("Delete State"),
             [this, k] { DeleteSlotState(k); });
        // Filled as it opens: what the slot held may have changed since.
        QMenu* earlier = m->addMenu(tr("Earlier versions"));
        earlier->setObjectName(QStringLiteral("ev%1").arg(k));
        earlier->menuAction()->setObjectName(earlier->objectName());
        connect(earlier, &QMenu::aboutToShow, this, [this, k, earlier] {
            versions().fillMenu(earlier, sstates::stateFileName(selectedGameId(), k),
                                [this, k](const history::Version& v) { RestoreVersion(k, v); });
        });
        QAction* naming = item(m, QStringLiteral("ns%1").arg(k), tr("Name This State..."),
                               [this, k] { NameSlotState(k); });
        // Only a state has a name; decided as the menu opens, as the
        // emulator may have saved meanwhile.
        connect(m, &QMenu::aboutToShow, naming, [this, k, naming] {
            naming->setEnabled(platform::fileExists(sstates::statePath(
                m_places.stateDir, sstates::stateFileName(selectedGameId(), k))));
        });
        m_slotMenus[k - 1] = m;
        m_versionMenus[k - 1] = earlier;
    }
}

void Form1::connectEvents()
{
    connect(m_follower, &DirectoryFollower::shownGameChanged, this, [this] { RefreshSlotView(); });
    // Every state the emulator writes is kept once the directory is quiet,
    // and those there already from the time the watch is set, after the
    // first frame.
    connect(m_follower, &DirectoryFollower::watching, this, [this] { versions().takeIn(); });
    connect(m_follower, &DirectoryFollower::settled, this, [this] { versions().takeIn(); });
    // And each one written in place, which only the watch's looks find.
    connect(m_follower, &DirectoryFollower::looked, this,
            [this](bool changed) { versions().looked(changed); });
    // Clicking the game already selected draws its slots again, so states the
    // emulator saved in the meantime show up.
    connect(m_gameList, &GameList::selectedClicked, this, [this] { RefreshSlotView(); });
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
        // Read as the tip shows: a refresh of the slots must not wait for
        // the records of every version.
        connect(box, &SlotBox::toolTipAboutToShow, this, [this, i] {
            if (m_tipsGame.isEmpty()) {
                showSlotTip(i);
                return;
            }
            const QString stateName = sstates::stateFileName(m_tipsGame, i + 1);
            QStringList lines;
            if (const auto progress = versions().progressNotBroughtHome(stateName))
                lines.append(progressLine(progress->saved));
            const QString newer = newerElsewhereLine(versions().newerElsewhere(stateName));
            if (!newer.isEmpty())
                lines.append(newer);
            showSlotTip(i, lines.join(u'\n'), versions().nameOf(stateName));
        });
    }
    connect(m_gameList, &GameList::dragStarted, this,
            [this](const QString& id) { DragGameOut(id); });
    connect(m_gameList, &GameList::menuRequested, this, [this](const QString& id, QPoint at) {
        m_gameMenuGame = id;
        m_gameMenu->popup(at);
    });
    // A click with the mouse opens the slot numbers at the pointer; one from
    // the keyboard under the button, where the user is looking.
    m_runStateButton->setPopup(m_slotNumberMenu);
    connect(m_runAllButton, &QPushButton::clicked, this, [this] { LaunchAllSlots(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { ExportAllSlots(); });
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { ToggleDownloadPanel(); });
    connect(m_aboutButton, &QPushButton::clicked, this, [this] { ShowAbout(); });
}

bool Form1::Load()
{
    sizeSlotBoxes();
    LoadGameList();
    return !m_loadFailed;
}

bool Form1::start()
{
    m_follower->waitForFirstFrame(this);
    if (!Load())
        return false;
    // The frame's size is known only once the native window exists.
    create();
    showCentred(this);
    // What a game started with --play could not keep is said once, here.
    if (const auto notice =
            commands::takePlayNotice(commands::playNoticeDir(), m_places.stateDir)) {
        setStatusText(commands::playNoticeStatus(*notice));
        m_status->setToolTip(plainToolTip(notice->reason));
    }
    return true;
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (m_downloadFrame->downloading() &&
        !m_platform.question(tr("A download is still running. Close anyway and drop it?"))) {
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
    const sstates::Catalogue catalogue = m_pendingCatalogue.isValid()
                                             ? m_pendingCatalogue.takeResult()
                                             : sstates::readCatalogue(m_places.stateDir);
    m_games->setIds(catalogue.gameIds);
    // No entry under the keyboard cursor either, so that the first arrow key
    // selects the first game instead of the focus having put the cursor there.
    m_gameList->setCurrentIndex(QModelIndex());
    if (catalogue.failure.code == platform::failure::kPathNotFound) {
        // Where it looked, for a player whose states are somewhere else.
        QStringList places;
        for (const QString& dir : m_places.emulatorDirs)
            places.append(QDir::toNativeSeparators(sstates::stateDirectory(dir)));
        m_platform.messageBox(
            tr("Put this tool in the ePSXe directory! If it is... then you don't have a 'sstates' "
               "directory. Correct this to run program.\r\n\r\nLooked for it in:\r\n%1")
                .arg(places.join(platform::kLineBreak)));
        m_loadFailed = true;
        close();
        return;
    }
    // The directory chosen exists but shows nothing: said, so that an empty
    // list is not taken for a directory without states.
    if (catalogue.failure.code == platform::failure::kPathFileAccess)
        m_platform.messageBox(tr("The state directory cannot be read, so no game is listed:\r\n%1")
                                  .arg(catalogue.failure.message()));
    loadTitles();
    m_follower->follow();
}

void Form1::loadTitles()
{
    if (m_titles)
        return;
    m_titles = new QFutureWatcher<sstates::Titles>(this);
    connect(m_titles, &QFutureWatcher<sstates::Titles>::finished, this, [this] {
        m_games->setTitles(m_titles->result());
        showSlotTips();
    });
    m_titles->setFuture(
        QtConcurrent::run([stateDir = m_places.stateDir, programDir = m_programDir] {
            return sstates::loadTitles(stateDir, programDir);
        }));
}

void Form1::loadStateNames()
{
    if (m_stateNames)
        return;
    m_stateNames = new QFutureWatcher<QHash<QString, QStringList>>(this);
    connect(m_stateNames, &QFutureWatcher<QHash<QString, QStringList>>::finished, this, [this] {
        m_games->setStateNames(m_stateNames->result());
        for (const QString& id : std::as_const(m_namedWhileReading))
            m_games->setStateNames(id, versionsFolder().use()->gameNames(id));
        m_namedWhileReading.clear();
        m_stateNamesShown = true;
    });
    // Through a folder object of its own, not the shared one: the names are
    // read from the disk alone, and no take-in or menu waits for them.
    m_stateNames->setFuture(QtConcurrent::run(
        [stateDir = m_places.stateDir] { return history::Folder(stateDir).allNames(); }));
}

void Form1::showSlotTips()
{
    for (int k = 0; k < sstates::kSlotCount; ++k)
        showSlotTip(k);
}

void Form1::showSlotTip(int k, const QString& more, const QString& name)
{
    QString tip = withTitle(m_games->title(m_tipsGame), withTitle(name, m_slotTips[k]));
    if (!more.isEmpty())
        tip += u'\n' + more;
    m_slotBoxes[k]->setToolTip(plainToolTip(tip));
    m_slotBoxes[k]->setAccessibleDescription(tip);
}

QString Form1::selectedGameId() const
{
    return m_gameList->selectedGameId();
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
    m_status->setText(text);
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
    setStatusText(tr("Please wait, drawing images..."));
    // Shows the status text before the drawing.
    m_platform.processPendingEvents();
    const QString id = selectedGameId();
    const thumbnail::SlotView view = thumbnail::readSlotView(m_places.stateDir, id);
    m_tipsGame = id;
    for (int k = 1; k <= sstates::kSlotCount; ++k) {
        setSlotImage(k, view.pictures[k - 1]);
        m_slotTips[k - 1] = slotToolTip(view.states[k - 1], view.showsThumbnail[k - 1]);
    }
    showSlotTips();
    // What was drawn is what a change of the game's files is measured by.
    m_follower->setGame(id);
    setStatusText(tr("Ready"));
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
    const QString caption = m_downloadButton->text();
    // The panel covers these; while it is open they must not be reached
    // with the keyboard either.
    const auto setCoveredEnabled = [this](bool enabled) {
        const std::initializer_list<QWidget*> covered = {m_gamesFrame, m_status, m_optionsFrame};
        for (QWidget* w : covered)
            w->setEnabled(enabled);
    };
    if (caption == tr(kDownloadCaption)) {
        m_downloadFrame->show();
        setCoveredEnabled(false);
        m_downloadFrame->navigate(m_downloadUrl);
        m_downloadButton->setText(tr(kReturnCaption));
    } else if (caption == tr(kReturnCaption)) {
        m_downloadFrame->hide();
        setCoveredEnabled(true);
        m_downloadButton->setText(tr(kDownloadCaption));
    }
}

void Form1::LaunchSlot(int slot)
{
    commands::LaunchSlot(m_platform, m_places, selectedGameId(), slot, &versionsFolder(),
                         &m_games->titles());
}

void Form1::LaunchAllSlots()
{
    commands::LaunchAllSlots(m_platform, m_places, selectedGameId(), &versionsFolder(),
                             &m_games->titles());
}

void Form1::SaveSlotImage(int slot)
{
    commands::SaveSlotImage(
        m_platform, this, slotImage(slot),
        sstates::statePath(m_places.stateDir, sstates::thumbnailFileName(selectedGameId(), slot)));
}

void Form1::DeleteSlotState(int slot)
{
    // Its last state deleted, the game would leave the list, and with it
    // the way to the states just deleted, which are kept as versions.
    m_follower->holdInList(selectedGameId());
    commands::DeleteSlotState(
        m_platform, m_places.stateDir, selectedGameId(), slot, [this] { RefreshSlotView(); },
        &versionsFolder());
}

void Form1::NameSlotState(int slot)
{
    const QString id = selectedGameId();
    if (id.isEmpty())
        return;
    if (!commands::NameState(m_platform, versionsFolder(), id, slot, this))
        return;
    m_games->setStateNames(id, versionsFolder().use()->gameNames(id));
    // The names being read may have been read before this one.
    if (m_stateNames && !m_stateNamesShown)
        m_namedWhileReading.insert(id);
}

void Form1::RestoreVersion(int slot, const history::Version& version)
{
    const platform::Failure f =
        versions().restore(version, sstates::stateFileName(selectedGameId(), slot));
    if (f.failed())
        m_platform.messageBox(
            tr("The earlier version could not be brought back: %1").arg(f.message()));
    RefreshSlotView();
}

const std::shared_ptr<history::SharedFolder>& Form1::sharedVersionsFolder()
{
    if (!m_versionsFolder)
        m_versionsFolder = std::make_shared<history::SharedFolder>(m_places.stateDir);
    return m_versionsFolder;
}

Versions& Form1::versions()
{
    if (!m_versions) {
        m_versions = new Versions(versionsFolder(), this);
        // The names typing finds games by, read once the first take-in is
        // done, well after the first frame.
        connect(m_versions, &Versions::tookIn, this, [this] { loadStateNames(); });
        // Said where the player looks for versions, and never as a box in
        // the middle of whatever else the player is doing.
        connect(m_versions, &Versions::notKept, this, [this](const QString& reason) {
            setStatusText(tr("Earlier versions are not being kept"));
            m_status->setToolTip(reason);
        });
        connect(m_versions, &Versions::nearlyFull, this, [this](bool full) {
            const QString said = tr("Earlier versions are not being kept: the disk is nearly full");
            if (full)
                setStatusText(said);
            else if (m_status->text() == said)
                setStatusText(tr("Ready"));
        });
    }
    return *m_versions;
}

void Form1::ExportAllSlots()
{
    std::array<QImage, 5> images;
    for (int k = 1; k <= sstates::kSlotCount; ++k)
        images[k - 1] = slotImage(k);
    commands::ExportAllSlots(m_platform, m_places.stateDir, selectedGameId(), images);
}

void Form1::ShowAbout()
{
    commands::ShowAbout(m_platform);
}

} // namespace ui
