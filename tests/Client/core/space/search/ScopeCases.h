#pragma once

// The scope table of the catalogue search, run on SQLite and on Firebird: (object kind, scope kind,
// scope node) against the ids expected on the search fixture, with the statements that must or must
// not run.
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace scopecases {

using testsupport::SearchContent;
using Ids = std::set<qint32>;

struct ScopeCase {
    const char* name;
    int objectKind;
    int scopeKind;
    std::function<osys::Object*(const SearchContent&)> node;
    std::function<Ids(const SearchContent&)> expected;
    // Parts of statements that must run, and that must not.
    QStringList ran = {};
    QStringList notRan = {};
};

inline osys::Object* none(const SearchContent&) {
    return nullptr;
}

// The joins of the document relations, as the statements write them.
inline const QString kMat = QStringLiteral("MATERIAL.GOST_MAT=GOST_PROXY.BOLD_ID");
inline const QString kSort = QStringLiteral("SORTAMENT.GOST_SORT=GOST_PROXY.BOLD_ID");
inline const QString kTU = QStringLiteral("SORTAMENTMATERIAL.GOST_TU=GOST_PROXY.BOLD_ID");

#define NODE(field) [](const SearchContent& c) -> osys::Object* { return c.field; }
#define IDS(...) [](const SearchContent& c) { return SearchContent::Ids({__VA_ARGS__}); }

inline const std::vector<ScopeCase>& Cases() {
    static const std::vector<ScopeCase> cases = {
        // Every relation between catalogue kinds.
        {"Vodudorud_SortamentGroup", 1, 2, NODE(SG1), IDS(c.M1, c.M2, c.M3)},
        {"Sortaments_MaterialGroup", 2, 1, NODE(MG2), IDS(c.S1, c.S2)},
        {"Vodudorud_ShapeGroup", 1, 4, NODE(ShG1), IDS(c.M1, c.M2, c.M3)},
        {"Shapes_MaterialGroup", 4, 1, NODE(MG2), IDS(c.Sh1, c.Sh2)},
        {"Vodudorud_ProcessingGroup", 1, 5, NODE(PG1), IDS(c.M1, c.M2)},
        {"Processings_MaterialGroup", 5, 1, NODE(MG1), IDS(c.P1)},
        {"Sortaments_ShapeGroup", 2, 4, NODE(ShG1), IDS(c.S1, c.S2)},
        {"Shapes_SortamentGroup", 4, 2, NODE(SG1), IDS(c.Sh1, c.Sh2)},
        {"Sortaments_ProcessingGroup", 2, 5, NODE(PG1), IDS(c.S1)},
        {"Processings_SortamentGroup", 5, 2, NODE(SGX), IDS(c.P2)},
        {"Shapes_ProcessingGroup", 4, 5, NODE(PG1), IDS(c.Sh1)},
        {"Processings_ShapeGroup", 5, 4, NODE(ShG1), IDS(c.P1)},
        {"Instances_MaterialGroup", 6, 1, NODE(MG2), IDS(c.E12, c.E23)},
        {"Instances_SortamentGroup", 6, 2, NODE(SG2), IDS(c.E23)},
        {"Instances_ShapeGroup", 6, 4, NODE(ShGX), IDS(c.E34)},
        {"Instances_ProcessingGroup", 6, 5, NODE(PG1), IDS(c.E11, c.E12)},
        // Documents as the scope, by group class and without a node.
        {"Vodudorud_MaterialDocuments", 1, 3, NODE(DGM), IDS(c.M1), {kMat}, {kTU}},
        {"Vodudorud_TUDocuments", 1, 3, NODE(DGT), IDS(c.M1, c.M3), {kTU}, {kMat}},
        {"Vodudorud_SortamentDocuments", 1, 3, NODE(DGS), IDS(), {}, {kMat, kTU}},
        {"Vodudorud_AllDocuments", 1, 3, none, IDS(c.M1, c.M3), {kMat, kTU}},
        {"Sortaments_SortamentDocuments", 2, 3, NODE(DGS), IDS(c.S1), {kSort}, {kTU}},
        {"Sortaments_TUDocuments", 2, 3, NODE(DGT), IDS(c.S1, c.S2)},
        {"Sortaments_MaterialDocuments", 2, 3, NODE(DGM), IDS()},
        {"Sortaments_AllDocuments", 2, 3, none, IDS(c.S1, c.S2)},
        {"Processings_SortamentDocuments", 5, 3, NODE(DGS), IDS(c.P1)},
        {"Processings_TUDocuments", 5, 3, NODE(DGT), IDS(c.P1)},
        {"Processings_AllDocuments", 5, 3, none, IDS(c.P1)},
        {"Shapes_SortamentDocuments", 4, 3, NODE(DGS), IDS(c.Sh1)},
        {"Shapes_TUDocuments", 4, 3, NODE(DGT), IDS(c.Sh1, c.Sh2)},
        {"Shapes_AllDocuments", 4, 3, none, IDS(c.Sh1, c.Sh2)},
        {"Shapes_EmptyDocumentGroup", 4, 3, NODE(DGE), IDS()},
        // Documents sought under the other kinds: one united statement.
        {"Documents_MaterialGroup", 3, 1, NODE(MG1), IDS(c.DM1, c.DT1), {"UNION"}},
        {"Documents_SortamentGroup", 3, 2, NODE(SG1), IDS(c.DS1, c.DT1)},
        {"Documents_ProcessingGroup", 3, 5, NODE(PG1), IDS(c.DS1, c.DT1)},
        {"Documents_ShapeGroup", 3, 4, NODE(ShG1), IDS(c.DS1, c.DT1)},
        {"Documents_ShapeGroupWithout", 3, 4, NODE(ShGX), IDS()},
        // Instances under documents: only the statement of the node's class runs.
        {"Instances_MaterialDocuments", 6, 3, NODE(DGM), IDS(c.E11), {"GOST_MAT"}, {"GOST_SORT", "GOST_TU"}},
        {"Instances_SortamentDocuments",
         6,
         3,
         NODE(DGS),
         IDS(c.E11, c.E12),
         {"GOST_SORT"},
         {"GOST_MAT", "GOST_TU"}},
        {"Instances_TUDocuments", 6, 3, NODE(DGT), IDS(c.E11, c.E23), {"GOST_TU"}, {"GOST_MAT", "GOST_SORT"}},
        {"Instances_AllDocuments", 6, 3, none, IDS(c.E11, c.E12, c.E23)},
        // The scope's own kind, and whole kinds.
        {"Vodudorud_OwnGroup", 1, 1, NODE(MG2), IDS(c.MG2, c.MG3, c.M2, c.M3), {}, {"SORTAMENT"}},
        {"Documents_OwnGroup", 3, 3, NODE(DGT), IDS(c.DGT, c.DT1)},
        {"Sortaments_NoNode", 2, 2, none, IDS(c.SG1, c.SG2, c.SGX, c.S1, c.S2, c.S3)},
        {"Shapes_NoNode", 4, 4, none, IDS(c.ShG1, c.ShGX, c.Sh1, c.Sh2, c.Sh3)},
        {"Instances_AllInstances",
         6,
         6,
         none,
         IDS(c.E11, c.E12, c.E23, c.E34),
         {"SELECT BOLD_ID FROM SORTAMENTEX"}},
        // No relation: an empty answer.
        {"Vodudorud_Instances", 1, 6, none, IDS()},
        {"Classified_MaterialGroup", 7, 1, NODE(MG1), IDS(), {}, {kMat, kTU, kSort}},
    };
    return cases;
}

#undef NODE
#undef IDS

// Runs every case on a search of the space over the content, reading the relations whole and only
// for the scope's ids (both must answer the same); statements seen through the persistence's observer.
inline void RunCases(TObjectSpace& space, const SearchContent& content) {
    QStringList statements;
    space.SystemPersistence()->setStatementObserver([&](const QString& sql) { statements << sql; });
    struct Restore {
        int limit = TCustomSearchItem::CandidateRowLimit();
        ~Restore() { TCustomSearchItem::SetCandidateRowLimit(limit); }
    } restore;
    for (int each : {0, 1 << 30}) {
        SCOPED_TRACE(each ? "the scope's rows" : "all rows");
        TCustomSearchItem::SetCandidateRowLimit(each);
        for (const ScopeCase& c : Cases()) {
            SCOPED_TRACE(c.name);
            TqorSearch search(space, 0);
            search.SetObjectKind(c.objectKind);
            search.GetScopeItem()->SetScopeKind(quint8(c.scopeKind));
            search.SetRootNode(c.node(content));
            ASSERT_EQ(search.GetRootKind(), c.scopeKind);
            statements.clear();
            ASSERT_TRUE(search.Execute());
            const std::vector<qint32>& found = search.Result().Ids();
            EXPECT_EQ(Ids(found.begin(), found.end()), c.expected(content));
            EXPECT_EQ(found.size(), Ids(found.begin(), found.end()).size()) << "an id twice";
            const QString all = statements.join('\n');
            for (const QString& part : c.ran)
                EXPECT_TRUE(all.contains(part)) << part.toStdString() << "\n" << all.toStdString();
            for (const QString& part : c.notRan)
                EXPECT_FALSE(all.contains(part)) << part.toStdString() << "\n" << all.toStdString();
        }
    }
    space.SystemPersistence()->setStatementObserver({});
}

} // namespace scopecases
