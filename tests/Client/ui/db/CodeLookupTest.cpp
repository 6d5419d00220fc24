// Materials and sortament instances are found by their stored code, on each engine, without the
// code ever becoming part of the statement.
#include "Client/model/BusinessClasses.h"
#include "Client/model/CatalogueObjectUtils.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

class CodeLookup : public ::testing::TestWithParam<Catalogue::Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Catalogue::Engine::Firebird && !testsupport::FirebirdServer::available())
            GTEST_SKIP() << "no Firebird test server";
    }
};

TEST_P(CodeLookup, FindsByStoredCodeAndPrefersAsAsked) {
    Catalogue c(GetParam());
    auto* steel = c.named<TMaterial>(QStringLiteral("Сталь 20"));
    auto* sheet = c.named<TSortament>(QStringLiteral("Лист"));
    TSortamentEx* instance = c.instance(Catalogue::pair(sheet, steel));
    auto* brass = c.named<TMaterial>(QStringLiteral("Латунь"));
    steel->SetCode(QStringLiteral("10"));
    instance->SetCode(QStringLiteral("10"));
    brass->SetCode(QStringLiteral("O'Brien' OR ''='"));
    c.save();
    c.reopen();
    QSqlDatabase db = c.connect();

    auto* foundInstance = dynamic_cast<TSortamentEx*>(FindObjectByCode(db, c.persistence(), false, "10"));
    ASSERT_NE(foundInstance, nullptr); // loaded from the database on demand
    EXPECT_EQ(foundInstance->GetCode(), QStringLiteral("10"));
    auto* foundMaterial = dynamic_cast<TMaterial*>(FindObjectByCode(db, c.persistence(), true, "10"));
    ASSERT_NE(foundMaterial, nullptr);
    EXPECT_EQ(foundMaterial->GetName(), QStringLiteral("Сталь 20"));

    // A quote in the code is data, not statement text.
    auto* quoted = dynamic_cast<TMaterial*>(FindObjectByCode(db, c.persistence(), false, "O'Brien' OR ''='"));
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->GetName(), QStringLiteral("Латунь"));

    const struct {
        const char* what;
        QString code;
    } none[] = {
        {"empty", QString()},
        {"blanks only", QStringLiteral("   ")},
        {"unknown", QStringLiteral("11")},
        {"injection attempt", QStringLiteral("' OR 1=1 --")},
        {"longer than the column", QString(256, QChar('1'))},
    };
    for (const auto& row : none)
        EXPECT_EQ(FindObjectByCode(db, c.persistence(), true, row.code), nullptr) << row.what;

    // A deleted instance (still stored) no longer answers; the material with the same code does.
    foundInstance->deleteObject();
    EXPECT_EQ(FindObjectByCode(db, c.persistence(), false, "10"), foundMaterial);
}

INSTANTIATE_TEST_SUITE_P(Engines, CodeLookup,
                         ::testing::Values(Catalogue::Engine::SQLite, Catalogue::Engine::Firebird),
                         [](const auto& info) {
                             return info.param == Catalogue::Engine::SQLite ? "SQLite" : "Firebird";
                         });

} // namespace
