#pragma once
// Earlier versions of every slot. Each state the program sees is kept, with
// its picture, in a folder beside the state directory before anything can
// replace it, so that a state overwritten by mistake can be brought back.
//
// The folder holds the bytes once per content, named by a hash of them
// (objects/), and one small text record per version, in a folder of the
// game and the machine that kept it (records/<game ID>@<machine>/), so that
// a damaged record costs that one version, the folder can always be read
// again from what is in it, and machines may share it. The names a player
// gives states are records of their own there too, each written once.
// Nothing read from the folder is trusted: names are checked, and content
// is compared with its hash before it is written back.

#include "platform/failure.h"
#include "sstates/statedir.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

namespace history {

// Beside sstates, in the folder that holds it, so that a copy of the
// emulator's folder keeps the versions too.
inline const QString kFolderName = QStringLiteral("sstates-versions");
// The newest versions of each slot kept; older ones are dropped first.
inline constexpr int kKeptPerSlot = 30;
// The emulator writes a slot's state and picture one after the other, within
// milliseconds: a slot is taken once neither has changed for this long.
// Short, so that a player saving every second keeps every save (at a
// second's wait, saves 1.2 s apart kept one in five).
inline constexpr int kSettleMs = 300;
// The free space left to the emulator's own saves: versions are taken in
// only while at least the larger of these stays free.
inline constexpr qint64 kReserveBytes = 64 * 1024 * 1024;
inline constexpr int kReserveStates = 4; // times the largest state

struct Version {
    QString stateName;  // the slot's state file, "SLUS_012.34.000"
    QDateTime saved;    // when the emulator wrote the state
    qint64 size = 0;    // of the state
    QByteArray state;   // the object name of the state: a hash of its bytes in hex
    QByteArray picture; // that of its picture; empty when it had none
    // When the folder first kept it (its record's file time), in ms: the
    // order of a slot's versions, whatever time the state came with. 0, the
    // oldest, for a time ahead of any clock (a planted record), which never
    // crowds out the real ones.
    qint64 kept = 0;
    // Kept from the launch ID's slot after a launch of the game it is listed
    // for: the player's progress from that launch.
    bool played = false;
    // The name the player gave its state's bytes; empty when none.
    QString name;
    // Where it was kept when not on this machine: the host name of the
    // machine whose records a sync engine carried here, or the device (or
    // host) that a sync engine's conflict copy in sstates is named after.
    // Empty for this machine's own versions, and for a conflict copy whose
    // name gives no device.
    QString machine;
    // Kept from a sync engine's conflict copy of the slot's state in
    // sstates, not from the slot itself.
    bool conflictCopy = false;
    // The folder's name for the machine whose records hold it (Machine::id);
    // empty for a record of a folder from before machines were told apart,
    // which is this machine's.
    QString machineId;
};

// A machine that shares the folder: a sync engine may carry the folder
// between a player's machines, and each writes under names of its own.
struct Machine {
    QString id;   // 16 hex digits, the same at every start of the machine
    QString host; // its host name, as the other machines show it
};
// This machine: its ID is a hash of the system's own ID for it (or of its
// host name where the system has none), so no other machine has it and
// nothing of the system's ID is given away.
[[nodiscard]] Machine thisMachine();

// The longest name a state takes, in characters.
inline constexpr int kNameMaxLength = 80;
// A name as it is kept and shown: what was typed, without the characters
// that would move the cursor or make it read as another text, trimmed, and
// no longer than kNameMaxLength.
[[nodiscard]] QString cleanName(const QString& typed);

struct TakeIn {
    int kept = 0;         // versions new to the folder
    QStringList changing; // states that changed while they were copied: take them again later
    // Left for later, as the disk is nearly full: the emulator's next save
    // needs the room more.
    bool nearlyFull = false;
    platform::Failure failure; // the folder could not be written; nothing partial is left
};

class Folder {
  public:
    // The folder of versions for the state directory stateDir.
    explicit Folder(const QString& stateDir);
    [[nodiscard]] QString path() const { return m_path; }
    // The machine this folder writes as: thisMachine() by default.
    void setMachine(Machine machine) { m_machine = std::move(machine); }
    [[nodiscard]] const Machine& machine() const { return m_machine; }
    // Where this machine's records of a game are.
    [[nodiscard]] QString ownRecordDir(const QString& gameId) const;
    // A slot whose state or picture changed less than this long ago is
    // reported as changing, not kept: the emulator writes the two one after
    // the other. None by default, as when the emulator does not run.
    void setSettleMs(int ms) { m_settleMs = ms; }
    // The lock its owner holds for each whole operation on the folder
    // (SharedFolder). A take-in lets go of it while it reads and hashes
    // states, which touches nothing but the new objects, so that a menu or
    // a command on the window's thread waits for a record's writing at the
    // most, never for a whole first take-in.
    void setLock(std::mutex* lock) { m_lock = lock; }
    // The free space a take-in leaves: the larger of minimum and timesLargest
    // times the largest state. The defaults by default.
    void setReserve(qint64 minimum, int timesLargest)
    {
        m_reserve = minimum;
        m_reserveStates = timesLargest;
    }

