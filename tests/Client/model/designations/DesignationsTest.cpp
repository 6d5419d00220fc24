// Designations built over a small catalogue: the texts of patterns in their forms, the attribute
// table, captions and pictures of fields, the members of patterns and fields the builder computes and
// what they follow, and the creation steps of patterns, documents and composites.
#include "Client/model/designations/Designations.h"
#include "Client/base/DialogService.h"
#include "Client/base/Tracer.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/Composites.h"
#include "Client/model/UnitsProvider.h"
#include "platform/objectsystem/core/Subscription.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/CatalogueUnits.h"
#include "testsupport/objectsystem/StaleCounter.h"

#include <functional>
#include <gtest/gtest.h>

using testsupport::Catalogue;
using testsupport::StaleCounter;

namespace {

// Gives UTF-8, the form in which the tables keep their expected texts, so the result compares
// directly with a const char*.
std::string str(const QString& s) {
    return s.toStdString();
}

// Expected in place of a designation that is too long. An object without a pattern gives an empty
// text instead.
const QString NotFormed = QStringLiteral("Обозначение не сформировано");

// A sortament instance of "Сталь 20" (document "ГОСТ 1050") as "Уголок" (document "ГОСТ 8509",
// shape "Равнополочный", processing "Горячекатаный") under the technical conditions "ТУ 14-1", of
// typo-size "50x5", with a thickness of 5.5 mm. Its pattern is built by the test.
class Scene {
public:
    // Has to stay above units, whose initialiser takes it: members are constructed in the order of
    // their declaration.
    Catalogue catalogue;
    testsupport::CatalogueUnits units{catalogue, QStringLiteral(VD_UNITS_DIR "/units.xml")};
    TMaterial* material = nullptr;
    TSortament* sortament = nullptr;
    TSortamentMaterial* pair = nullptr;
    TGOST_TU* tu = nullptr;
    TSortamentEx* instance = nullptr;
    TTypoSizeValue* size = nullptr;
    TPropDef* thickness = nullptr;
    TPropValue* thicknessValue = nullptr;
    TDesignationPattern* pattern = nullptr;

    Scene() {
        material = named<TMaterial>("Сталь 20");
        material->SetCode(QStringLiteral("M-20"));
        material->SetAbility(1);
        material->SetGost_Mat(proxy<TGOST_Mat>("ГОСТ 1050"));
        sortament = named<TSortament>("Уголок");
        sortament->SetGost_SORT(proxy<TGOST_SORT>("ГОСТ 8509"));
        sortament->SetShape(named<TShape>("Равнополочный"));
        sortament->SetProcessing(named<TProcessing>("Горячекатаный"));
        // Adding the sortament to the material is what brings the pair into being, so the pair can
        // be fetched just after this line. The technical conditions, and through them the pattern,
        // are then attached to that pair.
        material->GetSortament().Add(sortament);
        pair = material->GetSortamentMaterial()[0];
        tu = proxy<TGOST_TU>("ТУ 14-1");
        pair->SetGost_TU(tu);
        size = catalogue.make<TTypoSizeValue>();
        size->SetSortament(sortament);
        size->SetItemValue(QStringLiteral("50x5"));
        instance = catalogue.make<TSortamentEx>();
        instance->SetSortamentMaterial(pair);
        instance->SetTypoSizeValue(size);
        instance->SetName(QStringLiteral("Уголок 50x5"));
        instance->SetCode(QStringLiteral("И-7"));
        instance->SetOptions(2);
        thickness = named<TPropDef>("Толщина");
        thickness->SetPropType(0);
        // The value is in the basic unit of length, so 0.0055 stands for 5.5 mm. A field shows
        // "5,5" once it is given the unit MM and "0,0055" without a unit.
        thicknessValue = number(instance, thickness, 0.0055);
        // This is the pattern that the technical-conditions proxy got when it was made, with a
        // starting field already in it. Tests that lay out their own fields clear it first.
        pattern = tu->GetDesignationPattern();
    }

    template <class T> T* named(const char* name) { return catalogue.named<T>(QString::fromUtf8(name)); }
    // The name belongs to the separate TGOST object and the proxy just refers to it, so the texts
    // of a proxy depend on this link.
    template <class T> T* proxy(const char* documentName) {
        auto* p = catalogue.make<T>();
        p->SetGost(named<TGOST>(documentName));
        return p;
    }
    TPropValue* number(TPropHavingObject* owner, TPropDef* def, double basic) {
        return testsupport::NumberValue(catalogue, owner, def, basic);
    }
    TMeasurementUnit* unit(const char* id) { return units.unit(id); }

    static void clear(TDesignationPattern* p) { Catalogue::clearFieldDefs(p); }
    // The defaults put a field on the line of the one it is based on. Alignments 2 and 3 from a
    // line element start the upper and the lower storey, and alignment 1 from it starts the right
    // part.
    TFieldDef* field(TDesignationPattern* p, int type, const QString& expression,
                     TFieldDef* basedOn = nullptr, int alignment = 1, const QString& prefix = {}) {
        return catalogue.fieldDef(p, type, expression, basedOn, alignment, prefix);
    }
    // A property field has an empty expression; the definition set here decides which value is
    // shown.
    TFieldDef* property(TDesignationPattern* p, TPropDef* def, TFieldDef* basedOn,
                        const QString& prefix = {}) {
        TFieldDef* f = field(p, 1, {}, basedOn, 1, prefix);
        f->SetPropDef(def);
        return f;
    }

    // The two-storey pattern of the technical conditions:
    //   material name, " s=" thickness in mm | sortament name / material document | "ТУ", " " TU document
    struct Fields {
        TFieldDef *name, *thick, *line, *upper, *lower, *right, *rightDoc;
    };
    // Each field is based on one made before it, so the order of creation matters. The line
    // element hangs on the last main field, and both storeys and the right part hang on the line
    // element. The right part has the same alignment as a main field, so it is the line element
    // beneath it that makes it the right part.
    Fields twoStoreys() {
        clear(pattern);
        Fields f{};
        f.name = field(pattern, 0, QStringLiteral("1"));
        f.thick = property(pattern, thickness, f.name, QStringLiteral(" s="));
        f.thick->SetMeasurementUnit(unit("MM"));
        f.line = field(pattern, 4, {}, f.thick);
        f.upper = field(pattern, 0, QStringLiteral("6"), f.line, 2);
        f.lower = field(pattern, 0, QStringLiteral("4"), f.line, 3);
        f.right = field(pattern, 3, QStringLiteral("ТУ"), f.line, 1);
        f.rightDoc = field(pattern, 0, QStringLiteral("14"), f.right, 1, QStringLiteral(" "));
        return f;
    }
};

// Turns the list into plain object pointers, so that comparisons go by identity and by order.
std::vector<const osys::Object*> objects(const TDesignationPatternList& list) {
    std::vector<const osys::Object*> out;
    for (auto* o : list)
        out.push_back(o);
    return out;
}

} // namespace

