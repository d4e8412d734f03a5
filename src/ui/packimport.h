#pragma once
// Importing packs of states from the window: the unpacking runs on a thread of
// its own behind a progress dialog with Cancel, so the window keeps painting;
// the one question and the summary are the window's messages.

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {
class Platform;
}

namespace ui {

// Imports the packs and loose state files at paths into stateDir and tells
// the player how it went. Returns the games that got files, in list order.
[[nodiscard]] QStringList importPacks(platform::Platform& platform, QWidget* owner,
                                      const QStringList& paths, const QString& stateDir);

} // namespace ui
