#pragma once
// The program's one window: every control, the popup menus, the event map
// and start-up. Handlers read the selection afresh and hand it to the
// subsystems' plain functions.

#include "commands/launch.h"
#include "sstates/catalogue.h"
#include "sstates/titles.h"
#include "thumbnail/slotview.h"
#include "ui/packimport.h"

#include <QFutureWatcher>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <memory>

class QGroupBox;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;

namespace commands {
class Prompt;
}

namespace history {
class SharedFolder;
struct Version;
} // namespace history

namespace ui {

class DirectoryFollower;
class DownloadFrame;
class GameList;
class GameListModel;
class MenuButton;
class SlotBox;
class Versions;

class Form1 : public QWidget {
    Q_OBJECT

  public:
    // programDir is the directory the program lives in; the state directory
    // and the emulator are looked for there first (sstates::beginListing).
    // downloadUrl is the start page of the download panel. For the tests:
    // the program itself begins the listing before the toolkit starts.
    Form1(const QString& programDir, commands::Prompt& platform, const QUrl& downloadUrl,
          QWidget* parent = nullptr);
    // The same with the places found and the listing begun already.
    Form1(sstates::StartupListing listing, commands::Prompt& platform, const QUrl& downloadUrl,
          QWidget* parent = nullptr);
    ~Form1() override;

    // The Load event: sizes the slot boxes, then builds the game list. False
    // when the state directory is missing: the message has been shown and the
    // window must never be shown.
    bool Load();
    // Load, then show the window at the centre of the screen. False when the
    // program should end at once.
    bool start();

    [[nodiscard]] QString selectedGameId() const;

    // Slot box images, slot 1 to 5: what each box shows and what gets saved.
    [[nodiscard]] const QImage& slotImage(int slot) const;
    void setSlotImage(int slot, const QImage& image);
    // The picture a free slot shows, or a slot whose state has no picture:
    // for the tests, which compare the boxes with it.
    [[nodiscard]] static QImage
    placeholderImage(int slot, thumbnail::Placeholder kind = thumbnail::Placeholder::FreeSlot);

    // Operations of the window, run by the event map.
    void LoadGameList();
    void RefreshSlotView();
    // False when the file cannot be read or is too short; the box is then
    // left as it was. Run by the tests only: a refresh draws every box.
    bool DrawThumbnail(const QString& path, int slot);
    void ToggleDownloadPanel();
    void LaunchSlot(int slot);
    void LaunchAllSlots();
    void SaveSlotImage(int slot);
    void DeleteSlotState(int slot);
    // Brings an earlier version back into the slot of the selected game.
    void RestoreVersion(int slot, const history::Version& version);
    // Asks for a name for the slot's state and keeps it with its bytes.
    void NameSlotState(int slot);
    void ExportAllSlots();
    void ShowAbout();
    // The slot's state and picture, or every file of a game, dragged out
    // of the window as copies.
    void DragSlotOut(int slot);
    void DragGameOut(const QString& gameId);
    // The game's states and pictures as they are now saved as one zip pack,
    // where the player chooses.
    void SaveStatesAsPack(const QString& gameId);
    // Packs of states and loose state files into the state directory, with
    // progress, the one question and the summary; then the list shows the
    // new games with the first of them selected. notTaken: what a drop
    // brought beside them that cannot be imported, "name: why". Asked for
    // while an import runs, it runs after that one.
    void ImportPacks(const QStringList& paths, const QStringList& notTaken = {});
    // A download has completed: a pack is offered for import, once any
    // import under way is done.
    void downloadFinished(const QString& path);

  protected:
    // Closing while a download runs would drop it: the user is asked first.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildControls();
    void buildMenus();
    void connectEvents();
    void sizeSlotBoxes();
    void importNow(const QStringList& paths, const QStringList& notTaken,
                   const ImportQueue::Done& done);
    void dragOut(QWidget* source, const QStringList& paths, const QImage& picture);
    // Files dragged onto the window or its download page.
    [[nodiscard]] bool takesDrop(const QMimeData* mime) const;
    void takeDrop(const QMimeData* mime);
    void setStatusText(const QString& text);