    // Keeps every state of the directory, with its picture, that the folder
    // does not hold yet. A state whose size and time are those it had when
    // it was last kept is not read again.
    [[nodiscard]] TakeIn takeIn();
    // The same for the named states only (names of slot states), for a
    // command that is about to replace them: a slot still settling is
    // waited for, once.
    [[nodiscard]] TakeIn takeIn(const QStringList& stateNames);

    // The versions kept of one slot's state, newest first.
    [[nodiscard]] std::vector<Version> versions(const QString& stateName) const;
    // Those that differ from what the slot holds now, newest first, with
    // the states saved in the launch ID's same slot after a launch of the
    // slot's game (played).
    [[nodiscard]] std::vector<Version> earlierVersions(const QString& stateName);

    // The newest progress of a launch among the slot's earlier versions when
    // it was saved after what the slot holds (or the slot is empty): the
    // player's progress not yet brought home. Nothing when there is none.
    [[nodiscard]] std::optional<Version> progressNotBroughtHome(const QString& stateName);
    // The newest of the slot's earlier versions that another machine kept,
    // when it was saved after what the slot holds (or the slot is empty):
    // the player went on playing elsewhere. Nothing when there is none.
    [[nodiscard]] std::optional<Version> newerElsewhere(const QString& stateName);

    // What the game's versions take on disk: the objects (states and
    // pictures) its records name, each counted once, and those of the
    // launch ID's versions that are the game's progress.
    [[nodiscard]] qint64 gameBytes(const QString& gameId) const;

    // The name of the state the slot holds now, as it was last given; empty
    // when it has none or is not kept yet.
    [[nodiscard]] QString nameOf(const QString& stateName);
    // Gives the state the slot holds now a name, kept with its bytes: it
    // stays with them when the slot is overwritten and comes back with
    // them. The state is kept first; an empty name removes the name.
    [[nodiscard]] platform::Failure setName(const QString& stateName, const QString& name);
    // Every name given to the game's states, newest name of each, for
    // finding a game by them.
    [[nodiscard]] QStringList gameNames(const QString& gameId) const;
    // The same for every game at once, by game ID: one walk of the folder.
    // Both read the disk alone, so a Folder of its own may read them while
    // the shared one is in use.
    [[nodiscard]] QHash<QString, QStringList> allNames() const;

    // Whether the folder holds the bytes path has now: a slot's state or
    // picture in the state directory, kept and unchanged since.
    [[nodiscard]] bool holds(const QString& path);

    // Where the bytes of that hash are kept (a version's state or picture).
    [[nodiscard]] QString objectPath(const QByteArray& hash) const;

    // That the game was launched now: what the emulator saves under the
    // launch ID from here on is its progress. A launch of one slot puts it
    // into the launch ID's first: what is saved there belongs to that slot.
    // `copies` are the launch ID's states the launch has just written.
    [[nodiscard]] platform::Failure noteLaunch(const QString& gameId, int slot = 0,
                                               const QStringList& copies = {});

    // Writes the version back into its slot, state and picture together:
    // both are written beside their targets first and then renamed in, so
    // a failure leaves the slot as it was. What the slot held is kept as a
    // version first; where that cannot be done, nothing is changed. What it
    // held that the folder does not hold (a state too big to keep) goes to
    // the trash, and where the trash cannot take it, nothing is changed.
    // Into the slot of stateName, or, when that is empty, the one it was kept from.
    [[nodiscard]] platform::Failure restore(const Version& version,
                                            const QString& stateName = QString());

  private:
    struct Seen {
        qint64 size = -1;
        qint64 mtime = 0;
        qint64 pictureSize = -1;
        qint64 pictureMtime = 0;
        // Each file's own stamp (platform::FileStat); -1 where a folder
        // written before did not note it.
        qint64 stamp = -1;
        qint64 pictureStamp = -1;
        QByteArray state;
        QByteArray picture;
        // Where the picture is read from when it is not beside the state
        // under the emulator's name (a conflict copy's); not kept.
        QString pictureFile;
        [[nodiscard]] bool sameFiles(const Seen& o) const
        {
            const auto same = [](qint64 a, qint64 b) { return a == b || a < 0 || b < 0; };
            return size == o.size && mtime == o.mtime && pictureSize == o.pictureSize &&
                   pictureMtime == o.pictureMtime && same(stamp, o.stamp) &&
                   same(pictureStamp, o.pictureStamp);
        }
    };
    enum class Kept { Unchanged, New, Changing, Gone, TooBig, Failed };
    // A state and its picture read into the folder's objects, not yet recorded.
    struct Taken {
        Kept kept = Kept::Failed;
        Seen seen;
        platform::Failure failure;
    };

