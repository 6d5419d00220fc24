// Writes a catalogue of an older structure: `older-catalogue FILE VERSION` (1.3.3, 2.0, 3.0 or 3.1), the
// same file the upgrade tests start from, through the program's own connection (its collation).
#include "testsupport/catalogue/UpgradeBench.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {
const char* const kUsage =
    "Использование: older-catalogue ФАЙЛ ВЕРСИЯ\n"
    "\n"
    "Записывает новый файл SQLite с каталогом старой структуры (ВЕРСИЯ: 1.3.3, 2.0, 3.0 "
    "или 3.1)\nи строками, с которых начинаются проверки обновления. Файла не должно быть.\n";
} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before arguments() is called, which returns an empty
    // list without it.
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Versions are compared as exact text, so "3.1" passes and "3.1.0" is refused;
    // olderCatalogueScript gets no other names than these.
    const QStringList versions{"1.3.3", "2.0", "3.0", "3.1"};
    if (arguments.size() != 2 || !versions.contains(arguments[1])) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Tested before anything is written, so a file or folder already at that path is left alone.
    // This gives status 1, while bad usage gives 2.
    if (QFileInfo::exists(arguments[0])) {
        std::fprintf(stderr, "Файл уже есть: %s\n", arguments[0].toLocal8Bit().constData());
        return 1;
    }
    try {
        // The script is built before the write is called, so a failure in building it leaves no
        // file.
        testsupport::writeSQLiteFixture(arguments[0], testsupport::olderCatalogueScript(arguments[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("Каталог структуры %s записан: %s\n", arguments[1].toLocal8Bit().constData(),
                arguments[0].toLocal8Bit().constData());
    return 0;
}
