#pragma once
// The picture of an earlier version beside its entry in a slot's menu, as
// the slot box would show it, with when it was saved and how big it is: the
// menu's small icons are too small to tell two saves of one place apart.

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QString>

class QAction;
class QLabel;
class QMenu;

namespace ui {

class VersionPreview : public QFrame {
    Q_OBJECT

  public:
    // Follows the entries of menu that are hovered, by the pointer or the
    // keyboard; hidden when the menu closes.
    explicit VersionPreview(QMenu* menu);

    // The menu is filled anew: no entry is shown until one is added again.
    void clear();
    // What hovering the entry shows: the version's 128 x 96 picture and its
    // lines of text.
    void add(QAction* entry, const QImage& picture, const QString& text);

    // The preview of menu, made the first time it is asked for.
    [[nodiscard]] static VersionPreview* of(QMenu* menu);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        QImage picture;
        QString text;
    };
    void hovered(QAction* entry);
    // Beside the menu at the entry's height, on the side the screen has room.
    void place(QAction* entry);

    QMenu* m_menu;
    QHash<QAction*, Entry> m_entries;
    class Picture;
    Picture* m_picture;
    QLabel* m_text;
};

} // namespace ui
