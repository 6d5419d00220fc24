/*
 * Builds a small linked catalogue in an object space for the search tests, and for the time of a
 * test turns its saved group tree into a cycle. BuildSearchContent drives Builder, which creates
 * each object in the space and links it at once, so groups are made before their members and pairs
 * before their instances. Nothing is saved on the way. ScopedPartOfCycle addresses rows by object
 * id, so the content has to be saved before it is constructed, and it writes by SQL on the given
 * connection rather than through the space.
 */
#include "testsupport/catalogue/SearchFixture.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace testsupport {

namespace {

struct Builder {
    osys::ObjectSpace& space;

    // The cast is unchecked; it holds because the space is asked for the class by T's own
    // ClassName.
    template <class T> T* make() { return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName))); }
    template <class T> T* named(const QString& name, TAbsTreeNode* partOf = nullptr) {
        T* o = make<T>();
        o->SetName(name);
        if (partOf)
            o->SetPartOf(partOf);
        return o;
    }
    // A document is two objects: the proxy of type P sits in the group, while the visible name
    // goes on the TGOST it refers to. DM1, for instance, is a TGOST_Mat in DGM whose TGOST is
    // named "ГОСТ 1050-2013".
    template <class P> P* document(const QString& name, TAbsTreeNode* group) {
        P* proxy = make<P>();
        auto* gost = make<TGOST>();
        gost->SetName(name);
        proxy->SetGost(gost);
        proxy->SetPartOf(group);
        return proxy;
    }
    // The link object is not created here: adding the sortament to the material's list is expected
    // to produce it, and the loop then finds it by its sortament. Gives null when no link for that
    // sortament turns up.
    TSortamentMaterial* pair(TSortament* sortament, TMaterial* material) {
        material->GetSortament().Add(sortament);
        for (TSortamentMaterial* p : material->GetSortamentMaterial())
            if (p->GetSortament() == sortament)
                return p;
        return nullptr;
    }
    // Takes the first typo-size row of the pair's sortament, so E11 and E12, both on S1, refer to
    // the same row.
    TSortamentEx* instance(TSortamentMaterial* pair) {
        auto* e = make<TSortamentEx>();
        e->SetSortamentMaterial(pair);
        e->SetTypoSizeValue(testsupport::FirstTypoSize(pair->GetSortament()));
        return e;
    }
    void typoSize(TSortament* sortament) {
        auto* t = make<TTypoSizeValue>();
        t->SetSortament(sortament);
    }
};

} // namespace

// Reads the id of each object given, so none may be null; an object listed twice counts once.
std::set<qint32> SearchContent::Ids(std::initializer_list<const osys::Object*> objects) {
    std::set<qint32> ids;
    for (const osys::Object* o : objects)
        ids.insert(o->id());
    return ids;
}

