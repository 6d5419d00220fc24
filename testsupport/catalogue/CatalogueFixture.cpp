/*
 * Gives each test catalogue its own database by copying a template that is built once per engine
 * and process, then opens an object space session on the copy. The constructor fetches the
 * template, copies it and calls open(); reopen() runs close() and open() on the same file. Each
 * connection made by connect(), the session's own included, is recorded by name and removed in the
 * destructor after the session has gone. The builders fill an object space with small linked
 * content, and what they make in the fixture's session reaches the file through save().
 */
#include "testsupport/catalogue/CatalogueFixture.h"

#include "Client/model/classification/CodificationCommon.h"

#include "Client/base/ADOConnectionEditor.h"
#include "Client/model/BusinessClassesModel.h"
#include "Client/model/access/AbilityViews.h"
#include "Client/model/designations/DesignationRebuild.h"
#include "platform/objectsystem/persist/Schema.h"
#include "platform/sql/SQLiteCollations.h"
#include "testsupport/FirebirdTestDb.h"
#include "testsupport/catalogue/TypoSizeRows.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace testsupport {

namespace {
// One counter serves both connection names and Firebird file names, so no number is given out
// twice in a process. If the first catalogue is a Firebird one, its file takes 1 and its session
// connection is "catalogue_fixture_2"; a first SQLite catalogue has "catalogue_fixture_1" for its
// session.
int nextSerial() {
    static std::atomic<int> serial{0};
    return ++serial;
}

// A connection under that name to a SQLite catalogue file.
QSqlDatabase connectSQLite(const QString& file, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    // Collations belong to the connection and not to the file, so a copied catalogue needs them
    // registered again on each connection.
    if (!platform::sql::registerSQLiteCollations(db))
        throw std::runtime_error("the SQLite collations cannot be registered");
    // A test catalogue need not survive a power failure.
    QSqlQuery(QStringLiteral("PRAGMA synchronous=OFF"), db);
    return db;
}

// Stand-ins for the applicability views of a real catalogue: each returns the ids that a test put
// into the fixture's table under the view's name.
void createAbilityViews(QSqlDatabase& db) {
    const auto run = [&](const QString& sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    };
    run(QStringLiteral(
        "CREATE TABLE FIXTURE_ABILITY (VIEW_NAME VARCHAR(40) NOT NULL, BOLD_ID INTEGER NOT NULL)"));
    for (const QString& view : AbilityViewNames()) {
        // SQLite keeps indexes and views in one namespace, so a view cannot be created while an
        // index bears its name; this has to come before CREATE VIEW.
        MoveIndexAside(db, view);
        // The single arg() fills both places of %1, so each view selects just the rows that carry
        // its own name.
        run(QStringLiteral(
                "CREATE VIEW %1 (BOLD_ID) AS SELECT BOLD_ID FROM FIXTURE_ABILITY WHERE VIEW_NAME = '%1'")
                .arg(view));
    }
}

// The five property-definition domains every catalogue has from its upgrade on.
void createPropDefDomains(const QSqlDatabase& db) {
    static const char* const domains[][2] = {
        {"V7780B0CAC7054642B9D9DFBC3163E88A", "Общие свойства"},
        {"VAD24CFB1E78148D89A882554CD403D27", "Свойства сортаментов"},
        {"V5BC78DC2703949E7A672CD1E9E908A2A", "Свойства для обозначений"},
        {"V31CB3203BEE142E3895FF5A5B5A50396", "Свойства покрытий"},
        {"V6B14AAD8DAD942A4BFF80B06E878CDD7", "Свойства производителей/поставщиков"},
    };
    // This session lives only within the function: both objects are gone before the caller closes
    // the database and removes the connection. The space is declared first because the persistence
    // refers to it and must be destroyed before it.
    osys::ObjectSpace space(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    osys::persist::Persistence persistence(space, db);
    for (const auto& d : domains) {
        auto* domain =
            static_cast<TPropDefDomain*>(space.create(QString::fromUtf8(TPropDefDomain::ClassName)));
        domain->SetObjectID(QString::fromLatin1(d[0]));
        domain->SetName(QString::fromUtf8(d[1]));
    }
    persistence.save();
}

// The empty catalogue of the process on an engine, made once: making the schema takes seconds (on
// Firebird tens of seconds), copying the file does not. The files go when the process ends.
class EmptyCatalogues {
public:
    // Answers the path of the engine's template, building it on the first call; the mapping
    // matters only then. The path is stored as the very last step, so a build that throws leaves
    // it empty and the next call starts over.
    QString file(Catalogue::Engine engine, const osys::persist::Mapping& mapping) {
        QString& file = engine == Catalogue::Engine::Firebird ? firebird_ : sqlite_;
        if (!file.isEmpty())
            return file;
        const QString name = QStringLiteral("catalogue_fixture_template");
        QString made;
        if (engine == Catalogue::Engine::Firebird) {
            // The process id in the name keeps test processes that share a Firebird server from
            // using the same template.
            made = createFirebirdDatabase(
                QStringLiteral("catalogue_template_%1").arg(QCoreApplication::applicationPid()));
            openFirebirdConnection(name, made);
        } else {
            if (!dir_.isValid())
                throw std::runtime_error("no temporary folder for the catalogue");
            made = dir_.filePath(QStringLiteral("empty-catalogue.db"));
            connectSQLite(made, name);
        }
        {
            // The connection is already open, so false keeps Qt from opening it. The schema comes
            // first, since the domains are saved into its tables. The block ends the handle before
            // removeDatabase(), and closing the database here matters because the file is copied
            // afterwards.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            osys::persist::createSchema(db, mapping, 1);
            createAbilityViews(db);
            createPropDefDomains(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return file = made;
    }
    // Only the Firebird template needs removing by hand; the SQLite one lies in dir_, which
    // deletes itself.
    ~EmptyCatalogues() {
        if (!firebird_.isEmpty())
            QFile::remove(firebird_);
    }

private:
    QTemporaryDir dir_;
    QString sqlite_;
    QString firebird_;
};
} // namespace

Catalogue::Catalogue(Engine engine) : engine_(engine) {
    // Shared by all catalogues of the process: made with the first one and destroyed at process
    // exit.
    static EmptyCatalogues empty;
    // The mapping is needed before the template, whose schema is made from it, and is kept so that
    // each open() can reuse it.
    mapping_ = osys::persist::Mapping::of(LoadBusinessClassesModel());
    const QString source = empty.file(engine_, *mapping_);
    if (engine_ == Engine::Firebird) {
        // Process id and serial make the name unique among running tests: process 4242 with serial
        // 3 gives "catalogue_4242_3.fdb" in the server's data folder.
        path_ = QStringLiteral("%1/catalogue_%2_%3.fdb")
                    .arg(FirebirdServer::fromEnvironment().dataDir)
                    .arg(QCoreApplication::applicationPid())
                    .arg(nextSerial());
        // QFile::copy() does not overwrite, so a file left by an earlier process with the same id
        // would make the copy fail.
        QFile::remove(path_);
    } else {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder for the catalogue");
        path_ = dir_.filePath(QStringLiteral("catalogue.db"));
    }
    if (!QFile::copy(source, path_))
        throw std::runtime_error("the empty catalogue cannot be copied");
    open();
}

// The order matters: the session lets go of its connection first, then the recorded connections
// are removed, and the Firebird file goes last. A SQLite file goes with dir_. Handles that a test
// got from connect() must be gone by then, as Qt requires for removing a connection.
Catalogue::~Catalogue() {
    close();
    for (const QString& name : connections_) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (engine_ == Engine::Firebird)
        QFile::remove(path_);
}

const osys::Model& Catalogue::model() const {
    return space_->model();
}

// Replaces the ids of one view and leaves the other views' rows alone; an empty list makes the
// view return nothing. It works on a connection of its own, beside the session.
void Catalogue::setAbilityView(const QString& view, const std::vector<qint32>& ids) {
    QSqlDatabase db = connect();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM FIXTURE_ABILITY WHERE VIEW_NAME = ?"));
    q.addBindValue(view);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    // Prepared once and executed per id; after each exec() the binding starts again at the first
    // placeholder.
    q.prepare(QStringLiteral("INSERT INTO FIXTURE_ABILITY (VIEW_NAME, BOLD_ID) VALUES (?, ?)"));
    for (qint32 id : ids) {
        q.addBindValue(view);
        q.addBindValue(id);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
}

// Each call registers a new connection, which stays registered until the destructor, even across
// reopen(). The file name is the same for all of them, so they see one database.
QSqlDatabase Catalogue::connect() {
    const QString name = QStringLiteral("catalogue_fixture_%1").arg(nextSerial());
    connections_ << name;
    if (engine_ == Engine::Firebird) {
        openFirebirdConnection(name, path_);
        return QSqlDatabase::database(name);
    }
    return connectSQLite(path_, name);
}

// The space comes first because the persistence and the evaluator are built on it, and
// ConnectBusinessClasses() needs both of these. The configuration is a new object in each session,
// so a pointer from userConfig() does not outlive reopen().
void Catalogue::open() {
    space_ = std::make_unique<osys::ObjectSpace>(LoadBusinessClassesModel(), BusinessClassesCodeClasses());
    persistence_ = std::make_unique<osys::persist::Persistence>(*space_, connect(), mapping_);
    ocl_ = std::make_unique<osys::ocl::Evaluator>(*space_);
    ConnectBusinessClasses(*ocl_, persistence_.get());
    config_ = make<TUserConfig>();
    InitCodificationTopics(*space_);
}

// Releases in the reverse order of open(), as the evaluator and the persistence refer to the
// space. Nothing is saved here, and object pointers taken from the old space are invalid
// afterwards.
void Catalogue::close() {
    config_ = nullptr;
    ocl_.reset();
    persistence_.reset();
    space_.reset();
}

void Catalogue::save() {
    persistence_->save();
}

void Catalogue::reopen() {
    close();
    open();
}

void Catalogue::clearFieldDefs(TDesignationPattern* pattern) {
    // Deleting a field takes it out of the list, so the first entry is deleted until none is left;
    // a rising index would skip fields.
    for (TFieldDefList fields = pattern->GetFieldDef(); !fields.IsEmpty();)
        fields[0]->deleteObject();
}

TSortamentMaterial* Catalogue::pair(TSortament* sortament, TMaterial* material) {
    for (TSortamentMaterial* p : material->GetSortamentMaterial())
        if (p->GetSortament() == sortament)
            return p;
    // Linking the two creates the pair object, which a second search then finds. Searching first
    // means that a second call with the same arguments answers the existing pair.
    material->GetSortament().Add(sortament);
    for (TSortamentMaterial* p : material->GetSortamentMaterial())
        if (p->GetSortament() == sortament)
            return p;
    return nullptr;
}

TSortamentEx* Catalogue::instance(TSortamentMaterial* pair) {
    auto* e = make<TSortamentEx>();
    e->SetSortamentMaterial(pair);
    e->SetTypoSizeValue(testsupport::FirstTypoSize(pair->GetSortament()));
    return e;
}

TGluing* Catalogue::gluing(TAbsTreeElement* left, TAbsTreeElement* right, TMaterial* adhesive) {
    auto* g = make<TGluing>();
    g->SetLeftMember(left);
    g->SetRightMember(right);
    g->SetMaterial(adhesive);
    return g;
}

// Rows that the new sortament already has count towards sizes: with sizes 3 and one row present, i
// runs over 2 and 3 and adds two. The numbering pass then goes over all rows, so the one that came
// along is named "1". Rows beyond sizes are not taken away.
TSortament* Catalogue::sortament(osys::ObjectSpace& space, const QString& name, int sizes,
                                 TAbsTreeNode* group) {
    auto* s = make<TSortament>(space);
    s->SetName(name);
    if (group)
        s->SetPartOf(group);
    // A new sortament may come with a row of its own: it is the first.
    for (int i = s->GetTypoSizeValue().Count() + 1; i <= sizes; ++i)
        make<TTypoSizeValue>(space)->SetSortament(s);
    int n = 0;
    for (TTypoSizeValue* row : s->GetTypoSizeValue())
        row->SetItemValue(QString::number(++n));
    return s;
}

TSortamentEx* Catalogue::instance(osys::ObjectSpace& space, TSortamentMaterial* pair, TTypoSizeValue* size,
                                  const QString& name) {
    auto* e = make<TSortamentEx>(space);
    e->SetSortamentMaterial(pair);
    e->SetTypoSizeValue(size ? size : testsupport::FirstTypoSize(pair->GetSortament()));
    e->SetName(name);
    return e;
}

// For the name "Материал 01" this gives the sortament "Материал 01 профиль", which is put under no
// group, and the instances "Материал 01 1" and "Материал 01 2".
TMaterial* Catalogue::fatMaterial(osys::ObjectSpace& space, const QString& name, TAbsTreeNode* group) {
    auto* m = make<TMaterial>(space);
    m->SetName(name);
    m->SetPartOf(group);
    TSortament* s = sortament(space, name + QStringLiteral(" профиль"), 2);
    TSortamentMaterial* p = pair(s, m);
    for (TTypoSizeValue* row : s->GetTypoSizeValue())
        instance(space, p, row, name + QStringLiteral(" ") + row->GetItemValue());
    return m;
}

std::vector<TMaterial*> Catalogue::materialTree(osys::ObjectSpace& space, TMaterialGroup* root, int leaves,
                                                const std::vector<int>& fat) {
    auto group = [&](const QString& name, TAbsTreeNode* parent) {
        auto* g = make<TMaterialGroup>(space);
        g->SetName(name);
        g->SetPartOf(parent);
        return g;
    };
    TMaterialGroup* first = group(QStringLiteral("Подгруппа 1"), root);
    TMaterialGroup* inner = group(QStringLiteral("Подгруппа 1.1"), first);
    TMaterialGroup* second = group(QStringLiteral("Подгруппа 2"), root);
    // Leaf i goes to groups[i % 4]. With six leaves, 01 and 05 land in the root, 02 and 06 in
    // "Подгруппа 1", 03 in "Подгруппа 1.1" and 04 in "Подгруппа 2".
    TAbsTreeNode* groups[] = {root, first, inner, second};
    std::vector<TMaterial*> result;
    for (int i = 0; i < leaves; ++i) {
        const QString name = QStringLiteral("Материал %1").arg(i + 1, 2, 10, QLatin1Char('0'));
        TAbsTreeNode* parent = groups[i % 4];
        // The list holds positions from 0 while names count from 1, so 0 makes "Материал 01" fat;
        // positions outside the range have no effect.
        if (std::find(fat.begin(), fat.end(), i) != fat.end()) {
            result.push_back(fatMaterial(space, name, parent));
        } else {
            auto* m = make<TMaterial>(space);
            m->SetName(name);
            m->SetPartOf(parent);
            result.push_back(m);
        }
    }
    return result;
}

TFieldDef* Catalogue::fieldDef(TDesignationPattern* pattern, int type, const QString& expression,
                               TFieldDef* basedOn, int alignment, const QString& prefix) {
    auto* f = make<TFieldDef>(pattern->space());
    // Counted before the field joins the pattern, so numbering starts at 0 on a cleared pattern;
    // on a pattern that still has one field the new one gets 1.
    const int position = pattern->GetFieldDef().Count();
    f->SetDesignationPattern(pattern);
    f->SetFieldType(type);
    f->SetExpression(expression);
    f->SetPrefix(prefix);
    f->SetBasedOn(basedOn);
    f->SetAlignment(basedOn ? alignment : 0);
    f->SetNativeNumb(position);
    f->SetNumb(position);
    return f;
}

void SaveAsMade(osys::persist::Persistence& store) {
    store.save();
    // Cleared after the save, so that whatever was queued up to its end is dropped too.
    TypoSizesDesignationBuilder().Clear();
}

} // namespace testsupport
