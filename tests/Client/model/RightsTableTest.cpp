// The rights table against its list, and which right each check consults (the refusable source).
#include "Client/model/BusinessClasses.h"
#include "Client/model/access/Admin.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/catalogue/ScopedRights.h"

#include <gtest/gtest.h>
#include <set>

using testsupport::Catalogue;
using testsupport::ScopedRights;

namespace {

// Holds the rights table against a hand-written copy, then watches what the checks ask when they
// use it. Two numbers must be kept apart: callers pass a row's position, while the rights source
// is asked about the row's id, so position 45 becomes id 391. ScopedRights stands in as the source
// for as long as it lives, recording each question and refusing the chosen pairs. The tests of the
// checks call TdmAdmin::Create before they take the shared Rights object.
struct TRow {
    int id, parent;
    unsigned access;
    const char* caption;
};
// The rows as the administrators know them, in the order callers count them.
const TRow kRows[] = {
    {10, 0, 0x40, "Материалы"},
    {15, 10, 0x1C, "Группы материалов"},
    {20, 10, 0x1C, "Материалы"},
    {30, 10, 0x1C, "Свойства материалов"},
    {40, 0, 0x40, "Документы"},
    {45, 40, 0x1C, "Группы документов"},
    {50, 40, 0x1C, "Документы"},
    {90, 0, 0x40, "Сортаменты, формы, обработки"},
    {93, 90, 0x40, "Сортаменты"},
    {95, 93, 0x1C, "Группы сортаментов"},
    {100, 93, 0x1C, "Сортаменты"},
    {110, 93, 0x1C, "Свойства сортаментов"},
    {113, 90, 0x40, "Формы"},
    {115, 113, 0x1C, "Группы форм"},
    {120, 113, 0x1C, "Формы"},
    {130, 113, 0x1C, "Свойства форм"},
    {133, 90, 0x40, "Обработки"},
    {135, 133, 0x1C, "Группы обработок"},
    {140, 133, 0x1C, "Обработки"},
    {150, 133, 0x1C, "Свойства обработок"},
    {80, 40, 0x10, "Шаблон обозначения"},
    {160, 0, 0x40, "Экземпляры сортаментов"},
    {170, 160, 0x1C, "Экземпляры сортаментов"},
    {180, 160, 0x00, "Зкземпляры сортамента со статусом \"Ограниченно разрешен\""},
    {190, 160, 0x00, "Зкземпляры сортамента со статусом \"Запрещен к применению\""},
    {200, 160, 0x1C, "Свойства экземпляров сортаментов"},
    {230, 0, 0x40, "Применяемость"},
    {240, 230, 0x22, "Неприменяемые материалы"},
    {250, 230, 0x02, "Типоразмеры без экземпляров сортамента"},
    {400, 230, 0x40, "Экземпляры сортаментов"},
    {420, 400, 0x20, "Экземпляры сортаментов со статусом «Ограниченно разрешен»"},
    {410, 400, 0x20, "Экземпляры сортаментов со статусом «Запрещен к применению»"},
    {210, 0, 0x1C, "Объекты внешнего классификатора"},
    {220, 0, 0x40, "Определения свойств"},
    {225, 220, 0x1C, "Группы определений свойств"},
    {226, 220, 0x1C, "Определения свойств"},
    {310, 0, 0x40, "Контексты"},
    {320, 310, 0x1C, "Группы контекстов"},
    {330, 310, 0x1C, "Контексты"},
    {300, 0, 0x10, "Кодификатор"},
    {340, 0, 0x40, "Инструменты"},
    {350, 340, 0x10, "Склеиваемые материалы"},
    {370, 340, 0x10, "Свойства пар материалов"},
    {380, 340, 0x10, "Покрытия"},
    {390, 340, 0x10, "Композиты"},
    {391, 340, 0x10, "Производители/поставщики"},
    {360, 0, 0x30, "Отчеты"},
    {260, 0, 0x40, "Категории объектов"},
    {265, 260, 0x1C, "Группы категорий объектов"},
    {270, 260, 0x1C, "Категории объектов"},
    {280, 260, 0x10, "Состав объектов категорий"},
    {290, 260, 0x40, "Перечень категорий"},
    {430, 0, 0x20, "Проверка данных"},
    {10000, 0, 0x20, "Доступ к веб-интерфейсу приложения"},
    {450, 0, 0x40, "Интеграция с 1С"},
    {460, 450, 0x10, "Список баз системы 1С"},
    {470, 450, 0x10, "Связи объектов справочника с объектами системы 1С"},
    {480, 0, 0x20, "Редактирование справочника"},
};
// The loops below index both arrays up to this count, so equal sizes keep them in bounds; a row
// added to one list alone stops the build.
static_assert(std::size(kRows) == kRightsRowCount);

} // namespace

