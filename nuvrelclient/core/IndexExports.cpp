#include "nuvrelclient/core/IndexExports.h"

#include "nuvrelclient/core/IndexDatabase.h"

#include <QApplication>

namespace nvindex {

void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "nuvrelclient";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

bool StartServerApplication() {
    return true;
}

int CreateNVRL(const QString& DataLink, QString& ErrText) {
    StartServerApplication();
    try {
        NVRL_SQL::CreateNVRL(DataLink);
        NVRL_SQL::Done();
        return ErrNone;
    } catch (const std::exception& e) {
        NVRL_SQL::Done();
        ErrText = QStringLiteral("Не удалось создать индексную базу данных: ") + QString::fromUtf8(e.what());
        return ErrIndexing;
    }
}

} // namespace nvindex