    // The games' titles, read off the window's thread once the list is
    // shown, and handed to it when read.
    void loadTitles();
    // The slots' tips as last drawn, with the shown game's title.
    void showSlotTips();
    // Slot k's (from 0) tip, with the lines given after it: its launch
    // progress and a newer version kept elsewhere, where there are.
    void showSlotTip(int k, const QString& more = QString(), const QString& name = QString());
    // Reads the names of every game's states off the window's thread, once.
    void loadStateNames();
    // The folder of earlier versions, which the take-in, the slots' menus
    // and the launches share, and the keeping of them: made when first
    // needed.
    [[nodiscard]] history::SharedFolder& versionsFolder() { return *sharedVersionsFolder(); }
    // The same, for work that may outlive the window (an import's thread).
    [[nodiscard]] const std::shared_ptr<history::SharedFolder>& sharedVersionsFolder();
    [[nodiscard]] Versions& versions();

    const QString m_programDir;
    // The state directory everything works on, and where the emulator is
    // looked for.
    const commands::Places m_places;
    commands::Prompt& m_platform;
    const QUrl m_downloadUrl;
    // The state directory, read in the background while the controls are
    // built; LoadGameList waits for it.
    QFuture<sstates::Catalogue> m_pendingCatalogue;
    bool m_loadFailed = false;
    // Shared with an import under way, whose thread may outlive the window's
    // members while the window closes.
    std::shared_ptr<history::SharedFolder> m_versionsFolder;
    // Ended before the folder it works in (in the destructor).
    Versions* m_versions = nullptr;
    // Keeps the list in step with the state directory; start() has it wait
    // for the first frame, Load() alone sets the watch at once.
    DirectoryFollower* m_follower = nullptr;

    // The controls, by what they are for (their object names, which the
    // layout's table and the tests go by, are the original ones).
    QPushButton* m_downloadButton = nullptr; // opens and closes the download panel
    QGroupBox* m_gamesFrame = nullptr;       // the game list and the slots
    DownloadFrame* m_downloadFrame = nullptr;
    QGroupBox* m_optionsFrame = nullptr; // the buttons below
    QLineEdit* m_status = nullptr;
    GameList* m_gameList = nullptr;
    GameListModel* m_games = nullptr;
    std::array<SlotBox*, 5> m_slotBoxes{};
    std::array<QMenu*, 5> m_slotMenus{};
    std::array<QMenu*, 5> m_versionMenus{};
    QMenu* m_slotNumberMenu = nullptr; // which slot to run
    QMenu* m_gameMenu = nullptr;       // a game's menu in the list
    QString m_gameMenuGame;            // the game it was opened on
    MenuButton* m_runStateButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_runAllButton = nullptr;
    QPushButton* m_aboutButton = nullptr;

    // A refresh is under way.
    bool m_refreshing = false;
    // One import at a time: a drop while one runs is refused, an import
    // asked for otherwise waits.
    ImportQueue m_imports;
    // A drag of our own files is under way: dropped back on the window it
    // would import the states over themselves.
    bool m_draggingOut = false;

    // What the slot boxes' tips say of the game drawn last, without its
    // title, which may come later.
    QString m_tipsGame;
    std::array<QString, 5> m_slotTips{};
    // Waited for when the window goes, so that the titles' reading never
    // outlives it.
    QFutureWatcher<sstates::Titles>* m_titles = nullptr;
    QFutureWatcher<QHash<QString, QStringList>>* m_stateNames = nullptr;
    QSet<QString> m_namedWhileReading; // games named while the names were being read
    // The names read have reached the list: a reading whose thread is done
    // may not have been taken in yet.
    bool m_stateNamesShown = false;
};

} // namespace ui
