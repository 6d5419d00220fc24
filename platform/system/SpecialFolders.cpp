/*
 * Maps folder kinds to Qt's standard locations and finds or creates paths below them without
 * regard to letter case. getSpecialFolder joins the steps: specialFolderPath gives the base,
 * resolvePathIgnoringCase picks the spelling of each component, and the folders still absent are
 * then created.
 */
#include "platform/system/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
QString withSlash(QString p) {
    if (!p.isEmpty() && !p.endsWith('/'))
        p += '/';
    return p;
}
} // namespace

QString specialFolderPath(SpecialFolder kind) {
    switch (kind) {
    case SpecialFolder::RoamingAppData:
    case SpecialFolder::LocalAppData:
    case SpecialFolder::SharedAppData:
        return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    case SpecialFolder::Documents:
        return withSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    case SpecialFolder::Temp:
        return withSlash(QDir::tempPath());
    }
    return {};
}

QString canonicalFolderName(const QString& name) {
    static const char* const canonical[] = {"Vornik", "Vodudorud"};
    for (const char* c : canonical)
        if (name.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(c);
    return name;
}

QString findFileIgnoringCase(const QString& dir, const QString& name) {
    QDir d(dir);
    if (!d.exists() || name.isEmpty())
        return {};
    // The exact spelling is tried first, so it wins when entries differing only in case stand side
    // by side.
    if (d.exists(name))
        return d.filePath(name);
    const auto entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(e);
    return {};
}

QString resolvePathIgnoringCase(const QString& base, const QString& sub) {
    QString s = sub;
    s.replace('\\', '/');
    const bool trailing = s.endsWith('/');
    QString path = base;
    if (path.endsWith('/') && path.size() > 1)
        path.chop(1);
    // Each component is looked up inside the path resolved so far. With base "/h/" and sub
    // "VORNIK\Logs\", and nothing there yet, the path grows from "/h" to "/h/Vornik" to
    // "/h/Vornik/Logs", and the trailing slash is put back at the end.
    for (const QString& part : s.split('/', Qt::SkipEmptyParts)) {
        const QString found = findFileIgnoringCase(path, part);
        path = found.isEmpty() ? path + '/' + canonicalFolderName(part) : found;
    }
    return trailing ? withSlash(path) : path;
}

bool getSpecialFolder(SpecialFolder kind, const QString& subfolder, QString& path) {
    const QString base = specialFolderPath(kind);
    if (base.isEmpty()) {
        path.clear();
        return false;
    }
    path = resolvePathIgnoringCase(base, subfolder);
    QString dir = path;
    if (dir.endsWith('/') && dir.size() > 1)
        dir.chop(1);
    // Create component by component so that only the folders made here get the private mode.
    QStringList missing;
    QString probe = dir;
    // Walks up to the nearest existing folder, putting each parent in front: for "/h/a/b" with
    // only "/h" present the list is "/h/a", "/h/a/b", the order mkdir needs.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        missing.prepend(probe);
        probe = QFileInfo(probe).path();
    }
    for (const QString& m : missing) {
        // A failed mkdir is accepted when the folder is there after all, as when another process
        // made it in between.
        if (!QDir().mkdir(m) && !QFileInfo(m).isDir())
            return false;
        QFile::setPermissions(m, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(dir).isDir();
}

} // namespace platform
