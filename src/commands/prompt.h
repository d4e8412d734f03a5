#pragma once
// What the user sees of a command: its messages, the save dialog, and the
// window catching up with what happened. Commands reach all of it through
// this interface, so a test can read the messages a command shows and answer
// its dialogs without a person at the screen. The program's own
// implementation, with real message boxes and dialogs, is ui::QtPrompt.

#include "platform/text.h"

#include <QString>

#include <optional>

class QWidget;

namespace commands {

struct SaveDialogRequest {
    QWidget* owner = nullptr;
    QString filter; // "description|pattern|..." pairs
    QString title;
    QString initialDir;
    QString defaultName;
};

struct TextRequest {
    QWidget* owner = nullptr;
    QString title;
    QString label;
    QString text;      // filled in, all of it selected
    int maxLength = 0; // characters; 0 for no bound
};

class Prompt {
  public:
    virtual ~Prompt() = default;

    // Modal, OK only, no icon, caption "Vorlin"; returns when closed.
    virtual void messageBox(const QString& prompt) = 0;
    // Modal, Yes and No with No the default, no icon, caption "Vorlin"; true
    // for Yes.
    virtual bool question(const QString& prompt) = 0;
    // The chosen full path, or the empty text when the user cancels.
    virtual QString saveDialog(const SaveDialogRequest& request) = 0;
    // Modal, one line of text with OK and Cancel: the line as typed, or
    // nothing when the user cancels.
    virtual std::optional<QString> textLine(const TextRequest& request) = 0;
    // Runs queued window events, repainting among them, once.
    virtual void processPendingEvents() = 0;
};

} // namespace commands