// The two-storey pattern and its variants, in the plain form the model stores and in the CAD markup.
TEST(Designations, PatternsAgainstTexts) {
    const struct {
        const char* label;
        // Alters the standard two-storey pattern or the scene before the texts are built, so a row
        // states just what differs from the first one.
        std::function<void(Scene&, Scene::Fields&)> change;
        const char* plain;
        // The same parts with other separators. The plain form writes a space, the upper storey, a
        // slash, the lower storey and a space; the CAD form writes "$d", the upper storey, a
        // semicolon, the lower storey and "$".
        const char* cad;
    } rows[] = {
        {"storeys and a right part", [](Scene&, Scene::Fields&) {},
         "Сталь 20 s=5,5 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "Сталь 20 s=5,5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"a point separator field", [](Scene&, Scene::Fields& f) { f.thick->SetDecimalSeparatorPoint(true); },
         "Сталь 20 s=5.5 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "Сталь 20 s=5.5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"the value in the basic unit without a field unit",
         [](Scene&, Scene::Fields& f) { f.thick->SetMeasurementUnit(nullptr); },
         "Сталь 20 s=0,0055 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "Сталь 20 s=0,0055$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"an upper storey alone",
         [](Scene&, Scene::Fields& f) { f.lower->SetExpression(QStringLiteral("99")); },
         "Сталь 20 s=5,5 Уголок/ ТУ ТУ 14-1", "Сталь 20 s=5,5$dУголок;$ТУ ТУ 14-1"},
        {"no storeys: the right part follows the main part",
         [](Scene&, Scene::Fields& f) {
             // With both storeys empty, the separators around them vanish too, and "ТУ" follows
             // "5,5" without a space. With one storey empty, as in the row before, the slash
             // stays.
             f.upper->SetExpression(QString());
             f.lower->SetExpression(QString());
         },
         "Сталь 20 s=5,5ТУ ТУ 14-1", "Сталь 20 s=5,5ТУ ТУ 14-1"},
        {"leading prefixes dropped per area",
         [](Scene&, Scene::Fields& f) {
             // These four fields are each the first of their area, so the four prefixes go. The
             // prefix " s=" stays because its field is second in the main part.
             f.name->SetPrefix(QStringLiteral("М:"));
             f.upper->SetPrefix(QStringLiteral("^"));
             f.lower->SetPrefix(QStringLiteral("_"));
             f.right->SetPrefix(QStringLiteral(">"));
         },
         "Сталь 20 s=5,5 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "Сталь 20 s=5,5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"leading prefixes kept",
         [](Scene& s, Scene::Fields& f) {
             // The same prefixes as in the row before, with the flag cleared: all four now appear
             // in the text.
             s.pattern->SetDeleteLeadingPrefix(false);
             f.name->SetPrefix(QStringLiteral("М:"));
             f.upper->SetPrefix(QStringLiteral("^"));
             f.lower->SetPrefix(QStringLiteral("_"));
             f.right->SetPrefix(QStringLiteral(">"));
         },
         "М:Сталь 20 s=5,5 ^Уголок/_ГОСТ 1050 >ТУ ТУ 14-1",
         "М:Сталь 20 s=5,5$d^Уголок;_ГОСТ 1050$>ТУ ТУ 14-1"},
        {"an empty first field gives up no prefix, the next first non-empty loses its own",
         [](Scene&, Scene::Fields& f) {
             // 99 is outside the attribute ids, so the name field gives nothing. The thickness
             // then is the first field with a text and loses its " s=", leaving "5,5".
             f.name->SetExpression(QStringLiteral("99"));
             f.name->SetPrefix(QStringLiteral("М:"));
         },
         "5,5 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "5,5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"masks removed ignoring letter case",
         [](Scene& s, Scene::Fields& f) {
             // Both halves are needed: a mask in the catalogue and the masked flag on the field.
             // "Сталь 20" loses "СТАЛЬ" despite the different case, and the space left at the
             // front does not remain.
             f.name->SetMasked(true);
             s.catalogue.make<TDesignationPatternMask>()->SetValue(QStringLiteral("СТАЛЬ"));
         },
         "20 s=5,5 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "20 s=5,5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"masks leave a field that is not masked alone",
         [](Scene& s, Scene::Fields&) {
             s.catalogue.make<TDesignationPatternMask>()->SetValue(QStringLiteral("сталь"));
         },
         "Сталь 20 s=5,5 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "Сталь 20 s=5,5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"a hidden value is left out",
         [](Scene& s, Scene::Fields&) { s.thicknessValue->SetVisibleAtDesignation(false); },
         "Сталь 20 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "Сталь 20$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"a special symbol in the main part",
         [](Scene& s, Scene::Fields& f) {
             // The symbol goes between the name and the thickness, so the thickness has to be
             // moved behind it both in the chain and in nativeNumb. The plain form shows nothing
             // for a symbol, while the CAD form writes its font and code.
             TFieldDef* symbol = s.field(s.pattern, 2, QStringLiteral("Symbol:176"), f.name, 1);
             symbol->SetNativeNumb(1);
             f.thick->SetBasedOn(symbol);
             f.thick->SetNativeNumb(2);
         },
         "Сталь 20 s=5,5 Уголок/ГОСТ 1050 ТУ ТУ 14-1",
         "Сталь 20#(Symbol)176~ s=5,5$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
        {"no line element: the main part alone", [](Scene&, Scene::Fields& f) { f.line->deleteObject(); },
         "Сталь 20 s=5,5", "Сталь 20 s=5,5"},
        {"fields in display order, not in the order of the chain",
         [](Scene&, Scene::Fields& f) {
             // The number 9 puts the name after the thickness, although the thickness is still
             // based on the name. The chain decides which fields belong to the main part, and
             // nativeNumb decides their order in it.
             f.name->SetNativeNumb(9);
             f.thick->SetPrefix(QString());
         },
         "5,5Сталь 20 Уголок/ГОСТ 1050 ТУ ТУ 14-1", "5,5Сталь 20$dУголок;ГОСТ 1050$ТУ ТУ 14-1"},
    };
    for (const auto& r : rows) {
        // A new scene for each row, because the changes alter the pattern, the catalogue's masks
        // and the values, and would otherwise carry over into later rows.
        Scene s;
        Scene::Fields f = s.twoStoreys();
        r.change(s, f);
        EXPECT_EQ(str(BuildDesignation(s.instance, DesignationFlagsPlain)), r.plain) << r.label;
        EXPECT_EQ(str(BuildDesignation(s.instance, DesignationFlagsCAD)), r.cad) << r.label;
        // The member kept by the model must agree with the plain form built directly.
        EXPECT_EQ(str(s.instance->GetDesignation()), r.plain) << r.label;
    }
}

// The sort form makes every field 12 characters (an empty one 12 characters of code 255), follows
// numb, keeps the prefix rule and appends no storeys; the measuring form reads a symbol as "Wg".
TEST(Designations, SortAndMeasureForms) {
    Scene s;
    Scene::Fields f = s.twoStoreys();
    // Numb now puts the thickness first, against both the order of the list passed in and the
    // chain, so the text shows which number the sort form follows.
    f.name->SetNumb(5);
    f.thick->SetNumb(0);
    f.thick->SetPrefix(QStringLiteral("s="));
    f.upper->SetExpression(QStringLiteral("99"));
    const QString empty12(12, QChar(0xFF));
    // "5,5" is filled up with 9 spaces and "Сталь 20" with 4, making 12 characters each. The
    // prefix "s=" is dropped, since its field comes first.
    EXPECT_EQ(BuildDesignationPart(s.instance, {f.name, f.thick}, dmSort), "5,5         Сталь 20    ");
    s.pattern->SetDeleteLeadingPrefix(false);
    // The prefix stands outside the 12 characters: "s=" is followed by "5,5" and the same 9
    // spaces, so this field takes 14.
    EXPECT_EQ(BuildDesignationPart(s.instance, {f.name, f.thick}, dmSort), "s=5,5         Сталь 20    ");
    EXPECT_EQ(BuildDesignationPart(s.instance, {f.upper}, dmSort), empty12);
    f.name->SetExpression(QStringLiteral("2")); // "Сталь 20 ГОСТ 1050", cut to 12
    EXPECT_EQ(BuildFieldDefText(s.instance, f.name, dmSort), "Сталь 20 ГОС");
    // No storeys in the sort form: the main part and the right part.
    EXPECT_EQ(BuildDesignation(s.instance, dmSort),
              QStringLiteral("s=5,5         Сталь 20 ГОСТУ           ТУ 14-1"));
    // The measuring form: a symbol reads "Wg".
    TFieldDef* symbol = s.field(s.pattern, 2, QStringLiteral("Symbol:176"), f.rightDoc);
    EXPECT_EQ(BuildDesignationPart(s.instance, {f.right, f.rightDoc, symbol}, dmMeasure), "ТУ ТУ 14-1Wg");
}

TEST(Designations, SpecialSymbols) {
    const struct {
        const char* expression;
        const char* font;
        // The code expected after parsing. 300 keeps its low byte: 300 - 256 = 44. What cannot be
        // read as a number gives 63, the code of "?".
        int code;
    } rows[] = {
        {"Symbol:176", "Symbol", 176},
        {"Symbol:abc", "Symbol", 63}, // no number: "?"
        {"Symbol:", "Symbol", 63},
        {"Symbol:300", "Symbol", 300 & 0xFF}, // kept in one byte
        {"Wingdings:65:7", "Wingdings", 63},  // split at the first ":"
        {"GOST", "GOST", 63},
    };
    Scene s;
    Scene::clear(s.pattern);
    for (const auto& r : rows) {
        QString font;
        quint8 code = 0;
        ParseSymbolExpression(QString::fromUtf8(r.expression), font, code);
        EXPECT_EQ(str(font), r.font) << r.expression;
        EXPECT_EQ(code, r.code) << r.expression;
        // The fields pile up in the pattern from row to row. This does no harm, as the texts below
        // are built for one field and not for the whole pattern.
        TFieldDef* f = s.field(s.pattern, 2, QString::fromUtf8(r.expression));
        EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmCAD)),
                  str(QStringLiteral("#(%1)%2~").arg(font).arg(r.code)))
            << r.expression;
        EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmMeasure)), "Wg") << r.expression;
        // The plain form has no way to show a symbol, so the field counts as empty there.
        EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmPlain)), "") << r.expression;
        EXPECT_EQ(str(FieldDefCaption(f)), str(QStringLiteral("Спецсимвол (%1)#%2").arg(font).arg(r.code)))
            << r.expression;
    }
}

