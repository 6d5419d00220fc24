/*
 * Keeps one process-wide map of column orders, keyed by OID and size table name, and applies them
 * to grids and parameter trees. GlobalInit creates the map and fills it from the user's file;
 * outside the span up to GlobalFree, lookups find nothing and changes are ignored.
 * ChangeAttrSequence turns the visible filter columns into a stored order, which
 * SetColAttrSequence and SetAttrSequence replay later. The stored names are those of the parameter
 * table, so the tree, which shows translated texts, translates each one before comparing.
 * GlobalFree writes the whole map back in one go.
 */
#include "nuvrelclient/ui/AttrSequence.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextFiles.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/FilterGrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>

namespace {

const QString KeyMark = QStringLiteral("%$#");
const QString NameMark = QStringLiteral("$$&");

struct Entry {
    QString key;
    TSwap swap;
};

// Key (letter case ignored, as the platform's sorted lists compare) -> the entry under its first
// spelling.
std::unique_ptr<QMap<QString, Entry>>& swaps() {
    // A null pointer means "not running": GlobalInit fills it and GlobalFree empties it, so code
    // that can be called outside that span has to test it before touching the map.
    static std::unique_ptr<QMap<QString, Entry>> list;
    return list;
}

QString keyOf(const QString& oid, const QString& ortName) {
    return oid + KeyMark + ortName;
}

const TSwap* find(const QString& oid, const QString& ortName) {
    if (!swaps())
        return nullptr;
    // The map is keyed by lower-cased text, so every lookup, insert and removal has to lower the
    // key the same way. The returned pointer lasts only until that entry is removed or the list is
    // freed.
    const auto it = swaps()->constFind(keyOf(oid, ortName).toLower());
    return it == swaps()->constEnd() ? nullptr : &it->swap;
}

qint64 fileTime(const QString& path) {
    const QDateTime t = QFileInfo(path).lastModified();
    if (!t.isValid()) {
        LogWarningTo(QStringLiteral("GetFileCreationDate failed"));
        // Zero acts as "very old" in TakeTemplate: an unreadable template time does not beat the
        // user's file, while an unreadable user time lets a dated template win.
        return 0;
    }
    return t.toMSecsSinceEpoch();
}

// The template beside the library: "templates/swapfile.swp", letter case of both ignored.
QString templatePath() {
    const QDir libraryDir = QFileInfo(GetLibraryFileName()).absoluteDir();
    for (const QFileInfo& sub : libraryDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (sub.fileName().compare(QLatin1String("templates"), Qt::CaseInsensitive) != 0)
            continue;
        // A matching folder without the file does not end the search, since a case-sensitive file
        // system can hold both "templates" and "Templates".
        for (const QFileInfo& f : QDir(sub.filePath()).entryInfoList(QDir::Files))
            if (f.fileName().compare(TAttributeSequenceManager::FileName(), Qt::CaseInsensitive) == 0)
                return f.filePath();
    }
    return {};
}

// Copies the file over the target: written aside and renamed over it, so a copy that fails leaves the
// target as it was.
bool copyOver(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false; // the save file is discarded
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    return out.flush() && out.commit();
}

void load(const QString& userFile) {
    QFile f(userFile);
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QString& line : SplitTextLines(DecodeTextBytes(f.readAll()))) {
        // The key itself contains one mark, so the names start after the second. In
        // "A%$#B%$#x$$&y$$&" the marks are found at 1 and 5: the key is "A%$#B" and the names are
        // "x$$&y$$&". A line with fewer than two marks is skipped.
        const qsizetype first = line.indexOf(KeyMark);
        const qsizetype second = first < 0 ? -1 : line.indexOf(KeyMark, first + KeyMark.size());
        if (second < 0)
            continue;
        const QString key = line.left(second);
        const QString lower = key.toLower();
        // The first of several lines with the same key wins, even when they differ in letter case.
        if (!swaps()->contains(lower))
            swaps()->insert(lower, {key, TSwap(line.mid(second + KeyMark.size()))});
    }
}

} // namespace

TSwap::TSwap(const QString& ANames) : FParameters(ANames) {}

int TSwap::Count() const {
    // Each name is closed by a delimiter, so "A$$&B$$&" counts 2 although splitting it gives three
    // pieces, the last one empty. The loops below stop at Count() to leave that piece out.
    return int(FParameters.count(FDelimiter));
}

QString TSwap::GetParam(int AIndex) const {
    const QStringList names = FParameters.split(FDelimiter);
    return AIndex >= 0 && AIndex < Count() ? names[AIndex] : QString();
}

int TSwap::ParamPosIndex(const QString& AName) const {
    const QStringList names = FParameters.split(FDelimiter);
    for (int i = 0; i < Count(); ++i)
        if (names[i] == AName)
            return i + 1;
    return -1;
}

void TAttributeSequenceManager::GlobalInit() {
    swaps() = std::make_unique<QMap<QString, Entry>>();
    const QString folder = GetLogFolder();
    // Without a log folder the list stays empty but usable, so orders can still be set and applied
    // during the run.
    if (folder.isEmpty())
        return;
    const QString userFile = folder + FileName();
    // The template has to be taken before loading, otherwise a newer one would only show in the
    // next run.
    TakeTemplate(templatePath(), userFile);
    if (QFileInfo::exists(userFile))
        load(userFile);
}