// Every row as listed, captions byte for byte; ids unique; each parent is a section of the table.
TEST(RightsTable, RowsAsListed) {
    // Sections are gathered in a pass of their own, so the parent check below does not depend on a
    // section standing before its children.
    std::set<int> ids, sections;
    for (const TActionRec& rec : RightsTable) {
        // The second member of the result is false when the id was already in the set, which is
        // how a duplicate shows.
        EXPECT_TRUE(ids.insert(rec.id).second) << rec.id;
        if (rec.access & 0x40)
            sections.insert(rec.id);
    }
    for (int row = 0; row < kRightsRowCount; ++row) {
        const TActionRec& rec = RightsTable[row];
        const TRow& want = kRows[row];
        EXPECT_EQ(rec.id, want.id) << "row " << row;
        EXPECT_EQ(rec.parentId, want.parent) << "row " << row;
        EXPECT_EQ(rec.access, want.access) << "row " << row;
        EXPECT_STREQ(rec.caption, want.caption) << "row " << row;
        // A fatal check, so the length test on the next line is not run on a missing description.
        ASSERT_NE(rec.description, nullptr) << "row " << row;
        // Length is measured after decoding and trimming. Counted in raw bytes, a Cyrillic letter
        // would weigh two, and six letters would already pass.
        EXPECT_GT(QString::fromUtf8(rec.description).trimmed().size(), 10) << "row " << row;
        // Parent 0 marks a top-level row. Any other parent must carry the 0x40 bit: row 20 has
        // parent 40, which is a section.
        EXPECT_TRUE(rec.parentId == 0 || sections.count(rec.parentId)) << "row " << row;
        // Comparing addresses demands that the accessor returns the table's own entry and not a
        // copy with equal content.
        EXPECT_EQ(&RightsRow(row), &rec);
    }
}

