/*
 * Builds the data for property value tests straight through the business objects. SetUp connects a
 * space to a seeded catalogue file, Build looks up seeded objects and adds new ones, the result is
 * saved, and lock records are then laid over two of the objects. The small factories create
 * through the one space, and Build leaves its results in the fields the tests read. The order
 * matters: the lookups need the connection, and the locks need the objects Build made.
 */
#pragma once
// The seeded catalogue with what the property value windows need on top: definitions of the six kinds
// in the common domain, a coating-domain and a supplier-domain number, a designation-domain text, a
// third length unit (the user's unit is millimetres), a value a material inherits from its group, two
// contexts, a definition and a context locked against deletion by another connection, a supplier, a
// coating instance and a material pair.
#include "Client/base/DialogService.h"
#include "Client/catalogue/propvalues/PropValueEditor.h"
#include "Client/core/upgrade/qorADOPatches.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "tests/Client/tools/categories/ModalDriver.h"
#include "testsupport/catalogue/CatalogueFile.h"
#include "testsupport/catalogue/RecordingSpace.h"

#include <QApplication>
#include <gtest/gtest.h>

// GoogleTest constructs a new fixture for each test, so the file, the space and the pointers below
// start fresh; state kept in statics does not.
class PropValueFixture : public ::testing::Test {
protected:
    // A failed connection ends SetUp at the assertion: Build does not run, the pointers stay null,
    // and GoogleTest skips the test body.
    void SetUp() override {
        RegisterQorPatchClasses();
        TdmAdmin::Create();
        // The last choice is reset through a static call, so it belongs to the editor class and
        // would outlive a fixture. It is reset here and again in TearDown, to keep one test's
        // choice from reaching the next.
        TfrmPropValueEditor::ResetLastChoice();
        space.SetConnectionStringSource([this] { return file.connectionString(); });
        ASSERT_TRUE(space.ConnectDatabase());
        Build();
        space.SystemPersistence()->save();
        // Runs after Build because the argument list reads both pointers here, and
        // LockAgainstDeletion asks each object for its id. The lock records are made after the
        // save above, so that save does not include them.
        LockAgainstDeletion({lockedDef, lockedContext});
    }
    void TearDown() override { TfrmPropValueEditor::ResetLastChoice(); }

    osys::ObjectSpace& S() { return *space.GetSystem(); }
    // The cast is unchecked: it relies on the model creating a T for the name in T::ClassName.
    template <class T> T* Make() { return static_cast<T*>(S().create(QString::fromUtf8(T::ClassName))); }
    // Scans the class's extent and returns the first object whose member reads as the given text,
    // so duplicates resolve to the earliest. The member must exist in T's model class. With no
    // match the failure is recorded without stopping the test, and the caller receives null.
    template <class T> T* Find(const char* name, const char* member = "name") {
        for (osys::Object* o : S().extent(S().model().findClass(QString::fromUtf8(T::ClassName))))
            if (o->getString(o->findMember(QString::fromUtf8(member))->index) == QString::fromUtf8(name))
                return static_cast<T*>(o);
        ADD_FAILURE() << "no " << name;
        return nullptr;
    }
    // The domain is chosen by number; Build uses 0 for the common domain, 2 for designations, 3
    // for coatings and 4 for suppliers.
    TPropDefGroup* Group(int domainKind, const char* name) {
        auto* g = Make<TPropDefGroup>();
        g->SetName(QString::fromUtf8(name));
        g->SetPropDefDomainNative(space.GetPropDefDomain(domainKind));
        return g;
    }
    // The type is stored as given, without a range check, which lets Build make a definition of a
    // kind outside 0 to 5. The entity is passed for numbers that have units; null leaves the
    // definition without one.
    TPropDef* Def(TPropDefGroup* group, const char* name, int type, TMeasurementEntity* entity = nullptr) {
        auto* d = Make<TPropDef>();
        d->SetName(QString::fromUtf8(name));
        d->SetPropType(type);
        d->SetPartOf(group);
        d->SetMeasurementEntity(entity);
        return d;
    }
    TPropDefEnumItem* Item(TPropDef* def, const char* value, const char* code,
                           const char* description = nullptr) {
        auto* i = Make<TPropDefEnumItem>();
        i->SetItemValue(QString::fromUtf8(value));
        i->SetCode(QString::fromUtf8(code));
        i->SetPropDef(def);
        // Without a description no TDescription object is created at all, which differs from an
        // empty one.
        if (description) {
            auto* d = Make<TDescription>();
            d->SetStrings(Rtf(QString::fromUtf8(description)));
            i->SetDescription(d);
        }
        return i;
    }
    // A plain RTF text, letters beyond ASCII as Unicode escapes.
    static QByteArray Rtf(const QString& text) {
        QByteArray rtf("{\\rtf1\\ansi ");
        for (const QChar ch : text)
            rtf += ch.unicode() < 128 ? QByteArray(1, char(ch.unicode()))
                                      : "\\u" + QByteArray::number(ch.unicode()) + "?";
        return rtf + "}";
    }
    TPropValue* Value(TPropHavingObject* owner, TPropDef* def, int format, double origin,
                      TContext* context = nullptr) {
        auto* v = Make<TPropValue>();
        v->SetPropDef(def);
        v->SetPropHavingObject(owner);
        v->SetFormatType(format);
        // Origin, minimum and maximum get the same number, so the value is a single point whatever
        // the format.
        v->SetBu_Origin(origin);
        v->SetBu_Min(origin);
        v->SetBu_Max(origin);
        v->SetContext(context);
        return v;
    }

