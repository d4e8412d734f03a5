/*
 * Asks for a state's name with the current one filled in, stores the answer under the state's file
 * name, and shows the reason when that fails.
 */
#include "commands/name.h"

#include "commands/prompt.h"
#include "history/history.h"
#include "sstates/names.h"

#include <QCoreApplication>

namespace commands {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Commands", text);
}

} // namespace

bool NameState(Prompt& prompt, history::SharedFolder& versions, const QString& gameId, int slot,
               QWidget* owner)
{
    const QString stateName = sstates::stateFileName(gameId, slot);
    // Not held while the dialog is open: the take-in goes on meanwhile.
    const QString current = versions.use()->nameOf(stateName);
    TextRequest request;
    request.owner = owner;
    request.title = tr("Name This State");
    request.label = tr("A name for the state in slot %1 (empty for none):").arg(slot);
    request.text = current;
    request.maxLength = history::kNameMaxLength;
    const std::optional<QString> typed = prompt.textLine(request);
    // Cancel gives no value, while an empty line is a value and can go on to setName(). The text
    // is compared as cleanName() leaves it, so an edit that cleaning undoes writes nothing.
    if (!typed || history::cleanName(*typed) == current)
        return false;
    if (const platform::Failure f = versions.use()->setName(stateName, *typed); f.failed()) {
        prompt.messageBox(tr("The name could not be kept:") + platform::kLineBreak + f.message());
        return false;
    }
    return true;
}

} // namespace commands