// 255 characters pass unchanged, 256 are not formed; the whole is trimmed first.
TEST(Designations, LengthLimit) {
    const struct {
        int length;
        bool formed;
    } rows[] = {{255, true}, {256, false}, {300, false}};
    for (const auto& r : rows) {
        Scene s;
        Scene::clear(s.pattern);
        const QString text(r.length, QLatin1Char('x'));
        // For the length 255 the field holds 259 characters, yet the designation is formed, so the
        // limit applies to the trimmed text.
        s.field(s.pattern, 3, QStringLiteral("  ") + text + QStringLiteral("  "));
        EXPECT_EQ(BuildDesignation(s.instance, DesignationFlagsPlain), r.formed ? text : NotFormed)
            << r.length;
        EXPECT_EQ(s.instance->GetDesignation(), r.formed ? text : NotFormed) << r.length;
    }
    // This scene gives its material no pattern. The result is then an empty text and not the
    // message used for a text that is too long.
    Scene s;
    EXPECT_EQ(BuildDesignation(s.material, DesignationFlagsPlain), ""); // no pattern
    EXPECT_EQ(s.material->GetDesignation(), "");
}

// A typo-size shows its main part only; a zero size is hidden by hideEmptySizes whatever its
// visibility, while a coating instance shows it exactly when the flag is clear; the auxiliary field
// shows the row's hidden text while it is visible at designation.
TEST(Designations, TypoSizesAndCoatings) {
    const struct {
        const char* label;
        bool hideEmpty;
        bool visible;
        // In metres, while the fields show millimetres: 0.012 reads "12".
        double basic;
        const char* typoSize;
        const char* coating;
    } rows[] = {
        {"zero hidden", true, true, 0, "50x5 исп. 2", "Ц"},
        {"zero shown", false, true, 0, "50x5 0 исп. 2", "Ц 0"},
        {"zero of an invisible value", false, false, 0, "50x5 исп. 2", "Ц 0"},
        {"a number shown", true, true, 0.012, "50x5 12 исп. 2", "Ц 12"},
        {"an invisible number", true, false, 0.012, "50x5 исп. 2", "Ц"},
    };
    for (const auto& r : rows) {
        Scene s;
        // The sortament's pattern: typo-size, the size in mm, the auxiliary value | "верх" / "низ".
        auto* sizePattern = s.catalogue.make<TDesignationPattern>();
        // A typo-size takes the pattern of its sortament, so it is set here and not on the size
        // itself.
        s.sortament->SetDesignationPattern(sizePattern);
        Scene::clear(sizePattern);
        TFieldDef* text = s.field(sizePattern, 3, QStringLiteral("50x5"));
        TFieldDef* value = s.property(sizePattern, s.thickness, text, QStringLiteral(" "));
        value->SetMeasurementUnit(s.unit("MM"));
        TFieldDef* aux = s.field(sizePattern, 5, {}, value, 1, QStringLiteral(" "));
        // The two storeys are there to be left out: neither "верх" nor "низ" occurs in an expected
        // text.
        TFieldDef* line = s.field(sizePattern, 4, {}, aux);
        s.field(sizePattern, 3, QStringLiteral("верх"), line, 2);
        s.field(sizePattern, 3, QStringLiteral("низ"), line, 3);
        sizePattern->SetHideEmptySizes(r.hideEmpty);
        s.size->SetHidden(QStringLiteral("исп. 2"));
        // The typo-size gets a thickness value of its own. The one made by the scene belongs to
        // the instance and plays no part here.
        s.number(s.size, s.thickness, r.basic)->SetVisibleAtDesignation(r.visible);
        EXPECT_EQ(str(s.size->GetDesignation()), r.typoSize) << r.label;

        auto* coating = s.named<TCoating>("Цинк");
        auto* coatingPattern = s.catalogue.make<TDesignationPattern>();
        coating->SetDesignationPattern(coatingPattern);
        Scene::clear(coatingPattern);
        TFieldDef* letter = s.field(coatingPattern, 3, QStringLiteral("Ц"));
        s.property(coatingPattern, s.thickness, letter, QStringLiteral(" "))
            ->SetMeasurementUnit(s.unit("MM"));
        coatingPattern->SetHideEmptySizes(r.hideEmpty);
        auto* coatingEx = s.catalogue.make<TCoatingEx>();
        // The coating instance reaches its pattern through this link, so the coating's pattern
        // governs the text read below.
        coatingEx->SetRightMember(coating);
        s.number(coatingEx, s.thickness, r.basic)->SetVisibleAtDesignation(r.visible);
        EXPECT_EQ(str(coatingEx->GetDesignation()), r.coating) << r.label;
    }
    Scene s;
    auto* sizePattern = s.catalogue.make<TDesignationPattern>();
    s.sortament->SetDesignationPattern(sizePattern);
    Scene::clear(sizePattern);
    // With the auxiliary field alone, the text depends just on the hidden text and its visibility
    // flag.
    TFieldDef* aux = s.field(sizePattern, 5, {});
    s.size->SetHidden(QStringLiteral("исп. 2"));
    EXPECT_EQ(str(BuildFieldDefText(s.size, aux, dmPlain)), "исп. 2");
    s.size->SetHiddenVisibleAtDesignation(false);
    EXPECT_EQ(str(BuildFieldDefText(s.size, aux, dmPlain)), "");
    EXPECT_EQ(str(BuildFieldDefText(s.instance, aux, dmPlain)), ""); // only a typo-size has one
}

