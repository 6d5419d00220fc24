#include "Client/app/AppMain.h"
#include "Client/core/CustomApplication.h"

int main(int argc, char** argv) {
    TPlatformApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return ExecuteMainBlock(arguments);
}
