#pragma once
// Importing packs of states from the window: the unpacking runs off the
// window's thread behind a progress dialog with Cancel, so the window keeps
// painting; the one question and the summary are the window's messages.

#include "sstates/titles.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace commands {
class Prompt;
}
namespace history {
class SharedFolder;
}

namespace ui {

// Imports the packs and loose state files at paths into stateDir and tells
// the player how it went, with what a drop brought that was not taken
// ("name: why"). A file it replaces whose bytes `versions` holds (when
// given) goes without the trash, as with every other command. The question
// and the summary name games with their `titles`. Returns at once; `done` is called
// with the games that got files, in list order, once the summary has been shown. An import whose
// owner goes meanwhile ends with the step under way, and `done` is not
// called.
void importPacks(commands::Prompt& platform, QWidget* owner, const QStringList& paths,
                 const QString& stateDir, std::shared_ptr<history::SharedFolder> versions,
                 sstates::Titles titles, const QStringList& notTaken,
                 std::function<void(const QStringList& games)> done);

// What was dragged onto the window.
struct DroppedFiles {
    QStringList importable; // packs and state files
    QStringList notTaken;   // "name: why"
};
// Whether the drag brings anything to import, by the names of its files.
[[nodiscard]] bool offersImport(const QList<QUrl>& urls);
// The files of a drop, each read as it is now.
[[nodiscard]] DroppedFiles sortDrop(const QList<QUrl>& urls);

// One import at a time. One asked for while another runs (a download that
// completes meanwhile, say) waits, and runs once those before it are done.
class ImportQueue {
  public:
    // A job calls this once it is done, at once or later.
    using Done = std::function<void()>;
    void run(std::function<void(const Done& done)> job);
    [[nodiscard]] bool busy() const { return m_busy; }

  private:
    void runNext();

    std::deque<std::function<void(const Done& done)>> m_waiting;
    bool m_busy = false;
};

} // namespace ui