// Property values: inherited ones only with the flag, hidden ones shown with the flag, text values.
TEST(Designations, PropertyFieldFlags) {
    Scene s;
    Scene::clear(s.pattern);
    TPropDef* grade = s.named<TPropDef>("Марка");
    grade->SetPropType(2);
    TFieldDef* f = s.property(s.pattern, grade, nullptr);
    auto* inherited = s.catalogue.make<TPropValue>();
    inherited->SetPropDef(grade);
    // The value is given to the material and not to the instance, so for the instance it is an
    // inherited one, found through the pair.
    inherited->SetPropHavingObject(s.material);
    inherited->SetFormatType(4);
    inherited->SetTextValue(QStringLiteral("Ст3"));
    EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmPlain)), "");
    // The flags are combined with the mode by a bitwise or. Inheritance and visibility are
    // separate questions: the inherited value, once made invisible, needs dfIgnoreVisibility as
    // well.
    EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmPlain | dfInherited)), "Ст3");
    inherited->SetVisibleAtDesignation(false);
    EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmPlain | dfInherited)), "");
    EXPECT_EQ(str(BuildFieldDefText(s.instance, f, dmPlain | dfInherited | dfIgnoreVisibility)), "Ст3");
    // A missing object or a missing field gives an empty text, so callers need not test for
    // either.
    EXPECT_EQ(str(BuildFieldDefText(nullptr, f, dmPlain)), "");
    EXPECT_EQ(str(BuildFieldDefText(s.instance, nullptr, dmPlain)), "");
}

// The attribute table on a sortament instance and on a material; other objects, missing links and
// ids outside 1..15 give nothing.
TEST(Designations, AttributeTable) {
    Scene s;
    const struct {
        int id;
        const char* caption;
        int image;
        // The material has no way to a particular sortament or instance, so the ids from 6 upwards
        // give it nothing, while 1 to 5 read the same on both objects.
        const char* onInstance;
        const char* onMaterial;
    } rows[] = {
        {1, "Материал.Наименование", 72, "Сталь 20", "Сталь 20"},
        {2, "Материал.Наименование и документ", 72, "Сталь 20 ГОСТ 1050", "Сталь 20 ГОСТ 1050"},
        {3, "Материал.Код", 72, "M-20", "M-20"},
        {4, "Материал.Документ", 85, "ГОСТ 1050", "ГОСТ 1050"},
        {5, "Материал.Применяемость", 72, "Применяемый", "Применяемый"},
        {6, "Сортамент.Наименование", 31, "Уголок", ""},
        {7, "Сортамент.Наименование и документ", 31, "Уголок ГОСТ 8509", ""},
        {8, "Сортамент.Документ", 85, "ГОСТ 8509", ""},
        {9, "Сортамент.Форма", 73, "Равнополочный", ""},
        {10, "Сортамент.Обработка", 26, "Горячекатаный", ""},
        {11, "Экземпляр сортамента.Обозначение", 115, "Уголок 50x5", ""},
        {12, "Экземпляр сортамента.Статус", 115, "Запрещен к применению", ""},
        {13, "Экземпляр сортамента.Типоразмер", 115, "50x5", ""},
        {14, "ТУ.Документ", 85, "ТУ 14-1", ""},
        {15, "Экземпляр сортамента.Код", 115, "И-7", ""},
        {0, "", -1, "", ""},
        {16, "", -1, "", ""},
        {-1, "", -1, "", ""},
        {255, "", -1, "", ""},
    };
    auto* lonely = s.catalogue.make<TSortamentEx>(); // no pair: every link is missing
    for (const auto& r : rows) {
        EXPECT_EQ(str(TFDAItem::GetCaption(r.id)), r.caption) << r.id;
        EXPECT_EQ(TFDAItem::GetImageIndex(r.id), r.image) << r.id;
        EXPECT_EQ(str(TFDAItem::GetAttributeText(s.instance, r.id)), r.onInstance) << r.id;
        EXPECT_EQ(str(TFDAItem::GetAttributeText(s.material, r.id)), r.onMaterial) << r.id;
        // A sortament is not a source for the table, even for the ids 6 to 10 that describe one.
        EXPECT_EQ(str(TFDAItem::GetAttributeText(s.sortament, r.id)), "") << r.id;
        // The ids 11, 12 and 15 are left out because they read the instance itself and need no
        // link. The rest go through the pair or the typo-size, which this instance lacks.
        if (r.id != 11 && r.id != 12 && r.id != 15)
            EXPECT_EQ(str(TFDAItem::GetAttributeText(lonely, r.id)), "") << r.id;
        // Turning an id into its expression and back must lose nothing, even for -1, 16 and 255,
        // which have no attribute.
        EXPECT_EQ(TFDAItem::ExpressionToId(TFDAItem::IdToExpression(r.id)), r.id);
    }
    // A text that is not a number gives 0, an id that has neither caption nor text.
    EXPECT_EQ(TFDAItem::ExpressionToId(QStringLiteral("abc")), 0);
    EXPECT_EQ(TFDAItem(13).GetItemCaption(), "Экземпляр сортамента.Типоразмер");
    EXPECT_EQ(TFDAItem(13).GetExpression(), "13");
}