void TAttributeSequenceManager::TakeTemplate(const QString& TemplateFile, const QString& UserFile) {
    if (TemplateFile.isEmpty())
        return;
    const bool exists = QFileInfo::exists(UserFile);
    // Equal times keep the user's file. With the template at 200 and the user's file at 100 the
    // template is copied over it, and the orders stored there are replaced.
    if (exists && fileTime(TemplateFile) <= fileTime(UserFile))
        return;
    if (!copyOver(TemplateFile, UserFile))
        LogEventTo(
            (exists ? QStringLiteral("FAILED COPY SWAPFILE2: ") : QStringLiteral("FAILED COPY SWAPFILE1: ")) +
            TemplateFile);
}

void TAttributeSequenceManager::GlobalFree() {
    try {
        if (swaps() && !swaps()->isEmpty()) {
            QString text;
            // The spelling kept in the entry is written, not the lower-cased map key.
            for (const Entry& e : std::as_const(*swaps()))
                text += e.key + KeyMark + e.swap.commatext() + QStringLiteral("\r\n");
            // Written aside and renamed, so a failed write never leaves the user's orders half written.
            QSaveFile file(GetLogFolder() + FileName());
            if (!file.open(QIODevice::WriteOnly) || file.write(Utf16LEMark, 2) != 2 ||
                file.write(EncodeUtf16LE(text)) < 0 || !file.flush() || !file.commit())
                throw std::runtime_error(file.errorString().toStdString());
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("SwapperObj Destroy: ") + ExceptionMessage(e));
    }
    // Outside the try block, so the list is freed even when saving failed.
    swaps().reset();
}

bool TAttributeSequenceManager::PTHasCustomAttrSequence(const QString& AOID, const QString& AOrtName) {
    return find(AOID, AOrtName) != nullptr;
}

int TAttributeSequenceManager::GetColPosIndex(const QString& AOID, const QString& AOrtName,
                                              const QString& AColName) {
    const TSwap* swap = find(AOID, AOrtName);
    return swap ? swap->ParamPosIndex(AColName) : -1;
}

void TAttributeSequenceManager::ChangeAttrSequence(const QString& AOrtName, const QString& AOID,
                                                   const TFilterGrid& AFilters, const TParamTable& APT) {
    if (!swaps())
        return;
    QString names;
    for (int v = 0; v < AFilters.ColumnCount(); ++v) {
        // The walk goes by displayed place v, not by column number, so the names are joined in the
        // order the user sees.
        const int c = AFilters.ColumnAt(v);
        if (c < 0 || AFilters.tlFilters->isColumnHidden(c))
            continue;
        const int tag = AFilters.TagOf(c);
        // The tag is the column's index in the parameter table; columns whose tag lies outside it
        // are no parameters and stay out of the order.
        if (tag >= 0 && tag < APT.ColCount())
            names += APT.GetColName(tag) + NameMark;
    }
    const QString key = keyOf(AOID, AOrtName);
    swaps()->remove(key.toLower());
    swaps()->insert(key.toLower(), {key, TSwap(names)});
}

bool TAttributeSequenceManager::SetColAttrSequence(const QString& AOID, const QString& AOrtName,
                                                   TFilterGrid& AGrid, const TParamTable& APT) {
    const TSwap* swap = find(AOID, AOrtName);
    if (!swap)
        return false;
    // Works on a copy, because find() returns a pointer into the map that would dangle if the
    // entry were replaced while columns are being moved.
    const TSwap order = *swap;
    for (int c = 0; c < AGrid.ColumnCount(); ++c) {
        const int tag = AGrid.TagOf(c);
        if (AGrid.BandOf(c) != 0 || tag < 0 || tag >= APT.ColCount())
            continue;
        const int p = order.ParamPosIndex(APT.GetColName(tag));
        // ParamPosIndex counts from 1 and MoveColumn gets a place counted from 0: the name stored
        // second goes to place 1. A name that is not stored gives -1 and its column is not moved.
        if (p > 0)
            AGrid.MoveColumn(c, p - 1);
    }
    return true;
}

void TAttributeSequenceManager::SetAttrSequence(const QString& AOID, QTreeWidget* ATree) {
    if (ATree)
        SetAttrSequence(AOID, ATree->invisibleRootItem());
}

void TAttributeSequenceManager::SetAttrSequence(const QString& AOID, QTreeWidgetItem* ARoot) {
    if (!ARoot || !swaps())
        return;
    for (int t = 0; t < ARoot->childCount(); ++t) {
        QTreeWidgetItem* ort = ARoot->child(t);
        const QString ortName = ort->text(1);
        const TSwap* swap = find(AOID, ortName);
        if (!swap)
            continue;
        try {
            // Places are filled from the top. Rows A, B, C with the stored order C, A, B: C is
            // found at 2 and put at 0, then A and B already stand at 1 and 2. Rows the order does
            // not name end up below.
            for (int i = 0; i < swap->Count(); ++i) {
                const QString shown = TranslateDataText(swap->GetParam(i));
                int at = -1;
                for (int k = 0; k < ort->childCount() && at < 0; ++k)
                    if (ort->child(k)->text(0) == shown)
                        at = k;
                // One missing name condemns the whole order: the exception leaves the loop and the
                // entry is dropped below, so it is not tried again.
                if (at < 0 || i >= ort->childCount())
                    throw std::runtime_error("no such row");
                if (at != i)
                    ort->insertChild(i, ort->takeChild(at));
            }
        } catch (const std::exception&) {
            LogWarningTo(QStringLiteral("Can't swap params\r\nOID= ") + AOID);
            // This destroys the object swap points to; the pointer must not be used after it. The
            // next round looks up its own.
            swaps()->remove(keyOf(AOID, ortName).toLower());
        }
    }
}

QStringList TAttributeSequenceManager::Entries() {
    QStringList out;
    if (swaps())
        for (const Entry& e : std::as_const(*swaps()))
            out << e.key + KeyMark + e.swap.commatext();
    return out;
}
