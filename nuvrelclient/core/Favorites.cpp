// The favourites of the content model: the file "bookmarks23.dat" in the log folder, one line per
// favourite or favourites folder, fields separated by char 1: name, location (char 1 written as char 2),
// flags (bit 0 folder, bits 1 and up the target's node type), number, parent number, picture file.

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/TextFiles.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/ui/NodeImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

// Char 1 separates the fields of a line, so a char 1 inside a location is stored as char 2 and
// turned back on reading. Both directions use this pair, and changing either constant makes the
// existing files unreadable.
const QChar char1(1);
const QChar char2(2);
const QString favoriteFile = QStringLiteral("bookmarks23.dat");
const QString folderLocation = QStringLiteral("folder");
// A favourites file is a few hundred lines; anything far larger is no favourites file.
constexpr qint64 maxFavoriteFileSize = 16 * 1024 * 1024;

// Ends the reading of the file at the first line that cannot be used. It is thrown and caught
// within LoadFavorite, so callers never see it.
class EFavoriteLine : public std::runtime_error {
public:
    explicit EFavoriteLine(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Keeps the file that could not be read whole aside, so the next write cannot silently drop what
// was not read.
void keepAside(const QString& fileName) {
    // There is one copy under a fixed name, and a newer failure replaces the older one. The old
    // copy has to be removed first because QFile::copy does not overwrite an existing file.
    const QString bad = fileName + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!QFile::copy(fileName, bad))
        LogErrorTo(QStringLiteral("ERROR IN LOAD FAVORITE: cannot keep a copy as ") + bad);
}

} // namespace

// The folder and the name are joined without a separator, so GetLogFolder must return its path
// with one at the end. An empty result means there is no folder: LoadFavorite treats that like a
// missing file, SaveFavorite reports it as an error.
QString TContent::FavoriteFileName() {
    const QString folder = GetLogFolder();
    return folder.isEmpty() ? QString() : folder + favoriteFile;
}

// Marks each favourite as deleted and takes it out of the look-up by OID before the list is
// emptied. The root is among those that must leave the index, since LoadFavorite adds a new one
// under the same fixed OID.
void TContent::ClearFavorite() {
    TFavInstances& favorites = FavInstances();
    for (int i = 0; i < favorites.Count(); ++i) {
        TFavoriteNode* node = favorites.GetNode(i);
        node->SetDeleted(true);
        // The node itself lives until the next Clear; only the look-ups forget it.
        if (GetNodeByOID(node->OID()) == node)
            DropFromIndex(node);
    }
    favorites.Clear();
}

// Rebuilds the favourites from the file: the root comes first, then one node per line in file
// order. A line can only name a parent that was read before it, which is the order SaveFavorite
// writes. The root exists even when the file is missing or unreadable.
void TContent::LoadFavorite() {
    ClearFavorite();
    auto* root = static_cast<TFavoriteNode*>(AddNode(nodeid::FavoriteRoot, QStringLiteral("Избранное"), -1,
                                                     nodetype::FavoriteFolder, nodeid::Null));
    // Number 0 belongs to the root, so a line with parent number 0 finds it through the same
    // look-up as a line inside another folder.
    root->SetFavNumber(0);
    root->SetFavNodeType(nodetype::FavoriteFolder);
    root->SetLocation(folderLocation);
    root->SetExpanded(true);
    LoadNodeImages(root);

    const QString fileName = FavoriteFileName();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        LogEventTo(QStringLiteral("LOAD FAVORITE: FILE DOES NOT EXISTS"));
        return;
    }
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EFavoriteLine(
                QStringLiteral("файл «%1» не открывается: %2").arg(fileName, file.errorString()));
        // The size is checked before readAll, so an oversized file is never taken into memory.
        if (file.size() > maxFavoriteFileSize)
            throw EFavoriteLine(
                QStringLiteral("файл «%1» больше %2 байт.").arg(fileName).arg(maxFavoriteFileSize));
        const QStringList lines = SplitTextLines(DecodeTextBytes(file.readAll()));
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QStringList fields = lines[n].split(char1);
            if (fields.size() < 6)
                throw EFavoriteLine(QStringLiteral("в строке %1 меньше шести полей.").arg(n + 1));
            const QString& name = fields[0];
            const QString location = QString(fields[1]).replace(char2, char1);
            const int flags = StrToInt(fields[2]);
            const int number = StrToInt(fields[3]);
            const int parentNumber = StrToInt(fields[4]);
            // The picture is the last field, so whatever follows the fifth separator belongs to
            // it, further char 1 included.
            const QString picture = fields.mid(5).join(char1);
            QString parent = nodeid::FavoriteRoot;
            // A negative parent number puts the node directly under the root without a look-up.
            if (parentNumber >= 0) {
                const TFavoriteNode* p = FavInstances().FindNodeByNum(parentNumber);
                if (!p)
                    throw EFavoriteLine(QStringLiteral("в строке %1 родитель %2 не прочитан раньше.")
                                            .arg(n + 1)
                                            .arg(parentNumber));
                parent = p->OID();
            }
            // The flags are taken apart as SaveFavorite packs them: 10 is binary 1010, so bit 0
            // says no folder and 10 >> 1 gives node type 5. A folder is written as 1, which leaves
            // type 0.
            const bool isFolder = flags & 1;
            const quint8 target = NodeTypeOrNone(flags >> 1);
            // The cast is unchecked and relies on AddNode creating a TFavoriteNode for both of
            // these node types.
            auto* node = static_cast<TFavoriteNode*>(AddNode(
                NewGUIDName(), name, -1, isFolder ? nodetype::FavoriteFolder : nodetype::Favorite, parent));
            node->SetFavNumber(number);
            node->SetLocation(location);
            if (isFolder || target != 0) {
                node->SetFavNodeType(target);
                node->SetImageFile(picture);
            } else {
                // Flags 0 carry no node type, so the type and the picture come from the class
                // whose OID stands between ":" and "[" in the location. The class must already be
                // in the index; otherwise neither is set here.
                QString classId;
                ExtractBetween(QStringLiteral(":"), QStringLiteral("["), location, classId);
                if (const TAbstractNode* cls = GetNodeByOID(classId)) {
                    node->SetFavNodeType(cls->NodeType());
                    node->SetImageFile(cls->ImageFile());
                }
            }
            if (isFolder) {
                node->SetHasLoadedImage(true);
                LoadNodeImages(node);
            }
        }
    } catch (const std::exception& e) {
        LogFatalTo(QStringLiteral("ERROR IN LOAD FAVORITE: ") + ExceptionMessage(e));
        // The nodes added before the failing line stay in the tree, and the next SaveFavorite
        // would write just those. The copy is made here, when the QFile of the try block is
        // already closed.
        keepAside(fileName);
    }
}

