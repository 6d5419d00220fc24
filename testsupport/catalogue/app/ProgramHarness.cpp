#include "testsupport/catalogue/app/ProgramHarness.h"

#include "Client/app/AppMain.h"

void ProgramWindowTest::SetUp() {
    CatalogueWindowTest::SetUp();
    RegisterProgramParts();
}

QString ProgramWindowTest::OwnDemoCatalogue() {
    const QString copy = folder_.filePath(QStringLiteral("catalogue.db"));
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(DemoCatalogue(), copy));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QStringLiteral("Provider=SQLite;Data Source=") + copy;
}