    // leavingRoom: what would take the room the emulator needs is left for
    // later.
    [[nodiscard]] TakeIn takeIn(const std::vector<std::pair<QString, Seen>>& states, bool tidy,
                                bool leavingRoom);
    [[nodiscard]] Seen look(const QString& stateName) const;
    [[nodiscard]] Taken take(const QString& stateName, Seen now, QByteArray& buffer) const;
    // Leaves out of todo what would take the room the emulator needs.
    void leaveRoom(const std::vector<std::pair<QString, Seen>>& states,
                   std::vector<std::pair<QString, Seen>>& todo, TakeIn& result) const;
    [[nodiscard]] Kept commit(const QString& stateName, const Taken& taken,
                              platform::Failure& failure);
    [[nodiscard]] Kept keep(const QString& stateName, platform::Failure& failure);
    // The same, for a slot about to be replaced: one still settling is
    // waited for, once.
    [[nodiscard]] Kept keepSettled(const QString& stateName, platform::Failure& failure);
    [[nodiscard]] platform::Failure ensureFolder();
    // The one way a folder or file is made in the folder (objects.cpp),
    // each no more readable than the states it holds.
    //
    // Makes a folder and those above it; the failure says the system's reason.
    [[nodiscard]] platform::Failure makeFolder(const QString& path) const;
    // Creates a file that no other has the name of, written beside it and
    // renamed in, so that no partial file ever has its name; narrowed to
    // origin's permissions where they are given.
    [[nodiscard]] platform::Failure
    writeNew(const QString& target, const QByteArray& bytes,
             std::optional<QFileDevice::Permissions> origin = std::nullopt) const;
    // Replaces a file of the folder with text, written beside it and renamed
    // in. A symbolic link in its place is replaced, never written through: a
    // copied folder may carry one to any file of the player's.
    [[nodiscard]] platform::Failure replaceFile(const QString& path, const QByteArray& text) const;
    // The first link among the folders from the folder of versions down to
    // path, the folder itself left out; empty when there is none. The
    // folder may be a link a player put beside sstates to keep the versions
    // on another disk; a link inside it leads out of it, and nothing is
    // written, read or removed through one.
    [[nodiscard]] QString linkOnTheWay(const QString& path) const;
    // Who may use the folder's folders, and its files: no one the state
    // directory keeps out.
    [[nodiscard]] QFileDevice::Permissions folderPermissions() const;
    [[nodiscard]] QFileDevice::Permissions filePermissions() const;
    // Whether the object of that hash is there, of that size (-1: any): a
    // version whose bytes are not all there is not offered.
    [[nodiscard]] bool isWhole(const QByteArray& hash, qint64 size) const;
    // The size of the object of that hash; -1 when it is not there.
    [[nodiscard]] qint64 objectSize(const QByteArray& hash) const;
    // Whether two object names name the same bytes, and two versions the
    // same state and picture.
    [[nodiscard]] bool sameObject(const QByteArray& a, const QByteArray& b) const;
    [[nodiscard]] bool sameContent(const Version& a, const Version& b) const;
    // Copies a file into objects/ under its hash; the hash, or nothing when
    // the file changed while it was read (changing) or could not be kept.
    [[nodiscard]] QByteArray storeObject(const QString& path, qint64 size, qint64 mtime,
                                         QByteArray& buffer, bool& changing,
                                         platform::Failure& failure) const;
    // A folder of a game's records, and the machine whose it is (empty for
    // one from before machines were told apart, which is this machine's).
    struct RecordDir {
        QString path;
        QString machineId;
    };
    // Every folder of the game's records: this machine's, then the others'.
    [[nodiscard]] std::vector<RecordDir> recordDirs(const QString& gameId) const;
    // The machines that have written to the folder, by ID: their host names.
    [[nodiscard]] QHash<QString, QString> machines() const;
    // Says in the folder which host this machine is, where it does not yet.
    void announceMachine();
    [[nodiscard]] bool isOwn(const Version& v) const
    {
        return v.machineId.isEmpty() || v.machineId == m_machine.id;
    }
    // The names given to the game's states, by the object name of the state
    // they name: the newest record of each of every machine, empty names
    // left out.
    [[nodiscard]] QHash<QByteArray, QString> readNames(const QString& gameId) const;
    // Gives each version the name of its state's bytes.
    void putNames(std::vector<Version>& versions) const;
    [[nodiscard]] platform::Failure writeRecord(const Version& v);
    // The records in dir, of one state or (an empty name) all of them,
    // with the time of each record's file as when they were kept.
    // Remembered, unless told not to (a sweep that reads every record once).
    [[nodiscard]] std::vector<Version> readRecords(const QString& dir, const QString& stateName,
                                                   bool remember = true) const;
    [[nodiscard]] std::optional<Version> readRecord(const QString& dir,
                                                    const QString& fileName) const;
    [[nodiscard]] std::vector<Version> readRecords(const RecordDir& dir, const QString& stateName,
                                                   const QHash<QString, QString>& hosts) const;
    // The versions of a slot whose bytes are all there, newest first: this
    // machine's alone, or every machine's.
    [[nodiscard]] std::vector<Version> versions(const QString& stateName, bool ownOnly) const;
    // The launches noted, oldest first: when, and which game.
    struct Launch {
        qint64 at = 0;
        QString gameId;
        int slot = 0; // the one slot launched, 0 for all of them
        QString fileName;
    };
    // Those of one machine; this machine's by default.
    [[nodiscard]] std::vector<Launch> launches(const QString& machineId = QString()) const;
    using Launches = QHash<QString, std::vector<Launch>>; // by machine ID, this one's under ""
    [[nodiscard]] const std::vector<Launch>& launchesOf(const Version& v, Launches& noted) const;
    // A slot's own versions and the launch ID's that are its progress
    // (played), newest first: this machine's alone, or every machine's.
    [[nodiscard]] std::vector<Version> slotVersions(const QString& stateName, Launches& noted,
                                                    bool ownOnly) const;
    // The game's slot whose progress a version of the launch ID's slot may be:
    // the one the launch before it put there. Empty when there is none.
    [[nodiscard]] static QString progressOf(const Version& v, const std::vector<Launch>& noted);
    // Drops the oldest versions beyond the slot's bound. The launch ID's
    // versions that are a game's progress count towards that game's slot,
    // never towards the launch ID's, whose traffic is every game's.
    void dropBeyondBound(const QString& stateName);
    void dropRecord(const Version& v);
    void dropUnreferencedObjects();
    // Drops the name records of states no record names any more: a name
    // goes with the last version of its state.
    void dropUnreferencedNames(const QSet<QByteArray>& referenced);
    void readSeen();
    void writeSeen();