// Captions, full names, pictures and schema texts of fields by type.
TEST(Designations, FieldCaptionsAndPictures) {
    Scene s;
    Scene::clear(s.pattern);
    // The full name of a property field adds the group after the name, as in "Толщина. Размеры";
    // the short name leaves it out.
    auto* group = s.named<TPropDefGroup>("Размеры");
    s.thickness->SetPartOf(group);
    const struct {
        int type;
        const char* expression;
        const char* caption;
        const char* fullName;
        int image;
        // The schema shows the expression as it is stored. "01" therefore stays "01" here,
        // although its caption is that of id 1.
        const char* schema;
    } rows[] = {
        {0, "4", "Материал.Документ", "Материал.Документ", 85, "4"},
        {0, "1", "Материал.Наименование", "Материал.Наименование", 72, "1"},
        {0, "01", "Материал.Наименование", "Материал.Наименование", 72, "01"},
        {0, "x", "", "", -1, "x"},
        {0, "16", "", "", -1, "16"},
        {1, "", "Толщина", "Толщина. Размеры", 17, "<>"},
        {2, "Symbol:176", "Спецсимвол (Symbol)#176", "Спецсимвол (Symbol)#176", 95, "Symbol:176"},
        {3, "мм", "мм", "мм", 94, "мм"},
        {4, "", "", "", -1, ""},
        {5, "", "Вспомогательное", "Вспомогательное", 94, ""},
        {7, "?", "", "", -1, ""},
    };
    for (const auto& r : rows) {
        // GetShema describes the whole pattern, so each row gets a pattern with a single field to
        // keep the other rows out of its text.
        auto* alone = s.catalogue.make<TDesignationPattern>();
        Scene::clear(alone);
        TFieldDef* f = s.field(alone, r.type, QString::fromUtf8(r.expression));
        if (r.type == 1)
            f->SetPropDef(s.thickness);
        EXPECT_EQ(str(f->GetShortName()), r.caption) << r.type << r.expression;
        EXPECT_EQ(str(f->GetFullName()), r.fullName) << r.type << r.expression;
        EXPECT_EQ(FieldDefImageIndex(f), r.image) << r.type << r.expression;
        EXPECT_EQ(str(alone->GetShema()), r.schema) << r.type << r.expression;
    }
    // The derived picture follows the expression and the field type.
    {
        TFieldDef* f = s.field(s.pattern, 0, QStringLiteral("1"));
        // Read before the changes as well as after them, so a picture kept from this first read
        // would show up as a failure.
        EXPECT_EQ(f->GetImageIndex(), 72);
        f->SetExpression(QStringLiteral("4"));
        EXPECT_EQ(f->GetImageIndex(), 85) << "after the expression";
        f->SetFieldType(1);
        EXPECT_EQ(f->GetImageIndex(), 17) << "after the field type";
        f->deleteObject();
    }
    // The short name follows the expression.
    TFieldDef* f = s.field(s.pattern, 0, QStringLiteral("9"));
    EXPECT_EQ(f->GetShortName(), "Сортамент.Форма");
    f->SetExpression(QStringLiteral("10"));
    EXPECT_EQ(f->GetShortName(), "Сортамент.Обработка");
    // The expression stays "10", but for a text field it is the text itself and no longer an
    // attribute id.
    f->SetFieldType(3);
    EXPECT_EQ(f->GetShortName(), "10");
}

// The schema of the two-storey pattern, and of one owned by a typo-size or a coating: main part only.
TEST(Designations, Schema) {
    Scene s;
    s.twoStoreys();
    // "1" is the name and "<>" the thickness. Then come the storeys as "6/4" between spaces, and
    // the right part as "ТУ" and "14". The prefixes of the fields do not appear.
    EXPECT_EQ(str(s.pattern->GetShema()), "1<> 6/4 ТУ14");
    EXPECT_EQ(str(DesignationPatternText(s.pattern)), "1<> 6/4 ТУ14");
    // The fields stay as they were; the change of owner alone cuts the schema down to the main
    // part.
    s.pattern->SetOwner(s.size);
    EXPECT_EQ(str(s.pattern->GetShema()), "1<>");
    s.pattern->SetOwner(s.named<TCoating>("Цинк"));
    EXPECT_EQ(str(s.pattern->GetShema()), "1<>");
    EXPECT_EQ(DesignationPatternText(nullptr), "");
}

TEST(Designations, MasksAreReadSorted) {
    Scene s;
    // Entered out of order and in mixed case. The expected list puts "Гамма" last, whereas an
    // order by character codes would place its capital letter before both small ones.
    for (const char* m : {"бета", "Альфа", "альфа", "Гамма"})
        s.catalogue.make<TDesignationPatternMask>()->SetValue(QString::fromUtf8(m));
    s.catalogue.save();
    // After saving and reopening, the masks have to come from the database and not from the
    // objects just made.
    s.catalogue.reopen();
    EXPECT_EQ(GetDesignationPatternMasks(s.catalogue.space()),
              (QStringList{"Альфа", "альфа", "бета", "Гамма"}));
}

