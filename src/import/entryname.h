#pragma once
// Which names inside a pack of states may become files in the state
// directory: folders are flattened, and only the emulator's own names are
// taken.

#include <QByteArray>
#include <QString>

namespace import {

// Why an entry of a pack was left out. The order is the order of the summary.
enum class Skip {
    NotAState,         // a readme, a picture of another kind, anything not the emulator's
    PictureAlone,      // a thumbnail whose state is not in the pack
    Empty,             // no bytes: never a state nor a picture
    UnsafeName,        // absolute, climbs with "..", holds a separator or a NUL, or a device
    HiddenName,        // an emulator's name the game list would hide (a leading dot)
    StrangeCharacters, // an emulator's name with control or text direction characters
    NotUtf8,           // the name is not valid UTF-8
    Link,              // a symbolic or hard link
    NotOrdinary,       // a device, a FIFO, a socket
    Encrypted,         // needs a password
    Conflicting,       // the pack holds differing files of this name
    Repeated,          // the pack holds this file twice, with the same bytes
    AlreadyThere,      // the same bytes are in the state directory
    Declined,          // differs from the file there, which the player chose to keep
    AppearedMeanwhile, // a file of this name came into the directory during the import
};
inline constexpr int kSkipKinds = int(Skip::AppearedMeanwhile) + 1;

struct EntryName {
    bool taken = false;
    Skip skip = Skip::NotAState; // why not, when not taken
    QString fileName;            // the flattened name, when taken
    QString gameId;
    int slot = 0;         // 1 to 5
    bool picture = false; // the ".pic" beside a state
};

// The verdict on an entry's full path inside the pack, as UTF-8 bytes; a null
// array when the pack's name could not be read as UTF-8 at all.
[[nodiscard]] EntryName classifyEntryName(const QByteArray& utf8Path);

// A loose file's own name, as the file system gives it.
[[nodiscard]] EntryName classifyFileName(const QString& fileName);

} // namespace import