    sstates::StateDir m_stateDir;
    QString m_path;
    Machine m_machine;
    bool m_announced = false;
    // The folder says its layout is of a later build: nothing is dropped
    // from it, as what that build's records name is not known.
    bool m_laterLayout = false;
    QHash<QString, Seen> m_seen;
    bool m_seenRead = false;
    bool m_seenChanged = false;
    bool m_dropped = false;
    int m_settleMs = 0;
    qint64 m_reserve = kReserveBytes;
    int m_reserveStates = kReserveStates;
    QSet<QString> m_made; // record folders made by this object
    // The records read, by folder and file name, and the sizes of the
    // objects found: neither ever changes once written, and a slot of a
    // thousand versions is then read in a moment.
    mutable QHash<QString, QHash<QString, Version>> m_readRecords;
    mutable QHash<QByteArray, qint64> m_objectSizes;
    // The host names read from machines/, by file name; none where the file names none.
    mutable QHash<QString, std::optional<QString>> m_hostsRead;
    std::mutex* m_lock = nullptr;
};

// The one folder of versions of a running program, used from the take-in's
// thread and the window's: each whole operation (a take-in, a slot's menu, a
// restore, a launch's keeping) has it alone, so that one cache of what has
// been seen serves them all and no tidying of one removes what another is
// about to record. Slots settle as the emulator writes them.
class SharedFolder {
  public:
    explicit SharedFolder(const QString& stateDir)
        : m_folder(stateDir)
    {
        m_folder.setSettleMs(kSettleMs);
        m_folder.setLock(&m_inUse);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    // The folder, held for as long as the Use lives.
    class Use {
      public:
        Use(std::mutex& inUse, Folder& folder)
            : m_lock(inUse)
            , m_folder(folder)
        {
        }
        [[nodiscard]] Folder* operator->() const { return &m_folder; }
        [[nodiscard]] Folder& operator*() const { return m_folder; }

      private:
        std::unique_lock<std::mutex> m_lock;
        Folder& m_folder;
    };
    [[nodiscard]] Use use() { return Use(m_inUse, m_folder); }

  private:
    std::mutex m_inUse;
    Folder m_folder;
};

} // namespace history