// The descriptions that say more than their pattern, exactly; a pattern row for each kind of row.
TEST(RightsTable, TellingDescriptions) {
    // The numbers are positions in the table, not ids: 27 is the row with id 240. Inserting a row
    // in the middle shifts the later ones here and in the cases below.
    const struct {
        int row;
        const char* text;
    } rows[] = {
        {2, "Разрешается добавление новых материалов, а также изменение и удаление существующих"},
        {0, "Раздел определяет перечень действий с материалами и группами материалов"},
        {23, "Разрешен просмотр экземпляров сортамента, имеющих статус \"Ограниченно разрешен\""},
        {24, "Разрешен просмотр экземпляров сортамента, имеющих статус \"Запрещен к применению\""},
        {27, "Разрешается отключение фильтра «Показать материалы с учетом применяемости». Разрешается "
             "выбор неприменяемых материалов во внешние приложения"},
        {28, "Разрешается отключение фильтра «Показать типоразмеры с экземплярами сортамента»"},
        {29, "Раздел определяет возможность выбора экземпляров сортаментов с различными статусами во "
             "внешние приложения"},
        {41, "Разрешается редактирование данных"},
        {42, "Разрешается редактирование данных"},
        {43, "Разрешается редактирование данных"},
        {44, "Разрешается редактирование данных"},
        {45, "Разрешается редактирование данных"},
        {46, "Разрешается редактирование/выполнение отчетов"},
        {51, "Раздел содержит перечень категорий объектов"},
        {52, "Разрешается выполнение проверок данных"},
        {53, "Разрешается доступ к веб-интерфейсу справочника"},
        {57, "Разрешается редактирование справочника"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(RightsTable[r.row].description, r.text) << "row " << r.row;
    // The other rows follow the pattern of their kind.
    for (int row = 0; row < kRightsRowCount; ++row) {
        const QString text = QString::fromUtf8(RightsTable[row].description);
        // The access value must match exactly, so rows with a single one of these bits, such as
        // 0x10, are not held to this wording.
        if (RightsTable[row].access == 0x1C)
            EXPECT_TRUE(text.startsWith("Разрешается добавление новых") &&
                        text.endsWith(", а также изменение и удаление существующих"))
                << "row " << row;
        // Rows 51 and 29 are sections too, but their texts start differently and are compared
        // exactly in the list above.
        if (RightsTable[row].access == 0x40 && row != 51 && row != 29)
            EXPECT_TRUE(text.startsWith("Раздел определяет перечень действий")) << "row " << row;
    }
}

// Each check asks the one decision for the id and access kind of its row, class or object, and
// answers what the source says; a refused pair refuses only that check.
TEST(RightsChecks, ConsultTheRowsIdAndKind) {
    Catalogue catalogue;
    const osys::Model& model = catalogue.model();
    // The module is created before the shared object is taken by reference; the lambdas below keep
    // using that reference.
    TdmAdmin::Create();
    auto* material = catalogue.make<TMaterial>();
    auto* code = catalogue.make<TCodificationObject>();
    const TdmAdmin& admin = TdmAdmin::Rights();
    const struct {
        const char* check;
        std::function<bool()> call;
        // The expected id and kind are written out, not read from the table. In the cases given by
        // row, the kind is also the number of a bit set in that row's access: CanChange(45) asks
        // kind 4, and 1 << 4 is the row's 0x10.
        int id, kind;
    } cases[] = {
        {"CanCreate(1)", [&] { return admin.CanCreate(1); }, 15, 2},
        {"CanDelete(49)", [&] { return admin.CanDelete(49); }, 270, 3},
        {"CanChange(45)", [&] { return admin.CanChange(45); }, 391, 4},
        {"CanExecute(52)", [&] { return admin.CanExecute(52); }, 430, 5},
        {"CanChange(20)", [&] { return admin.CanChange(20); }, 80, 4},
        {"CanCreateObjectOfClass(SortamentEx)",
         [&] { return admin.CanCreateObjectOfClass(model.findClass("SortamentEx")); }, 170, 2},
        {"CanCreateObjectOfClass(none)", [&] { return admin.CanCreateObjectOfClass(nullptr); }, -1, 2},
        {"CanDeleteObject(code)", [&] { return admin.CanDeleteObject(code); }, 170, 3},
        {"CanChangeObject(material)", [&] { return admin.CanChangeObject(material); }, 20, 4},
    };
    // Each check goes through three states: a source that grants, one that refuses its pair, and
    // no scoped source at all. The blocks matter, since leaving one is what removes its source.
    for (const auto& c : cases) {
        {
            ScopedRights granted;
            EXPECT_TRUE(c.call()) << c.check;
            // Exactly one question is allowed per check. The assertion is fatal because the next
            // line reads the first entry.
            ASSERT_EQ(granted.Asked().size(), 1u) << c.check;
            EXPECT_EQ(granted.Asked()[0], std::make_pair(c.id, c.kind)) << c.check;
        }
        {
            // Refuses just the expected pair, so a check that asked about another id or kind would
            // still be granted and fail here.
            ScopedRights refused({{c.id, c.kind}});
            EXPECT_FALSE(c.call()) << c.check;
            // A second source is laid over the first and takes its place while both live. It
            // refuses the same id under another kind, 3 where the check asks 2 and otherwise 2, so
            // the check must be granted again.
            ScopedRights other({{c.id, c.kind == 2 ? 3 : 2}});
            EXPECT_TRUE(c.call()) << c.check << ": another kind of the same right";
        }
        EXPECT_TRUE(c.call()) << c.check << ": the source is put back";
    }
}

// A row outside the table raises naming the row, whichever check it reaches.
TEST(RightsChecks, RowsOutsideTheTableRaise) {
    TdmAdmin::Create();
    ScopedRights rights;
    const TdmAdmin& admin = TdmAdmin::Rights();
    // The valid positions are 0 to 57, so these are one below the first, one past the last, and
    // one far outside.
    for (int row : {-1, 58, 1000}) {
        for (auto check :
             {&TdmAdmin::CanCreate, &TdmAdmin::CanDelete, &TdmAdmin::CanChange, &TdmAdmin::CanExecute}) {
            // Caught by hand because the exception's content is tested too: it must give the row
            // as a number and name it in its text.
            try {
                (admin.*check)(row);
                // Reached only when the check returned instead of raising.
                ADD_FAILURE() << "row " << row << " answered";
            } catch (const ERightsRowError& e) {
                EXPECT_EQ(e.row(), row);
                EXPECT_NE(std::string(e.what()).find(std::to_string(row)), std::string::npos) << e.what();
            }
        }
    }
    // The source was in place during all the failing calls and was asked nothing, so the row is
    // checked before any right is looked up.
    EXPECT_TRUE(rights.Asked().empty());
    EXPECT_NO_THROW(admin.CanExecute(57));
    // Row 0 is a section, with no create bit in its access, yet the call does not raise: the error
    // is about the position alone.
    EXPECT_NO_THROW(admin.CanCreate(0));
}

// Everything is granted with no source, also before a module is published; a refuse-all source
// refuses every check and records it.
TEST(RightsChecks, GrantedWithoutSourceRefusedByAll) {
    TdmAdmin::Create();
    // HasRight takes an id, not a position, so values found nowhere in the table do not raise;
    // with no source they are granted.
    EXPECT_TRUE(TdmAdmin::Rights().HasRight(-1, 3));
    EXPECT_TRUE(TdmAdmin::Rights().HasRight(99999, 1));
    {
        ScopedRights none = ScopedRights::RefuseAll();
        EXPECT_FALSE(TdmAdmin::Rights().CanChange(45));
        EXPECT_FALSE(TdmAdmin::Rights().HasRight(99999, 1));
        // Both calls count, including the one for an id the table does not have: the source is
        // asked about that one as well.
        EXPECT_EQ(none.Asked().size(), 2u);
    }
    // Leaving the block removed the refusing source, so the check refused above is granted again.
    EXPECT_TRUE(TdmAdmin::Rights().CanChange(45));
}
