/*
 * Keeps two histories in memory between a load and a save: the last location used for a class,
 * separately for 2D and 3D, and a list of inserted parts with their dates. Both live in
 * function-local statics and go to text files through readStoreFile and writeStoreFile, which
 * raise on failure, while the load and save methods log the error and carry on. GlobalInit and
 * Load fill the stores; GlobalFree and Save write and empty them, so changes made in between reach
 * the disk at that closing call.
 */
#include "nuvrelclient/ui/trees/History.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QSaveFile>
#include <map>
#include <memory>

namespace {

// Separates the fields of an inserted part's line. LoadFromString splits on it, so a field must
// not contain it.
const QChar char1(1);
// Both files are a few hundred lines; anything far larger is no such file.
constexpr qint64 maxStoreFileSize = 16 * 1024 * 1024;
// Limits the map both while loading and in SetLastLocation.
constexpr int maxLastLocations = 100000;

// Makes keys that differ just in case one entry, matching the case-insensitive search in
// InsertedStore.
struct CaseInsensitiveLess {
    bool operator()(const QString& a, const QString& b) const {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

// The text of a store file: empty when it is missing; raises EAbort when it cannot be read.
QString readStoreFile(const QString& fileName, bool& exists) {
    // Sets exists before anything can raise, so the caller can tell a missing file from an empty
    // one. The size is checked before reading, so an oversized file is not brought into memory.
    QFile file(fileName);
    exists = file.exists();
    if (!exists)
        return {};
    if (file.size() > maxStoreFileSize)
        RaiseAbort(QStringLiteral("файл %1 слишком велик").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        RaiseAbort(file.errorString());
    return DecodeTextBytes(file.readAll());
}

// Writes the lines, each ended by CR LF, after the mark, through a temporary file renamed at the end,
// so a failure never leaves a cut file; no lines: no file. Raises EAbort on failure.
void writeStoreFile(const QString& fileName, const QStringList& lines) {
    if (fileName.isEmpty())
        RaiseAbort(QStringLiteral("нет папки данных пользователя."));
    // An emptied history removes its file, and the next load then reports that there is no file.
    if (lines.isEmpty()) {
        if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
            RaiseAbort(QStringLiteral("не удаётся удалить %1").arg(fileName));
        return;
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QSaveFile file(fileName);
    // The two-byte mark goes first and the text follows as UTF-16LE. The target is replaced by
    // commit(); if a step before it fails, the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(Utf16LEMark, 2) != 2 ||
        file.write(EncodeUtf16LE(text)) < 0 || !file.flush() || !file.commit())
        RaiseAbort(file.errorString());
}

// ---- last locations ----

struct LastLocations {
    // key (document prefix + class OID) -> location
    std::map<QString, QString, CaseInsensitiveLess> entries;
};

LastLocations& lastLocations() {
    static LastLocations store;
    return store;
}

// The class OID of a "PART:" or "KTE:" location; false for other locations.
bool classOfLocation(const QString& location, QString& marker, QString& oid) {
    // Takes what stands between the marker and the next bracket: "PART:AB12[M8]" gives the marker
    // "PART:" and the class "AB12". PART: is tried first, and a marker without a bracket after it
    // ends the search with false.
    for (const QString m : {QStringLiteral("PART:"), QStringLiteral("KTE:")}) {
        const qsizetype at = location.indexOf(m);
        if (at < 0)
            continue;
        const qsizetype from = at + m.size();
        const qsizetype bracket = location.indexOf('[', from);
        if (bracket < 0)
            return false;
        marker = m;
        oid = location.mid(from, bracket - from);
        return true;
    }
    return false;
}

// ---- inserted parts ----

struct InsertedStore {
    // In order of adding, oldest first. The elements are held by pointer, so the addresses given
    // out by Element and to the listener stay valid when the vector grows.
    std::vector<std::unique_ptr<TLastInsertedElement>> elements;
    // Its second argument is true when a known part got a new date and false when a part was
    // added.
    TLastInsertedStorage::TOnChangeEvent listener;
    // Save writes the file when this is set; a load alone does not set it.
    bool changed = false;
    // Tells Save that the file holds lines missing from the list, so it must be copied before it
    // is overwritten.
    bool hadBadLines = false;

    // The location identifies a part, compared without regard to case. Gives -1 when there is
    // none.
    qsizetype indexOf(const QString& location) const {
        for (size_t i = 0; i < elements.size(); ++i)
            if (QString::compare(elements[i]->Location, location, Qt::CaseInsensitive) == 0)
                return qsizetype(i);
        return -1;
    }
};

InsertedStore& inserted() {
    static InsertedStore store;
    return store;
}

// A fixed form, so a saved date still reads after the user changes the locale. Fractions of a
// second are dropped.
const QString isoDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Tries the fixed form first, then the locale's forms from the fullest to the date alone, which is
// taken as midnight. Text that fits none of them raises, and Load then skips that line.
QDateTime readDate(const QString& text) {
    QDateTime date = QDateTime::fromString(text, isoDateFormat);
    if (date.isValid())
        return date;
    // Older files hold the date in the locale's short date and long time (without the time at
    // midnight).
    const QLocale locale;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    for (const QString& format : {shortDate + ' ' + locale.timeFormat(QLocale::LongFormat),
                                  shortDate + ' ' + locale.timeFormat(QLocale::ShortFormat)}) {
        date = locale.toDateTime(text, format);
        if (date.isValid())
            return date;
    }
    const QDate day = locale.toDate(text, shortDate);
    if (day.isValid())
        return QDateTime(day, QTime(0, 0));
    RaiseAbort(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

} // namespace

// ---- TLastAppliedParams ----

QString TLastAppliedParams::FileName() {
    const QString folder = GetLogFolder();
    // Without a folder the name stays empty: reading then finds no file, and writing raises.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("LastLoc.dat");
}

void TLastAppliedParams::GlobalInit() {
    auto& entries = lastLocations().entries;
    entries.clear();
    const QString fileName = FileName();
    bool exists = false;
    QString text;
    try {
        text = readStoreFile(fileName, exists);
    } catch (const std::exception& e) {
        LogWarningTo(QStringLiteral("LASTLOCATIONS LOAD...failed: ") + ExceptionMessage(e));
        return;
    }
    if (!exists) {
        LogEventTo(QStringLiteral("LASTLOCATIONS LOAD...ok(no file)"));
        return;
    }
    // A line is the two-character document prefix followed by the location. From "2DPART:AB12[M8]"
    // the marker is found at 2 and the bracket at 11, which gives the key "2DAB12" and the
    // location "PART:AB12[M8]".
    for (const QString& line : SplitTextLines(text)) {
        if (int(entries.size()) >= maxLastLocations)
            break;
        // Six characters are the prefix plus the four letters of PART; a shorter line cannot hold
        // a usable location.
        if (line.size() < 6)
            continue;
        QString marker;
        if (line.mid(2, 4) == QLatin1String("PART"))
            marker = QStringLiteral("PART:");
        else if (line.mid(2, 3) == QLatin1String("KTE"))
            marker = QStringLiteral("KTE:");
        else
            continue;
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        const qsizetype from = at + marker.size();
        const qsizetype bracket = line.indexOf('[', from);
        if (bracket < 0)
            continue;
        const QString key = line.left(at) + line.mid(from, bracket - from);
        // emplace does not overwrite, so of two lines with the same key the first one counts.
        entries.emplace(key, marker + line.mid(from));
    }
}

void TLastAppliedParams::GlobalFree() {
    auto& entries = lastLocations().entries;
    QStringList lines;
    // The first two characters of a key are the document prefix, and with the location they form
    // the line that GlobalInit takes apart. The class is not written separately, as it is read
    // back out of the location.
    for (const auto& [key, location] : entries)
        lines << key.left(2) + location;
    try {
        writeStoreFile(FileName(), lines);
    } catch (const std::exception& e) {
        LogWarningTo(QStringLiteral("LASTLOCATIONS SAVE...failed: ") + ExceptionMessage(e));
    }
    entries.clear();
}

void TLastAppliedParams::SetLastLocation(const QString& location, const QString& docKind) {
    QString marker, oid;
    // A location without a class in it has no key, so it is ignored.
    if (!classOfLocation(location, marker, oid))
        return;
    const QString prefix = docKind == QLatin1String("3DSolid") ? QStringLiteral("3D") : QStringLiteral("2D");
    auto& entries = lastLocations().entries;
    const QString key = prefix + oid;
    const auto found = entries.find(key);
    // A known class takes the new location even when the map is full; the limit stops new keys
    // alone.
    if (found != entries.end())
        found->second = location;
    else if (int(entries.size()) < maxLastLocations)
        entries.emplace(key, location);
}

QString TLastAppliedParams::GetLastLocation(const QString& docKind, const QString& classOID) {
    const QString prefix = docKind == QLatin1String("2D") ? QStringLiteral("2D") : QStringLiteral("3D");
    const auto& entries = lastLocations().entries;
    const auto found = entries.find(prefix + classOID);
    return found == entries.end() ? QString() : found->second;
}

// ---- TLastInsertedElement ----

QString TLastInsertedElement::AsString() const {
    // The date is also followed by a separator, so a split gives five fields, the last one empty.
    // LoadFromString asks for four and accepts lines with or without that ending.
    return Location + char1 + Designation + char1 + Params + char1 + Date.toString(isoDateFormat) + char1;
}

void TLastInsertedElement::LoadFromString(const QString& line) {
    const QStringList fields = line.split(char1);
    if (fields.size() < 4)
        RaiseAbort(QStringLiteral("строка истории неполна"));
    // The date is the one field that can fail, so it is read before any member is set and a bad
    // line leaves the element unchanged.
    const QDateTime date = readDate(fields[3]);
    Location = fields[0];
    Designation = fields[1];
    Params = fields[2];
    Date = date;
}

// ---- TLastInsertedStorage ----

QString TLastInsertedStorage::FileName() {
    const QString folder = GetLogFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("LastInserted.dat");
}

// Adds a part, or renews the date of one with the same location. In the second case its place,
// designation and parameters stay as they are, so the limit drops parts by order of adding and not
// by date. The catch also covers exceptions from the listener.
void TLastInsertedStorage::JustInserted(const QString& location, const QString& designation,
                                        const QString& params) {
    try {
        InsertedStore& store = inserted();
        store.changed = true;
        const qsizetype at = store.indexOf(location);
        if (at >= 0) {
            TLastInsertedElement* element = store.elements[size_t(at)].get();
            element->Date = QDateTime::currentDateTime();
            if (store.listener)
                store.listener(element, true);
            return;
        }
        auto element = std::make_unique<TLastInsertedElement>();
        element->Location = location;
        element->Designation = designation;
        element->Params = params;
        element->Date = QDateTime::currentDateTime();
        // The address is taken before the move, after which element is null.
        TLastInsertedElement* added = element.get();
        store.elements.push_back(std::move(element));
        // The oldest part goes, and with it any pointer to that element handed out earlier.
        if (int(store.elements.size()) > MaxCount)
            store.elements.erase(store.elements.begin());
        if (store.listener)
            store.listener(added, false);
    } catch (const std::exception& e) {
        LogErrorTo(QStringLiteral("Error in TLastInsertedStorage.JustInserted: ") + ExceptionMessage(e));
    }
}

int TLastInsertedStorage::Count() {
    return int(inserted().elements.size());
}

TLastInsertedElement* TLastInsertedStorage::Element(int index) {
    auto& elements = inserted().elements;
    // The store keeps ownership, and an index outside the list gives null.
    return index >= 0 && size_t(index) < elements.size() ? elements[size_t(index)].get() : nullptr;
}

// Finds the element by address, not by location, and destroys it, so the caller's pointer is dead
// afterwards. An unknown pointer changes nothing, and the listener is not called.
void TLastInsertedStorage::DeleteElement(TLastInsertedElement* element) {
    auto& elements = inserted().elements;
    for (auto it = elements.begin(); it != elements.end(); ++it) {
        if (it->get() == element) {
            elements.erase(it);
            inserted().changed = true;
            return;
        }
    }
}

void TLastInsertedStorage::SetCallBackOnChange(TOnChangeEvent listener) {
    inserted().listener = std::move(listener);
}

void TLastInsertedStorage::Load() {
    InsertedStore& store = inserted();
    // The old contents go before the file is read, so a failed read leaves an empty list. The
    // listener is kept.
    store.elements.clear();
    store.changed = false;
    store.hadBadLines = false;
    bool exists = false;
    QString text;
    try {
        text = readStoreFile(FileName(), exists);
    } catch (const std::exception& e) {
        LogWarningTo(QStringLiteral("Error in TLastInsertedStorage.Load: ") + ExceptionMessage(e));
        return;
    }
    if (!exists) {
        LogEventTo(QStringLiteral("LASTINSERTED LOAD...ok(no file)"));
        return;
    }
    for (const QString& line : SplitTextLines(text)) {
        auto element = std::make_unique<TLastInsertedElement>();
        try {
            element->LoadFromString(line);
        } catch (const std::exception& e) {
            // One unreadable line must not cost the lines after it.
            LogWarningTo(QStringLiteral("Error in TLastInsertedStorage.Load: ") + ExceptionMessage(e));
            store.hadBadLines = true;
            continue;
        }
        // The first line of a location counts; later ones are dropped.
        if (store.indexOf(element->Location) >= 0)
            continue;
        store.elements.push_back(std::move(element));
        // Dropping from the front during the loop keeps the last MaxCount parts of a longer file.
        if (int(store.elements.size()) > MaxCount)
            store.elements.erase(store.elements.begin());
    }
}

// Writes the list if it changed, then empties the store and forgets the listener whether or not
// the write succeeded. To go on using the history, Load and SetCallBackOnChange must be called
// again.
void TLastInsertedStorage::Save() {
    InsertedStore& store = inserted();
    if (store.changed) {
        const QString fileName = FileName();
        try {
            if (store.hadBadLines && !fileName.isEmpty() && QFileInfo::exists(fileName)) {
                const QString bad = fileName + QStringLiteral(".bad");
                // QFile::copy does not overwrite, so an earlier copy has to go first. If the copy
                // fails, the raise skips the write and the unreadable lines stay in the original
                // file.
                QFile::remove(bad);
                if (!QFile::copy(fileName, bad))
                    RaiseAbort(QStringLiteral("не удаётся сохранить %1").arg(bad));
            }
            QStringList lines;
            for (const auto& element : store.elements)
                lines << element->AsString();
            writeStoreFile(fileName, lines);
        } catch (const std::exception& e) {
            LogWarningTo(QStringLiteral("Error in TLastInsertedStorage.Save: ") + ExceptionMessage(e));
        }
    }
    store.elements.clear();
    store.listener = nullptr;
    store.changed = false;
    store.hadBadLines = false;
}