// A new pattern, its flags, OrderDefault, deletion and copies of fields.
TEST(DesignationPatterns, CreationFlagsAndNumbers) {
    Scene s;
    auto* pattern = s.catalogue.make<TDesignationPattern>();
    ASSERT_EQ(pattern->GetFieldDef().Count(), 1);
    TFieldDef* first = pattern->GetFieldDef()[0];
    EXPECT_EQ(first->GetFieldType(), 3);
    EXPECT_EQ(first->GetAlignment(), 0);
    EXPECT_EQ(first->GetBasedOn(), nullptr);
    EXPECT_EQ(first->GetNumb(), 0);
    EXPECT_EQ(first->GetNativeNumb(), 0);
    EXPECT_EQ(first->GetExpression(), "Не настроен шаблон");
    EXPECT_TRUE(pattern->GetDeleteLeadingPrefix());
    EXPECT_TRUE(pattern->GetHideEmptySizes());
    // 0x18 is 0x10 for hideEmptySizes and 0x08 for deleteLeadingPrefix. The table below bears this
    // out: 0x13 is the kept bit 0x01, orderingCustom's 0x02 and hideEmptySizes's 0x10.
    EXPECT_EQ(pattern->GetOptions(), 0x18);
    // hashA is the hash of the content.
    EXPECT_EQ(pattern->GetHashA(), DesignationPatternHash(pattern));
    EXPECT_NE(pattern->GetHashA(), "0000000000000000");
    // A pattern obtained through EnsureDesignationPattern is expected to have this flag set; one
    // made directly is not.
    EXPECT_FALSE(pattern->needRecalculateDesignations);
    EXPECT_EQ(pattern->GetBaseFieldDef(), first);

    // A field made on its own is of the text type too, but with no expression. The text "Не
    // настроен шаблон" comes with the creation of a pattern.
    auto* bare = s.catalogue.make<TFieldDef>();
    EXPECT_EQ(bare->GetFieldType(), 3);
    EXPECT_EQ(bare->GetExpression(), "");

    const struct {
        const char* label;
        std::function<void(TDesignationPattern*)> change;
        qint32 options;
    } flags[] = {
        {"orderingCustom on", [](TDesignationPattern* p) { p->SetOrderingCustom(true); }, 2},
        {"orderingCustom off again", [](TDesignationPattern* p) { p->SetOrderingCustom(false); }, 0},
        {"orderingUseStatus", [](TDesignationPattern* p) { p->SetOrderingUseStatus(true); }, 4},
        {"bit 0x01 kept",
         [](TDesignationPattern* p) {
             p->SetOptions(1);
             p->SetOrderingCustom(true);
             p->SetHideEmptySizes(true);
         },
         0x13},
    };
    for (const auto& r : flags) {
        // Starts from no bits at all, so the expected number consists solely of what the row's
        // change sets.
        pattern->SetOptions(0);
        r.change(pattern);
        EXPECT_EQ(pattern->GetOptions(), r.options) << r.label;
    }

    // Main part of 2, upper and lower storeys of 1 each, right part of 1.
    Scene::clear(pattern);
    TFieldDef* a = s.field(pattern, 3, "a");
    TFieldDef* b = s.field(pattern, 3, "b", a);
    TFieldDef* line = s.field(pattern, 4, {}, b);
    TFieldDef* up = s.field(pattern, 3, "u", line, 2);
    TFieldDef* low = s.field(pattern, 3, "l", line, 3);
    TFieldDef* right = s.field(pattern, 3, "r", line, 1);
    // Numbers that OrderDefault would not give, so a field it passes over can be recognised. The
    // line element gets them too and must keep them.
    for (TFieldDef* f : {a, b, line, up, low, right}) {
        f->SetNumb(40);
        f->SetNativeNumb(41);
    }
    pattern->OrderDefault();
    int expected = 0;
    // The numbers run on through main, upper, lower and right: a and b get 0 and 1, then 2, 3 and
    // 4. The line element is passed over and leaves no gap.
    for (TFieldDef* f : {a, b, up, low, right}) {
        EXPECT_EQ(f->GetNumb(), expected);
        EXPECT_EQ(f->GetNativeNumb(), expected);
        ++expected;
    }
    EXPECT_EQ(line->GetNumb(), 40);
    EXPECT_EQ(line->GetNativeNumb(), 41);

    // Without a line element only the main part exists.
    line->deleteObject();
    // The fields of the storeys and of the right part still exist, but these parts are found
    // through the line element, so they come out empty.
    EXPECT_EQ(pattern->GetTopSequence().Count(), 0);
    EXPECT_EQ(pattern->GetBottomSequence().Count(), 0);
    EXPECT_EQ(pattern->GetRightSequence().Count(), 0);

    // uKey.
    TFieldDef* prop = s.property(pattern, s.thickness, nullptr);
    // The key is the field type followed by the content: the id of the definition for a property
    // field, the expression for a text field, as in "3a".
    EXPECT_EQ(prop->GetUKey(), "1" + s.thickness->GetObjectID());
    EXPECT_EQ(a->GetUKey(), "3a");

    // A copy of a field based on another belongs to no pattern and has no place or numbers.
    b->SetOptions(3);
    b->SetPrefix(QStringLiteral("-"));
    b->SetMeasurementUnit(s.unit("MM"));
    b->SetPropDef(s.thickness);
    TFieldDef* copy = TFieldDef::CreateFrom(b);
    EXPECT_EQ(copy->GetDesignationPattern(), nullptr);
    EXPECT_EQ(copy->GetBasedOn(), nullptr);
    // Read through value() to tell a number that was not set from a number that is 0.
    EXPECT_TRUE(copy->value(TFieldDef::M_numb).isNull());
    EXPECT_TRUE(copy->value(TFieldDef::M_nativeNumb).isNull());
    EXPECT_EQ(copy->GetAlignment(), 1);
    EXPECT_EQ(copy->GetExpression(), "b");
    EXPECT_EQ(copy->GetFieldType(), 3);
    EXPECT_EQ(copy->GetOptions(), 3);
    EXPECT_EQ(copy->GetPrefix(), "-");
    EXPECT_EQ(copy->GetPropDef(), s.thickness);
    EXPECT_EQ(copy->GetMeasurementUnit(), s.unit("MM"));
    EXPECT_EQ(TFieldDef::CreateFrom(nullptr), nullptr);

    // Deleting the pattern deletes its fields first.
    const std::vector<TFieldDef*> fields = {a, b, up, low, right, prop};
    pattern->deleteObject();
    for (TFieldDef* f : fields)
        EXPECT_TRUE(f->isDeleted());
    EXPECT_FALSE(copy->isDeleted());
}

// The has members: exact decimal texts of attribute fields only; and the patterns a classifier leaf
// takes part in through them.
TEST(DesignationPatterns, HasMembersAndMembership) {
    Scene s;
    Scene::clear(s.pattern);
    TFieldDef* f = s.field(s.pattern, 0, QStringLiteral("1"));
    EXPECT_TRUE(s.pattern->GetHasMaterial());
    EXPECT_FALSE(s.pattern->GetHasMaterialDocument());
    // The has members compare the expression as text. "01" reads as id 1 for a caption but does
    // not count here.
    f->SetExpression(QStringLiteral("01"));
    EXPECT_FALSE(s.pattern->GetHasMaterial());

    const struct {
        const char* expression;
        int type;
        std::function<bool(TDesignationPattern*)> member;
        // Gives the classifier object that should then list the pattern, or nullptr where the row
        // checks the flag alone.
        std::function<TBusinessClassesRoot*(Scene&)> leaf;
    } rows[] = {
        {"8", 0, [](TDesignationPattern* p) { return p->GetHasSortamentDocument(); },
         [](Scene& s) { return s.sortament->GetGost_SORT(); }},
        {"4", 0, [](TDesignationPattern* p) { return p->GetHasMaterialDocument(); },
         [](Scene& s) { return s.material->GetGost_Mat(); }},
        {"9", 0, [](TDesignationPattern* p) { return p->GetHasShape(); },
         [](Scene& s) { return s.sortament->GetShape(); }},
        {"1", 0, [](TDesignationPattern* p) { return p->GetHasMaterial(); },
         [](Scene& s) { return s.material; }},
        {"6", 0, [](TDesignationPattern* p) { return p->GetHasSortament(); },
         [](Scene& s) { return s.sortament; }},
        {"14", 0, [](TDesignationPattern* p) { return p->GetHasGostTUName(); }, nullptr},
        {"15", 0, [](TDesignationPattern* p) { return p->GetHasSortamentEx(); }, nullptr},
        {"13", 0, [](TDesignationPattern* p) { return p->GetHasTypoSizeValue(); }, nullptr},
    };
    for (const auto& r : rows) {
        // The previous row left the field as a text field, so its type is set back first. The
        // expression 99 then shows that the flag is down before the row's own expression raises
        // it.
        f->SetFieldType(0);
        f->SetExpression(QStringLiteral("99"));
        EXPECT_FALSE(r.member(s.pattern)) << r.expression;
        f->SetExpression(QString::fromUtf8(r.expression));
        EXPECT_TRUE(r.member(s.pattern)) << r.expression;
        if (r.leaf) {
            // The function returns the common base class, while the membership belongs to
            // TAbsTreeLeaf. A null result ends the test before it is used.
            auto* leaf = dynamic_cast<TAbsTreeLeaf*>(r.leaf(s));
            ASSERT_TRUE(leaf) << r.expression;
            EXPECT_EQ(objects(leaf->GetMemberOfDesignationPattern()),
                      (std::vector<const osys::Object*>{s.pattern}))
                << r.expression;
        }
        f->SetFieldType(3); // a text field with the same expression never counts
        EXPECT_FALSE(r.member(s.pattern)) << r.expression;
        if (r.leaf)
            EXPECT_TRUE(dynamic_cast<TAbsTreeLeaf*>(r.leaf(s))->GetMemberOfDesignationPattern().IsEmpty())
                << r.expression;
    }
    // A property definition takes part in every pattern that shows it.
    s.property(s.pattern, s.thickness, nullptr);
    EXPECT_EQ(objects(s.thickness->GetMemberOfDesignationPattern()),
              (std::vector<const osys::Object*>{s.pattern}));
    EXPECT_TRUE(s.named<TProcessing>("Холоднокатаный")->GetMemberOfDesignationPattern().IsEmpty());
}

