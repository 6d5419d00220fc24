/*
 * Fills a catalogue space with classifier keys and materials, opens the fixture library over them
 * and keeps pointers to what it found. Build writes and saves the rows, reconnects the space, puts
 * the library's routine in use and only then looks the objects up by key or name. A catalogue key
 * is the prefix "R01" and the library's own key, so leaf "10" is "R0110". Close ends the use of
 * the library.
 */
#include "testsupport/catalogue/classifier/ClassifierContent.h"

#include "Client/core/space/ObjectSpaceImpl.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Walks the stored extent of T's own class, which the cast relies on; null when no key matches,
// which Build's last assertion catches.
template <class T> T* ByKey(TObjectSpace& space, const char* key) {
    osys::persist::Persistence& store = *space.SystemPersistence();
    for (osys::Object* o :
         store.loadExtent(space.GetSystem()->model().findClass(QString::fromUtf8(T::ClassName))))
        if (o->getString(TClassificationElement::M_extKey) == QString::fromLatin1(key))
            return static_cast<T*>(o);
    return nullptr;
}

TMaterial* MaterialNamed(TObjectSpace& space, const char* name) {
    for (TMaterial* m : extentOf<TMaterial>(*space.GetSystem()))
        if (m->GetName() == QString::fromUtf8(name))
            return m;
    return nullptr;
}

// A null code leaves the code unset. The material is not saved here: Build's save writes it.
TMaterial* NewMaterial(osys::ObjectSpace& system, const char* name, const char* code) {
    auto* m = static_cast<TMaterial*>(system.create(QString::fromUtf8(TMaterial::ClassName)));
    m->SetName(QString::fromUtf8(name));
    if (code)
        m->SetCode(QString::fromUtf8(code));
    return m;
}

} // namespace

// A failed ASSERT returns from Build at once, so the members assigned after it keep their earlier
// values.
void ClassifierContent::Build(TObjectSpace& space, const char* libraryFile) {
    osys::ObjectSpace& system = *space.GetSystem();
    osys::persist::Persistence& store = *space.SystemPersistence();
    // The keys are written while nothing outside is wired, as a catalogue that met the library before.
    store.setExternalStorage(nullptr);
    auto element = [&](const char* cls, const char* key) {
        osys::Object* o = system.create(QString::fromLatin1(cls));
        o->setString(TClassificationElement::M_extKey, QString::fromLatin1(key));
        return o;
    };
    element("ClassificationNode", "R011");
    element("ClassificationNode", "R012");
    auto* linked = static_cast<TClassificationLeaf*>(element("ClassificationLeaf", "R0110"));
    element("ClassificationLeaf", "R0111");
    linked->SetProtoType(NewMaterial(system, "Сталь 20", "M-20"));
    // "Сталь 45" carries leaf 10's library code "L10" while the link goes to "Сталь 20" with
    // "M-20", so a match by code and a match by link give different materials.
    NewMaterial(system, "Сталь 45", "L10");
    NewMaterial(system, "Латунь", nullptr);
    // No object created above is used past the reconnect: the members are looked up afresh below.
    store.save();
    ASSERT_TRUE(space.Reconnect());

    TClassificationDispatcher* dispatcher = space.GetCurrentConfig()->GetClassificationDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    library = dispatcher->EnsureLibrary(QString::fromLatin1(libraryFile));
    ASSERT_TRUE(library->Open());
    library->Refresh();
    ASSERT_EQ(library->GetRoutines().Count(), 1);
    routine = library->GetRoutines()[0];
    routine->SetActive(true);
    ASSERT_TRUE(library->GetActive());
    group = ByKey<TClassificationNode>(space, "R011");
    subgroup = ByKey<TClassificationNode>(space, "R012");
    material = ByKey<TClassificationLeaf>(space, "R0110");
    sortament = ByKey<TClassificationLeaf>(space, "R0111");
    steel20 = MaterialNamed(space, "Сталь 20");
    steel45 = MaterialNamed(space, "Сталь 45");
    brass = MaterialNamed(space, "Латунь");
    ASSERT_TRUE(group && subgroup && material && sortament && steel20 && steel45 && brass);
}

// Sets nothing but the key on each row: "R01P7" is the library's definition P7, "R01V7" its
// property V7.
void AddClassifierPropertyKeys(osys::ObjectSpace& system) {
    for (const auto& [cls, key] :
         {std::pair{"ExternalPropDefCategory", "R01C1"}, std::pair{"ExternalPropDef", "R01P0"},
          std::pair{"ExternalPropDef", "R01P1"}, std::pair{"ExternalPropDef", "R01P3"},
          std::pair{"ExternalPropDef", "R01P7"}, std::pair{"ExternalProp", "R01V0"},
          std::pair{"ExternalProp", "R01V1"}, std::pair{"ExternalProp", "R01V3"},
          std::pair{"ExternalProp", "R01V7"}, std::pair{"ExternalEnum", "R01E1"},
          std::pair{"ExternalEnum", "R01E2"}})
        system.create(QString::fromLatin1(cls))
            ->setString(TClassificationElement::M_extKey, QString::fromLatin1(key));
}

// Does nothing when Build stopped before it had a library, or on a second call. Every library of
// the dispatcher is closed, not just this one.
void ClassifierContent::Close() {
    if (TClassificationDispatcher* dispatcher = library ? library->GetDispatcher() : nullptr)
        for (TClassificationLibrary* each : dispatcher->GetLibraries())
            each->Close();
    library = nullptr;
}

} // namespace testsupport
