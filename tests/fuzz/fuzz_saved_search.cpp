// A saved search as a user's file brings it: the text loaded by the catalogue search's loader over the
// search content with property definitions of every kind. The oracle beyond the sanitizers is the
// round trip: a text the loader takes, saved again as the search window saves it, is taken again and
// saves the very same text (a file the program writes is one it reads, and reads as it was).
//
// The keys of the content are made anew with every catalogue, so the input names them by tokens the
// harness replaces: $L length (number, units SM, SKM, STHIRD), $D density (another quantity), $E
// execution (enumeration, items "Нормальное", "Повышенное"), $S usage (set, codes a, b, c), $G grade
// (text), $M magnetic (Boolean), $C colour, $Z a defining size, $N a material group, $P the group of
// the property definitions.
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/LocationKinds.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/core/space/search/ConditionCases.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/SearchFixture.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Catalogue {
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Empty};
    TObjectSpace space;
    std::vector<std::pair<QString, QString>> tokens;
};

Catalogue* catalogue = nullptr;

[[noreturn]] void Fail(const char* what, const QString& first, const QString& second) {
    std::fprintf(stderr, "%s\n--- saved:\n%s\n--- again:\n%s\n", what, qPrintable(first), qPrintable(second));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: its clean-up at exit would reach the SQL module's statics, gone by then.
    new QApplication(*argc, *argv);
    RegisterQorPatchClasses();
    if (!TdmAdmin::Instance())
        TdmAdmin::Create();
    RegisterCatalogueSearchItemClasses();
    catalogue = new Catalogue;
    // Closed before the application goes at exit: the database connection must not outlive it. The
    // space itself is kept: going, it would write the user's settings, whose pictures need Qt's image
    // plugins, gone by then.
    std::atexit([] { catalogue->space.Close(); });
    Catalogue& c = *catalogue;
    c.space.SetConnectionStringSource([&c] { return c.file.connectionString(); });
    if (!c.space.ConnectDatabase()) {
        std::fprintf(stderr, "the catalogue does not open\n");
        std::abort();
    }
    const testsupport::SearchContent content = testsupport::BuildSearchContent(*c.space.GetSystem());
    const conditioncases::Properties p = conditioncases::BuildConditionContent(c.space, content);
    const conditioncases::Density density = conditioncases::MakeDensity(*c.space.GetSystem(), p);
    c.space.SystemPersistence()->save();
    c.tokens = {{QStringLiteral("$L"), p.length->GetObjectID()},
                {QStringLiteral("$D"), density.def->GetObjectID()},
                {QStringLiteral("$E"), p.execution->GetObjectID()},
                {QStringLiteral("$S"), p.usage->GetObjectID()},
                {QStringLiteral("$G"), p.grade->GetObjectID()},
                {QStringLiteral("$M"), p.magnetic->GetObjectID()},
                {QStringLiteral("$C"), p.colour->GetObjectID()},
                {QStringLiteral("$Z"), p.size->GetObjectID()},
                {QStringLiteral("$N"), LocationKeyOf(content.MG2)},
                {QStringLiteral("$P"), LocationKeyOf(p.length->GetPartOf())}};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Catalogue& c = *catalogue;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const auto& [token, key] : c.tokens)
        text.replace(token, key);

    TqorSearch search(c.space, 0);
    try {
        search.LoadFromXML(text);
    } catch (const ESearchError&) {
        return 0; // refused: the conditions that were there stay, which the search's own tests check
    }
    const QString saved = search.SaveToXML();
    // A text past the size cap is refused by the save with a message, never written.
    if (saved.toUtf8().size() > TCustomSearch::SavedSearchLimits().MaxTextSize)
        return 0;
    TqorSearch again(c.space, 0);
    try {
        again.LoadFromXML(saved);
    } catch (const ESearchError& e) {
        Fail(qPrintable(QStringLiteral("a text the loader took, saved again, is refused: ") + e.Text()),
             saved, QString());
    }
    const QString resaved = again.SaveToXML();
    if (resaved != saved)
        Fail("a text the loader took, saved again, loads as another search", saved, resaved);
    return 0;
}
