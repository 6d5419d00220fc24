// Makes a new, empty catalogue: `new-catalogue FILE` (SQLite) or `new-catalogue "CONNECTION STRING"`
// (an empty Firebird database, "Provider=LCPI.IBProvider.3;...").
#include "Client/base/ConnectionStrings.h"
#include "devtools/new-catalogue/NewCatalogue.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {
const char* const kUsage =
    "Использование: new-catalogue ФАЙЛ | \"СТРОКА СОЕДИНЕНИЯ\"\n"
    "\n"
    "Создает пустой каталог текущей структуры:\n"
    "  ФАЙЛ                  файл SQLite; его не должно быть, или он пуст\n"
    "  \"СТРОКА СОЕДИНЕНИЯ\"   пустая база данных Firebird, созданная администратором сервера, например\n"
    "                        \"Provider=LCPI.IBProvider.3;User ID=SYSDBA;Password=...;"
    "Location=сервер/3050:/путь/catalogue.fdb;ctype=UTF8\"\n"
    "Файл или база данных, в которых уже что-то есть, не изменяются.\n"
    "config.xml, если его еще нет, записывается со строкой соединения нового каталога.\n";

// The text goes in as an argument and not as the format, so a percent sign in a path is printed as
// it stands.
void Print(FILE* to, const QString& text) {
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name; what stays must be exactly one item, so a path
    // with spaces needs quotes.
    arguments.removeFirst();
    if (arguments.size() == 1 && arguments[0] == QLatin1String("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A leading dash is taken for an option, so a file called -a.db has to be given as ./-a.db.
    // Status 2 means bad usage, 1 a catalogue that was not created.
    if (arguments.size() != 1 || arguments[0].isEmpty() || arguments[0].startsWith(QLatin1Char('-'))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const TNewCatalogueResult result = CreateNewCatalogue(arguments[0]);
    if (!result.Ok) {
        Print(stderr, result.Message);
        return 1;
    }
    // A server's connection string can hold a password, so it goes through HidePasswordValue
    // before it reaches the terminal.
    Print(stdout,
          QStringLiteral("Пустой каталог создан: %1").arg(HidePasswordValue(result.ConnectionString)));
    // An untouched config.xml is still a success with status 0: the catalogue exists, and the user
    // is told where to name it.
    if (result.ConfigWritten)
        Print(stdout, QStringLiteral("config.xml записан: %1").arg(UserConfigPath()));
    else
        Print(stdout, QStringLiteral("config.xml оставлен без изменений (%1); чтобы открыть новый каталог, "
                                     "укажите в нем эту строку соединения (ADOConnection, ConnectionString).")
                          .arg(UserConfigPath()));
    return 0;
}