    void Build() {
        length = Find<TMeasurementEntity>("Длина", "caption");
        // Anything not designated мм lands in m, so this works for exactly the two seeded units.
        // It must run before the centimetre joins the entity, which would otherwise overwrite m.
        for (TMeasurementUnit* u : length->GetUnits())
            (u->GetDesignation() == QStringLiteral("мм") ? mm : m) = u;
        cm = Make<TMeasurementUnit>();
        cm->SetCaption(QStringLiteral("Сантиметр"));
        cm->SetId(QStringLiteral("CM"));
        cm->SetDesignation(QStringLiteral("см"));
        // Multiplies a basic amount into this unit: 0.5 metres gives 50 centimetres.
        cm->SetFromBasicFactor(100.0);
        cm->SetPartOf(length);
        length->SetUserUnit(mm);
        // A unit with an offset: degrees Celsius over kelvins.
        temperature = Make<TMeasurementEntity>();
        temperature->SetId(QStringLiteral("TEMPERATURE"));
        temperature->SetCaption(QStringLiteral("Температура"));
        auto* kelvin = Make<TMeasurementUnit>();
        kelvin->SetId(QStringLiteral("K"));
        kelvin->SetDesignation(QStringLiteral("К"));
        kelvin->SetIsBasic(true);
        kelvin->SetFromBasicFactor(1.0);
        kelvin->SetPartOf(temperature);
        celsius = Make<TMeasurementUnit>();
        celsius->SetId(QStringLiteral("C"));
        celsius->SetDesignation(QStringLiteral("°C"));
        // An offset can't be expressed as a factor, so both directions are formulas and must stay
        // inverse: 20 °C gives 293.15 K, and 293.15 gives 20 again.
        celsius->SetToBasicFormula(QStringLiteral("PARAM+273.15"));
        celsius->SetFromBasicFormula(QStringLiteral("PARAM-273.15"));
        celsius->SetPartOf(temperature);
        temperature->SetUserUnit(celsius);

        steel20 = Find<TMaterial>("Сталь 20");
        steels = Find<TMaterialGroup>("Стали");
        round20 = Find<TTypoSizeValue>("20", "itemValue");
        meterMass = Find<TPropDef>("Масса погонного метра");
        diameter = Find<TPropDef>("Диаметр");

        TPropDefGroup* common = Group(0, "Свойства окна значений");
        partLength = Def(common, "Длина детали", 0, length);
        execution = Def(common, "Исполнение", 1);
        normal = Item(execution, "Нормальное", "N", "Обычная точность");
        precise = Item(execution, "Повышенное", "P", "Повышенная точность");
        note = Def(common, "Примечание", 2);
        magnetic = Def(common, "Магнитный", 3);
        usage = Def(common, "Применение", 4);
        // The joined text is a temporary that lives until the push_back statement ends, long
        // enough for Item to copy it into a QString. The items keep the order A to D, so
        // usageItems[0] has code A.
        for (const char* code : {"A", "B", "C", "D"})
            usageItems.push_back(Item(usage, (QByteArray("Область ") + code).constData(), code));
        colour = Def(common, "Цвет", 5);
        tempering = Def(common, "Температура отпуска", 0, temperature);
        // Kind 9 lies outside the six kinds 0 to 5 defined above.
        unknownKind = Def(common, "Неизвестный вид", 9);
        lockedDef = Def(common, "Закрытое свойство", 2);
        coatingDef = Def(Group(3, "Покрытия окна значений"), "Толщина покрытия", 0);
        supplierDef = Def(Group(4, "Поставщики окна значений"), "Срок поставки", 0);
        designationDef = Def(Group(2, "Обозначения окна значений"), "Марка", 2);

        inheritedValue = Value(steels, partLength, 1, 0.5); // steel20 inherits it

        auto* contexts = Make<TContextGroup>();
        contexts->SetName(QStringLiteral("Контексты окна значений"));
        hot = Make<TContext>();
        hot->SetName(QStringLiteral("Горячее состояние"));
        hot->SetPartOf(contexts);
        cold = Make<TContext>();
        cold->SetName(QStringLiteral("Холодное состояние"));
        cold->SetPartOf(contexts);
        lockedContext = Make<TContext>();
        lockedContext->SetName(QStringLiteral("Закрытый контекст"));
        lockedContext->SetPartOf(contexts);

        auto* suppliers = Make<TSupplierGroup>();
        suppliers->SetName(QStringLiteral("Поставщики"));
        supplier = Make<TSupplier>();
        supplier->SetName(QStringLiteral("Металлобаза"));
        supplier->SetPartOf(suppliers);
        auto* coatings = Make<TCoatingGroup>();
        coatings->SetName(QStringLiteral("Покрытия"));
        auto* zinc = Make<TCoating>();
        zinc->SetName(QStringLiteral("Цинкование"));
        zinc->SetPartOf(coatings);
        coatingEx = Make<TCoatingEx>();
        coatingEx->SetLeftMember(steel20);
        coatingEx->SetRightMember(zinc);
        couple = Make<TCouple>();
        couple->SetLeftMember(steel20);
        couple->SetRightMember(Find<TMaterial>("Д16"));
        // An alias of the common group, not another object.
        pairs = common;
    }