// Orders the live favourites, renumbers them, builds the whole text in memory and then replaces
// the file in one step. Returns true without touching the file when HasFavorites reports none, and
// false after logging an error.
bool TContent::SaveFavorite() {
    if (!HasFavorites())
        return true;
    const TFavInstances& favorites = FavInstances();
    // Folders before their contents: a node joins once its parent is the root or already placed, so
    // favourites of a deleted folder are left out.
    QList<TFavoriteNode*> ordered;
    QSet<QString> placed;
    // Repeats until a pass places nothing. With the list [child, folder], the first pass places
    // the folder, the second the child, and the third ends the loop. Nodes whose parents form a
    // ring are never placed, so they cannot keep it running.
    for (bool added = true; added;) {
        added = false;
        for (int i = 0; i < favorites.Count(); ++i) {
            TFavoriteNode* node = favorites.GetNode(i);
            if (node->Deleted() || node->OID() == nodeid::FavoriteRoot || placed.contains(node->OID()))
                continue;
            if (node->ParentOID() == nodeid::FavoriteRoot || placed.contains(node->ParentOID())) {
                ordered.append(node);
                placed.insert(node->OID());
                added = true;
            }
        }
    }
    // Numbers start at 1 because 0 is the root's. All of them are set before the text is built,
    // since each line also reads its parent's number.
    for (qsizetype i = 0; i < ordered.size(); ++i)
        ordered[i]->SetFavNumber(int(i + 1));

    QString text;
    for (const TFavoriteNode* node : ordered) {
        const bool isFolder = node->NodeType() == nodetype::FavoriteFolder;
        int flags = 1;
        // The node type is kept only while the picture file can be found. Otherwise 0 is written,
        // and the next load asks the class named in the location instead.
        if (!isFolder)
            flags = FindNodePictureFile(node->ImageFile()).isEmpty()
                        ? 0
                        : 2 * NodeTypeOrNone(node->FavNodeType());
        const TAbstractNode* parent = GetNodeByOID(node->ParentOID());
        const auto* favParent = dynamic_cast<const TFavoriteNode*>(parent);
        const int parentNumber =
            node->ParentOID() == nodeid::FavoriteRoot || !favParent ? 0 : favParent->FavNumber();
        text += node->InternalName() + char1 + QString(node->Location()).replace(char1, char2) + char1 +
                QString::number(flags) + char1 + QString::number(node->FavNumber()) + char1 +
                QString::number(parentNumber) + char1 + node->ImageFile() + QStringLiteral("\r\n");
    }

    const QString fileName = FavoriteFileName();
    QString error;
    if (fileName.isEmpty()) {
        error = QStringLiteral("нет папки данных пользователя.");
    } else {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failure at any
        // step of the chain leaves the previous favourites file as it was.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(Utf16LEMark, 2) != 2 ||
            file.write(EncodeUtf16LE(text)) < 0 || !file.flush() || !file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        LogErrorTo(QStringLiteral("ERROR IN SAVE FAVORITE: ") + error);
        return false;
    }
    return true;
}
