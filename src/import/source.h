#pragma once
// The import's sources: a pack, or a loose state file as a pack of one,
// each read front to back once by the scan and once more by the writing.

#include "import/entryname.h"
#include "platform/failure.h"

#include <QString>

#include <memory>

namespace import {

// One entry of a source as the scan sees it.
struct Entry {
    qint64 index = 0;
    EntryName name;
    bool file = false;           // an ordinary file, so name counts
    bool counted = true;         // folders are flattened, not skipped
    Skip kind = Skip::NotAState; // why it is no file, when it is none
    qint64 declaredSize = -1;
};

// A pack or a loose file, read front to back once.
class Source {
  public:
    virtual ~Source() = default;
    // The next entry; false at the end, and where the source cannot be
    // read, which failure() then tells.
    virtual bool next(Entry& entry) = 0;
    // Up to max bytes of the current entry; 0 at its end, -1 on failure.
    virtual qint64 read(char* data, qint64 max) = 0;
    // How much of the source's own bytes have been read, for progress.
    [[nodiscard]] virtual qint64 consumed() const = 0;
    // Why the source could not be read; no failure until then.
    [[nodiscard]] const platform::Failure& failure() const { return m_failure; }

  protected:
    platform::Failure m_failure;
};

// A loose state file by its name, else a pack.
[[nodiscard]] std::unique_ptr<Source> openSource(const QString& path);
[[nodiscard]] bool isLooseState(const QString& path);

} // namespace import
