#pragma once

#include "Client/base/CustomApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

// Help pages "installed" for the life of the object (a folder with the contents page), so that the
// help commands a test triggers are enabled as in an installation that ships them; the program's own
// folder again afterwards.
class TScopedHelpPages {
public:
    TScopedHelpPages() {
        QFile index(QDir(folder_.path()).filePath(QStringLiteral("index.html")));
        if (index.open(QIODevice::WriteOnly))
            index.close();
        SetHelpFolder(folder_.path());
    }
    ~TScopedHelpPages() { SetHelpFolder(QString()); }
    TScopedHelpPages(const TScopedHelpPages&) = delete;
    TScopedHelpPages& operator=(const TScopedHelpPages&) = delete;

private:
    QTemporaryDir folder_;
};

} // namespace testsupport