    // Locks held by another connection make the objects' lockedDelete true.
    void LockAgainstDeletion(std::initializer_list<osys::Object*> objects) {
        auto* root = Make<TRDRoot>();
        root->SetPublicID(QStringLiteral("мы"));
        auto* mine = Make<TConnection>();
        mine->SetPublicID(QStringLiteral("мы"));
        auto* theirs = Make<TConnection>();
        theirs->SetPublicID(QStringLiteral("они"));
        // A lock names its object by id written as decimal text, not by a reference. It hangs on
        // the connection called они, while the root carries the same public id as мы, which is
        // what makes the lock someone else's.
        for (osys::Object* o : objects) {
            auto* lock = Make<TLock>();
            lock->SetConnection(theirs);
            lock->SetLockType(8);
            lock->SetId(QString::number(o->id()));
        }
    }

    // The PropValue and PropSubValue objects the space holds, deleted ones left out.
    int Count(const char* className) {
        return S().extent(S().model().findClass(QString::fromUtf8(className))).count();
    }

    // Declared before space, hence destroyed after it: the connection source given to space reads
    // this member through the captured fixture.
    testsupport::CatalogueFile file{testsupport::CatalogueFile::Seeded};
    TTestDialogService dialogs;
    testsupport::RecordingSpace space;

    // These pointers are plain references to objects created or found in the space; the fixture
    // does not delete them.
    TMeasurementEntity *length = nullptr, *temperature = nullptr;
    TMeasurementUnit* celsius = nullptr;
    TMeasurementUnit *m = nullptr, *mm = nullptr, *cm = nullptr;
    TMaterial* steel20 = nullptr;
    TMaterialGroup* steels = nullptr;
    TTypoSizeValue* round20 = nullptr;
    TPropDef *meterMass = nullptr, *diameter = nullptr, *partLength = nullptr, *execution = nullptr,
             *note = nullptr, *magnetic = nullptr, *usage = nullptr, *colour = nullptr, *tempering = nullptr,
             *unknownKind = nullptr, *lockedDef = nullptr, *coatingDef = nullptr, *supplierDef = nullptr,
             *designationDef = nullptr;
    TPropDefEnumItem *normal = nullptr, *precise = nullptr;
    std::vector<TPropDefEnumItem*> usageItems;
    TPropValue* inheritedValue = nullptr;
    TContext *hot = nullptr, *cold = nullptr, *lockedContext = nullptr;
    TSupplier* supplier = nullptr;
    TCoatingEx* coatingEx = nullptr;
    TCouple* couple = nullptr;
    TPropDefGroup* pairs = nullptr;
};