// The designation follows a field's prefix and a value's text, and nothing unrelated.
TEST(DesignationPatterns, DesignationFollowsItsSources) {
    Scene s;
    Scene::clear(s.pattern);
    TPropDef* grade = s.named<TPropDef>("Марка");
    grade->SetPropType(2);
    TFieldDef* name = s.field(s.pattern, 0, QStringLiteral("11"));
    TFieldDef* text = s.property(s.pattern, grade, name, QStringLiteral(" "));
    auto* value = s.catalogue.make<TPropValue>();
    value->SetPropDef(grade);
    value->SetPropHavingObject(s.instance);
    value->SetFormatType(4);
    value->SetTextValue(QStringLiteral("Ст3"));
    // With leading prefixes kept, a change to a prefix shows in the text whichever place its field
    // has.
    s.pattern->SetDeleteLeadingPrefix(false);
    // The designation is read before the counter is attached, so that there is a value to go
    // stale.
    EXPECT_EQ(s.instance->GetDesignation(), "Уголок 50x5 Ст3");

    StaleCounter counter(s.instance, TPropHavingObject::M_designation);
    // Three changes that the text does not depend on: a field of another pattern, the instance's
    // hash, and the material's ability, which this pattern does not show. None of them may reach
    // the counter.
    auto* otherPattern = s.catalogue.make<TDesignationPattern>();
    otherPattern->GetFieldDef()[0]->SetPrefix(QStringLiteral("x"));
    s.instance->SetHashA(QStringLiteral("1111111111111111"));
    s.material->SetAbility(0);
    EXPECT_EQ(counter.count, 0);

    text->SetPrefix(QStringLiteral(" марка "));
    EXPECT_EQ(counter.count, 1);
    // Called after each counted change and before the next one, so the second change is counted
    // separately and the total becomes 2.
    counter.renew();
    EXPECT_EQ(s.instance->GetDesignation(), "Уголок 50x5 марка Ст3");
    value->SetTextValue(QStringLiteral("Ст5"));
    EXPECT_EQ(counter.count, 2);
    counter.renew();
    EXPECT_EQ(s.instance->GetDesignation(), "Уголок 50x5 марка Ст5");
    s.pattern->SetDeleteLeadingPrefix(true);
    name->SetPrefix(QStringLiteral("!"));
    // "!" belongs to the first field and is dropped now that the flag is set. " марка " belongs to
    // the second field and stays.
    EXPECT_EQ(s.instance->GetDesignation(), "Уголок 50x5 марка Ст5");

    // The presentation of one field for the object it is pointed at.
    EXPECT_EQ(text->GetPropHavingObjectPresentation(), "");
    text->SetPropHavingObject(s.instance);
    // The value alone, without the prefix " марка " that the designation puts before it. Before an
    // object is set the presentation is empty.
    EXPECT_EQ(text->GetPropHavingObjectPresentation(), "Ст5");
    text->SetDecimalSeparatorPoint(true);
    // A text value has no decimal separator, so the flag changes nothing here.
    EXPECT_EQ(text->GetPropHavingObjectPresentation(), "Ст5");
}

// Documents: a new document and a new TU proxy, and what the model derives of them.
TEST(Documents, CreationAndTexts) {
    Scene s;
    auto* gost = s.catalogue.make<TGOST>();
    EXPECT_EQ(gost->GetOptions(), 0);
    EXPECT_EQ(gost->GetHashA(), "0000000000000000");
    EXPECT_EQ(gost->GetHashP(), "0000000000000000");
    EXPECT_EQ(gost->GetHashR(), "0000000000000000");
    EXPECT_TRUE(gost->GetObjectID().startsWith('V'));

    auto* tu = s.catalogue.make<TGOST_TU>();
    // A technical-conditions proxy comes with a pattern already made, holding one field and naming
    // the proxy as its owner. Code that sets up such a document can rely on it being there.
    ASSERT_TRUE(tu->GetDesignationPattern());
    EXPECT_EQ(tu->GetDesignationPattern()->GetFieldDef().Count(), 1);
    EXPECT_EQ(tu->GetDesignationPattern()->GetOwner(), tu);
    EXPECT_EQ(tu->GetHashA(), "0000000000000000");

    gost->SetName(QStringLiteral("ГОСТ 1"));
    // The document has no title yet, and the space that would separate it from the name stays at
    // the end.
    EXPECT_EQ(gost->GetNameAndTitle(), "ГОСТ 1 ");
    auto* sortProxy = s.catalogue.make<TGOST_SORT>();
    sortProxy->SetGost(gost);
    EXPECT_EQ(sortProxy->GetQName(), "ГОСТ 1 (Документ на сортамент)");
    tu->SetGost(gost);
    EXPECT_EQ(tu->GetGostTypeAsString(), "технические условия");
    // The list follows the proxies that point at the document and grows when another is attached:
    // sortament first, then technical conditions, then material.
    EXPECT_EQ(gost->GetTypes(), "сортамент,технические условия");
    s.catalogue.make<TGOST_Mat>()->SetGost(gost);
    EXPECT_EQ(gost->GetTypes(), "сортамент,технические условия,материал");
    // A document's designation follows its TU proxy's pattern.
    EXPECT_EQ(gost->GetDerivedDesignationPattern(), tu->GetDesignationPattern());
    // The pattern is still as created, so the text of its starting field becomes the designation.
    EXPECT_EQ(gost->GetDesignation(), "Не настроен шаблон");

    auto* single = s.named<TGOST>("ГОСТ 2");
    s.catalogue.make<TGOST_TU>()->SetGost(single);
    EXPECT_EQ(single->GetTypes(), "технические условия");

    // Deleting a TU proxy takes its pattern, the pairs that name it and their instances.
    auto* other = s.named<TSortament>("Швеллер");
    s.material->GetSortament().Add(other);
    // Index 1, as the scene's own pair is at 0. Putting the same technical conditions on both
    // pairs shows that the deletion reaches further than one pair.
    TSortamentMaterial* secondPair = s.material->GetSortamentMaterial()[1];
    secondPair->SetGost_TU(s.tu);
    auto* secondInstance = s.catalogue.make<TSortamentEx>();
    secondInstance->SetSortamentMaterial(secondPair);
    // Kept before the deletion, since the document is not to be asked for its pattern afterwards.
    TDesignationPattern* pattern = s.tu->GetDesignationPattern();
    s.tu->deleteObject();
    EXPECT_TRUE(pattern->isDeleted());
    // The list has pointers of several classes, so the common base has to be named; it could not
    // be deduced from them.
    for (osys::Object* o :
         std::initializer_list<osys::Object*>{s.pair, s.instance, secondPair, secondInstance})
        EXPECT_TRUE(o->isDeleted());
}

