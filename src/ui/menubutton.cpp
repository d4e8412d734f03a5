#include "ui/menubutton.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>

namespace ui {

MenuButton::MenuButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_menu)
            m_menu->popup(m_byMouse ? QCursor::pos() : mapToGlobal(QPoint(0, height())));
    });
}

bool MenuButton::event(QEvent* event)
{
    // The click follows the input that made it at once, so the latest one
    // says where the menu goes.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_byMouse = true;
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        m_byMouse = false;
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

} // namespace ui
