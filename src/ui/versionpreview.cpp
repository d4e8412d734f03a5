/*
 * Shows a picture and a text beside a menu while one of its entries is hovered. Entries are
 * registered with add() and looked up by their action when the menu reports a hover; hovered()
 * then fills the preview, sizes it, places it and shows it. It hides again when the pointer
 * leaves, the menu closes or the hovered entry has no picture.
 */
#include "ui/versionpreview.h"

#include "ui/slotbox.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// The picture drawn as a slot box draws it, so that it looks like the slot
// it would come back into.
class VersionPreview::Picture : public QWidget {
  public:
    explicit Picture(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(128, 96);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("versionPicture"));
    }
    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, drawsSmoothly(devicePixelRatioF()));
        painter.drawImage(rect(), m_image);
    }

  private:
    QImage m_image;
};

VersionPreview::VersionPreview(QMenu* menu)
    : QFrame(menu, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::WindowTransparentForInput)
    , m_menu(menu)
{
    setObjectName(QStringLiteral("versionPreview"));
    // A window of its own that the menu keeps the keyboard and the pointer from.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    m_picture = new Picture(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("versionText"));
    // Text that looks like markup is shown as it is.
    m_text->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_picture);
    layout->addWidget(m_text);
    connect(menu, &QMenu::hovered, this, &VersionPreview::hovered);
    connect(menu, &QMenu::aboutToHide, this, &QWidget::hide);
    menu->installEventFilter(this);
}

VersionPreview* VersionPreview::of(QMenu* menu)
{
    // The menu is the preview's parent and owns it, so a second call finds the first one's
    // preview. Submenus are not searched, as each may have its own.
    auto* preview = menu->findChild<VersionPreview*>(QString(), Qt::FindDirectChildrenOnly);
    return preview ? preview : new VersionPreview(menu);
}

void VersionPreview::clear()
{
    // Entries are keyed by the action's address, which a new action may get once an old one is
    // deleted, so they must be dropped when the menu is refilled.
    m_entries.clear();
    hide();
}

void VersionPreview::add(QAction* entry, const QImage& picture, const QString& text)
{
    m_entries.insert(entry, Entry{picture, text});
}

bool VersionPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer gone from the menu leaves no entry under it; the
    // keyboard's next move hovers one again.
    if (watched == m_menu && (event->type() == QEvent::Leave || event->type() == QEvent::Hide))
        hide();
    return QFrame::eventFilter(watched, event);
}

void VersionPreview::hovered(QAction* entry)
{
    const auto found = m_entries.constFind(entry);
    if (found == m_entries.cend() || found->picture.isNull()) {
        hide();
        return;
    }
    m_picture->setImage(found->picture);
    m_text->setText(found->text);
    // place() reads the width and height, so the new text must be measured first; showing comes
    // last, so that the preview does not appear at its former place.
    adjustSize();
    place(entry);
    show();
    raise();
}

void VersionPreview::place(QAction* entry)
{
    constexpr int kGap = 2;
    const QRect menu = m_menu->geometry();
    const int top = m_menu->mapToGlobal(m_menu->actionGeometry(entry).topLeft()).y();
    const QScreen* screen = m_menu->screen();
    const QRect room = screen ? screen->availableGeometry() : menu;
    // QRect's right() is the last column inside, hence the 1. On a screen 1920 wide, a menu at
    // 1700 of width 200 puts a preview of width 140 at 1902; it would end at 2042, so it goes
    // left, to 1558. With room on neither side it stays on the right.
    int x = menu.right() + 1 + kGap;
    if (x + width() > room.right() + 1 && menu.left() - kGap - width() >= room.left())
        x = menu.left() - kGap - width();
    // Level with the entry, but moved up where it would pass the bottom. The inner maximum keeps
    // the upper bound from falling below the lower, which std::clamp requires; a preview taller
    // than the screen starts at its top.
    const int y = std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - height()));
    move(x, y);
}

} // namespace ui
