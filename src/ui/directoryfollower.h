#pragma once
// The window's side of the state directory's one watch: the watch's steps go
// into the game list a few hundred rows at a time, the selected game stays
// selected through them, the window hears when the slots it shows must be
// drawn again, and the keeping of versions when a state may have been
// written.

#include <QObject>
#include <QString>
#include <QStringList>

class QItemSelection;
class QWidget;

namespace sstates {
class CatalogueWatch;
}

namespace ui {

class GameList;
class GameListModel;

class DirectoryFollower : public QObject {
    Q_OBJECT

  public:
    // Follows stateDir into `games`, which `list` shows; both outlive it.
    DirectoryFollower(const QString& stateDir, GameListModel& games, GameList& list,
                      QObject* parent = nullptr);

    // Setting the system's watch on a large directory keeps the kernel busy
    // for milliseconds (walking the directory's cached entries), which slows
    // the window's own start beside it: follow() then waits for the window's
    // first frame, or at the latest kWatchAtLatestMs after it is shown (a
    // window started minimised is never painted).
    void waitForFirstFrame(QWidget* window);
    static constexpr int kWatchAtLatestMs = 500;

    // Sets the watch on the list as it is shown now, at once or after the
    // first frame; what changes before is found by its first reading.
    void follow();

    // The game whose slots are drawn: a change of its files is reported.
    void setGame(const QString& gameId);

    // The list read afresh from the state directory, with the first of the
    // imported games in it selected; the watch goes on from this list.
    void showGames(const QStringList& imported);

    // A game the player emptied with a command of the window stays listed
    // while the program runs, files or not, so that its slots' earlier
    // versions can still be reached.
    void holdInList(const QString& gameId);

  signals:
    // The slots shown must be drawn again: the user selected another game,
    // the selected one went from the list, or its files changed.
    void shownGameChanged();
    // The watch has been set: what the directory holds is followed from now.
    void watching();
    // The directory was read again after a change, once it had been quiet.
    void settled();
    // The watch looked at the files' sizes and times; changed: something
    // differs from its look before (a state written in place, which the
    // system's watch does not report).
    void looked(bool changed);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch();
    void watchIfPending();
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void applyListSteps();

    const QString m_stateDir;
    GameListModel& m_games;
    GameList& m_list;
    sstates::CatalogueWatch* m_watch = nullptr;
    QStringList m_heldInList;
    // The window whose first frame the watch waits for.
    QWidget* m_window = nullptr;
    bool m_watchPending = false;
    // While the list changes, a selection lost and found again by its ID is
    // no new selection.
    bool m_applyingSteps = false;
    // A change of the selection while steps are applied, other than the
    // view's own as rows are removed, is the user's choice.
    bool m_choseDuringSteps = false;
    QString m_keepSelected;
    QString m_leftSelected;
};

} // namespace ui
