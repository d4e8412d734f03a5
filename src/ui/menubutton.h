#pragma once
// A button that opens a menu: at the pointer when clicked with the mouse, and
// just below itself when pressed from the keyboard, where the user is looking.

#include <QPushButton>

class QMenu;

namespace ui {

class MenuButton : public QPushButton {
  public:
    explicit MenuButton(QWidget* parent = nullptr);

    void setPopup(QMenu* menu) { m_menu = menu; }

  protected:
    bool event(QEvent* event) override;

  private:
    QMenu* m_menu = nullptr;
    // Whether the latest input came from the mouse.
    bool m_byMouse = false;
};

} // namespace ui
