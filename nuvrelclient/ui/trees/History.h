#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// What the user did, kept across runs in files of the log folder.

// Per part class and document kind (2D or 3D), the location last applied. Its file is "LastLoc.dat".
class TLastAppliedParams {
public:
    // Makes the store and loads its file; GlobalFree writes the file and empties the store.
    static void GlobalInit();
    static void GlobalFree();
    // Records a "PART:" or "KTE:" location under its class; other locations are not recorded.
    static void SetLastLocation(const QString& location, const QString& docKind);
    // The location recorded for the class, or empty.
    static QString GetLastLocation(const QString& docKind, const QString& classOID);
    static QString FileName();
};

// One insertion of a part: its location is its key.
struct TLastInsertedElement {
    QString Location;
    QString Designation;
    // Filled by the history page when it shows the row; not stored.
    QString Description;
    QString Params;
    QDateTime Date;

    // One line of the history file without its line end; the date in ISO 8601.
    QString AsString() const;
    // Reads a line; a line without a readable date raises EAbort. Dates in the locale's short date and
    // long time, as older files hold them, are read too.
    void LoadFromString(const QString& line);
};

// The history of inserted parts, oldest first, at most MaxCount elements. Its file is
// "LastInserted.dat"; it is read when the library loads and written when it unloads.
class TLastInsertedStorage {
public:
    static constexpr int MaxCount = 1007;
    using TOnChangeEvent = std::function<void(TLastInsertedElement* element, bool existed)>;

    static void JustInserted(const QString& location, const QString& designation, const QString& params);
    static int Count();
    static TLastInsertedElement* Element(int index);
    static void DeleteElement(TLastInsertedElement* element);
    // The single listener: the last one set wins.
    static void SetCallBackOnChange(TOnChangeEvent listener);

    // Empties the store and reads the file. A line that cannot be read is skipped with a warning.
    static void Load();
    // Writes the file when the store changed since it was read (a file that held unreadable lines is
    // first kept aside as "LastInserted.dat.bad"), then empties the store and forgets the listener.
    static void Save();
    static QString FileName();
};
