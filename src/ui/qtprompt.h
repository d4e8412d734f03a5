#pragma once
// The platform of the running program: real message boxes and dialogs.

#include "commands/prompt.h"

#include <QPointer>
#include <QWidget>

namespace ui {

class QtPrompt : public commands::Prompt {
  public:
    // The program's window, which every message belongs to: it carries the
    // window's icon and is centred over it, even before the window is shown.
    void setWindow(QWidget* window) { m_window = window; }

    void messageBox(const QString& prompt) override;
    bool question(const QString& prompt) override;
    QString saveDialog(const commands::SaveDialogRequest& request) override;
    std::optional<QString> textLine(const commands::TextRequest& request) override;
    void processPendingEvents() override;

  private:
    // The window's, or else whichever is active.
    [[nodiscard]] QWidget* owner() const;

    QPointer<QWidget> m_window;
};

} // namespace ui