SearchContent BuildSearchContent(osys::ObjectSpace& space) {
    Builder b{space};
    SearchContent c{};
    c.MG1 = b.named<TMaterialGroup>("Поиск: металлы");
    c.MG2 = b.named<TMaterialGroup>("Поиск: стали", c.MG1);
    c.MG3 = b.named<TMaterialGroup>("Поиск: стали легированные", c.MG2);
    c.MGX = b.named<TMaterialGroup>("Поиск: пластмассы");
    c.DGM = b.named<TGostMatGroup>("Поиск: документы на материалы");
    c.DGS = b.named<TGostSortGroup>("Поиск: документы на сортаменты");
    c.DGT = b.named<TGostTUGroup>("Поиск: технические условия");
    c.DGE = b.named<TGostSortGroup>("Поиск: пустая группа");
    c.DM1 = b.document<TGOST_Mat>("ГОСТ 1050-2013", c.DGM);
    c.DS1 = b.document<TGOST_SORT>("ГОСТ 2590-2006", c.DGS);
    c.DT1 = b.document<TGOST_TU>("ТУ 14-1-5228-93", c.DGT);
    c.M1 = b.named<TMaterial>("Сталь 20", c.MG1);
    c.M1->SetGost_Mat(c.DM1);
    c.M2 = b.named<TMaterial>("Сталь 45", c.MG2);
    c.M3 = b.named<TMaterial>("Сталь 40Х", c.MG3);
    c.M4 = b.named<TMaterial>("Полиамид", c.MGX);
    c.SG1 = b.named<TSortamentGroup>("Поиск: прокат");
    c.SG2 = b.named<TSortamentGroup>("Поиск: прокат круглый", c.SG1);
    c.SGX = b.named<TSortamentGroup>("Поиск: прутки");
    c.ShG1 = b.named<TShapeGroup>("Поиск: формы проката");
    c.ShGX = b.named<TShapeGroup>("Поиск: формы прутков");
    c.Sh1 = b.named<TShape>("Круг", c.ShG1);
    c.Sh2 = b.named<TShape>("Квадрат", c.ShG1);
    c.Sh3 = b.named<TShape>("Шестигранник", c.ShGX);
    c.PG1 = b.named<TProcessingGroup>("Поиск: обработки проката");
    c.PGX = b.named<TProcessingGroup>("Поиск: обработки прутков");
    c.P1 = b.named<TProcessing>("Горячекатаный", c.PG1);
    c.P2 = b.named<TProcessing>("Калиброванный", c.PGX);
    c.S1 = b.named<TSortament>("Круг горячекатаный", c.SG1);
    c.S1->SetShape(c.Sh1);
    c.S1->SetProcessing(c.P1);
    c.S1->SetGost_SORT(c.DS1);
    c.S2 = b.named<TSortament>("Квадрат", c.SG2);
    c.S2->SetShape(c.Sh2);
    c.S3 = b.named<TSortament>("Шестигранник калиброванный", c.SGX);
    c.S3->SetShape(c.Sh3);
    c.S3->SetProcessing(c.P2);
    // The rows go in before the instances: FirstTypoSize adds a row when it finds none, so in the
    // other order a sortament would end with two.
    for (TSortament* s : {c.S1, c.S2, c.S3})
        b.typoSize(s);
    // The digits give the sortament, then the material: p23 joins S2 with M3, and E23 is its
    // instance.
    TSortamentMaterial* p11 = b.pair(c.S1, c.M1);
    TSortamentMaterial* p12 = b.pair(c.S1, c.M2);
    TSortamentMaterial* p23 = b.pair(c.S2, c.M3);
    TSortamentMaterial* p34 = b.pair(c.S3, c.M4);
    p11->SetGost_TU(c.DT1);
    p23->SetGost_TU(c.DT1);
    c.E11 = b.instance(p11);
    c.E12 = b.instance(p12);
    c.E23 = b.instance(p23);
    c.E34 = b.instance(p34);
    return c;
}

// The old parent is read before anything is written. If a step here throws, the destructor does
// not run.
ScopedPartOfCycle::ScopedPartOfCycle(QSqlDatabase db, const SearchContent& content)
    : db_(std::move(db)), group_(content.MG1->id()) {
    QSqlQuery read(db_);
    read.prepare(QStringLiteral("SELECT PARTOF FROM ABSTREENODE WHERE BOLD_ID=?"));
    read.addBindValue(group_);
    // A missing row counts as a failure too, as when the content was never saved to this database.
    if (!read.exec() || !read.next())
        throw std::runtime_error("ScopedPartOfCycle: " + read.lastError().text().toStdString());
    parent_ = read.value(0).toInt();
    // Ends the SELECT so that no read cursor is still open on the row when it is updated.
    read.finish();
    // One update closes the loop, since MG3 already leads up through MG2 to MG1.
    SetPartOf(content.MG3->id());
}

ScopedPartOfCycle::~ScopedPartOfCycle() {
    // Destructors are noexcept, so an exception leaving this one would terminate the whole test
    // program.
    try {
        SetPartOf(parent_);
    } catch (const std::exception&) {
        // A test that failed on the way leaves the copy of the catalogue it owns as it is.
    }
}

void ScopedPartOfCycle::SetPartOf(qint32 parent) {
    QSqlQuery q(db_);
    if (!q.prepare(QStringLiteral("UPDATE ABSTREENODE SET PARTOF=? WHERE BOLD_ID=?")))
        throw std::runtime_error("ScopedPartOfCycle: " + q.lastError().text().toStdString());
    q.addBindValue(parent);
    q.addBindValue(group_);
    if (!q.exec())
        throw std::runtime_error("ScopedPartOfCycle: " + q.lastError().text().toStdString());
}

} // namespace testsupport
