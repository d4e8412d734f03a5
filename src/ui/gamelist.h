#pragma once
// The game list: a list view whose selection only the left button and the
// plain keys change, and which, once a game is selected, always keeps one.
// A game held with the left button is dragged, not swapped for its
// neighbours.
// Typing finds a game by the start of its ID, or else by the start of a word
// of its title, or else of a name given to one of its states. A game's menu
// opens from the right button, the menu key or Shift+F10.

#include <QElapsedTimer>
#include <QListView>

namespace ui {

class GameList : public QListView {
    Q_OBJECT

  public:
    explicit GameList(QWidget* parent = nullptr);

    // The ID of the game selected, or the empty text.
    [[nodiscard]] QString selectedGameId() const;

    void keyboardSearch(const QString& search) override;

  signals:
    // The game pressed on has been moved past the drag distance.
    void dragStarted(const QString& gameId);
    // The game already selected was clicked.
    void selectedClicked();
    // A game's menu is asked for, to open at `at` (global): the game under
    // the pointer, or from the keyboard the one selected, below its row.
    void menuRequested(const QString& gameId, const QPoint& at);

  protected:
    // Ctrl+click and Ctrl+Space would take the selection away and leave
    // every command working on no game at all.
    [[nodiscard]] QItemSelectionModel::SelectionFlags
    selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;
    // The right and the middle button pick nothing.
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // The selected game's menu, below its row, as the keyboard asks for it.
    void requestMenuOfSelected();
    // The next row from `from` on, wrapping round, whose title (its
    // accessible description) has a word beginning with `typed`; failing
    // that, one whose state names have.
    [[nodiscard]] QModelIndex findByTitle(const QString& typed, int from) const;

    // The text typed so far, gathered as the base class gathers its own.
    QString m_typed;
    QElapsedTimer m_lastKey;
    QPersistentModelIndex m_dragFrom;
    bool m_pressOnSelected = false;
    QPoint m_pressedAt;
};

} // namespace ui