// Composite links: two parts, their flags and texts, and the refusal of cycles.
TEST(Composites, PartsAndCycles) {
    Scene s;
    auto* a = s.named<TMaterial>("A");
    auto* b = s.named<TMaterial>("B");
    auto* c = s.named<TMaterial>("C");
    // Besides checking for a cycle, the call adds the component when there is none, and returns
    // whether it did. The third argument allows the message to be shown on a refusal.
    EXPECT_TRUE(CheckCompositionCycle(a, b, true));
    ASSERT_EQ(a->GetCompositeMembersComposite().Count(), 1);
    TComposite* link = a->GetCompositeMembersComposite()[0];
    EXPECT_EQ(link->GetHashA(), "0000000000000000");
    EXPECT_EQ(link->GetOptions(), 0);
    ASSERT_EQ(link->GetParts().Count(), 2);
    EXPECT_EQ(link->GetPartSostav()->GetKind(), 0);
    EXPECT_EQ(link->GetPartRecept()->GetKind(), 1);
    for (TCompositePart* part : link->GetParts()) {
        EXPECT_TRUE(part->GetIsUnknown());
        // 1024 is the bit for an unknown amount. A new part starts with it and therefore shows "-"
        // as its format.
        EXPECT_EQ(part->GetOptions(), 1024);
        EXPECT_EQ(part->GetFormatFull(), "-");
    }
    TCompositePart* part = link->GetPartSostav();
    part->SetOptions(0);
    part->SetIsRange(true);
    part->SetIsByMass(true);
    // 512 for the range and 64 for the share by mass make 576. Clearing the range then leaves 64,
    // so the setters do not disturb each other's bits.
    EXPECT_EQ(part->GetOptions(), 576);
    part->SetIsRange(false);
    EXPECT_EQ(part->GetOptions(), 64);
    part->SetIsByMass(false);
    part->SetIsByObjem(true);
    part->SetMeasurementUnit(s.unit("MM"));
    EXPECT_EQ(part->GetDerivedMUnitDesignation(), s.unit("MM")->GetDesignation() + " (по объему)");
    // An unknown amount takes precedence: the unit text is emptied and the format becomes "-",
    // although the unit and the kind of share are still set.
    part->SetIsUnknown(true);
    EXPECT_EQ(part->GetDerivedMUnitDesignation(), "");
    EXPECT_EQ(part->GetFormat(), "-");
    part->SetIsUnknown(false);
    part->SetIsRange(true);
    part->SetVMin(2.5);
    part->SetVMax(2.5);
    // Equal bounds are written as a single value even though the range flag is set. With 2.5 and 3
    // the two ends appear with " .. " between them.
    EXPECT_FALSE(part->GetFormat().contains(QStringLiteral(" .. "))) << str(part->GetFormat());
    part->SetVMax(3);
    EXPECT_TRUE(part->GetFormat().contains(QStringLiteral(" .. "))) << str(part->GetFormat());

    // The texts of a material.
    const struct {
        const char* name;
        bool document;
        qint32 ability;
        const char* nameAndDocument;
        // Not just 1 counts as applicable: 7 gives the same text, and 0 gives the opposite one. In
        // the first row the empty name keeps the document from appearing alone.
        const char* abilityText;
    } materials[] = {
        {"", true, 0, "", "Неприменяемый"},
        {"Д", false, 1, "Д", "Применяемый"},
        {"Д", true, 7, "Д ГОСТ 1050", "Применяемый"},
    };
    for (const auto& r : materials) {
        auto* m = s.named<TMaterial>(r.name);
        if (r.document)
            m->SetGost_Mat(s.material->GetGost_Mat());
        m->SetAbility(r.ability);
        EXPECT_EQ(str(m->GetNameAndDocument()), r.nameAndDocument) << r.name << r.document;
        EXPECT_EQ(str(m->GetAbilityAsString()), r.abilityText) << r.ability;
    }
    s.catalogue.userConfig()->SetCompositesAbilityChecked(false);
    EXPECT_TRUE(a->GetVisibleAsComposite());
    EXPECT_TRUE(s.named<TMaterialGroup>("Г")->GetVisibleAsComposite());

    // The rows build on each other and must keep their order. A already has B; the second row
    // gives C to B, and the refusals after it rest on the chain from A through B to C.
    const struct {
        const char* label;
        TMaterial* material;
        TMaterial* component;
        bool added;
        int messages;
    } rows[] = {
        {"already a component", a, b, false, 0},
        {"C into B", b, c, true, 0},
        {"itself", a, a, false, 1},
        {"A into B: B is a component of A", b, a, false, 1},
        {"B into C: C is a component of B", c, b, false, 1},
        {"A into C: C is a component of A through B", c, a, false, 1},
        {"the same without the message", c, a, false, 0},
    };
    for (const auto& r : rows) {
        // A separate dialog service for each row, so the number of messages is that of the row
        // alone.
        TTestDialogService dialogs;
        const int before = r.material->GetCompositeMembers().Count();
        // The message is allowed in the rows that expect one or that add a component. The first
        // and the last row pass false and must be refused silently.
        EXPECT_EQ(CheckCompositionCycle(r.material, r.component, r.messages > 0 || r.added), r.added)
            << r.label;
        EXPECT_EQ(r.material->GetCompositeMembers().Count(), before + (r.added ? 1 : 0)) << r.label;
        ASSERT_EQ(int(dialogs.Asked().size()), r.messages) << r.label;
        if (r.messages)
            EXPECT_EQ(dialogs.Asked()[0].Text,
                      "Материал не может прямо или косвенно состоять из самого себя!");
    }
    // Counts indirect components too: A has B directly and C through B. C has none.
    EXPECT_EQ(a->GetCompositeMembersAll().Count(), 2);
    EXPECT_EQ(c->GetCompositeMembersAll().Count(), 0);

    RemoveCompositeComponent(a, b);
    EXPECT_TRUE(link->isDeleted());
    for (TCompositePart* p : {link->GetPartSostav(), link->GetPartRecept()})
        if (p)
            EXPECT_TRUE(p->isDeleted());
    RemoveCompositeComponent(a, b);           // absent: nothing happens
    // With the link from A to B gone, A can become a component of B. Adding it a second time gives
    // false because it is already there.
    EXPECT_TRUE(AddCompositeComponent(b, a)); // no cycle any more
    EXPECT_FALSE(AddCompositeComponent(b, a));
}
