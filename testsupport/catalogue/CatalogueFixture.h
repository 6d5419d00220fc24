#pragma once

#include "Client/model/BusinessClasses.h"
#include "platform/objectsystem/ocl/Evaluator.h"
#include "platform/objectsystem/persist/Persistence.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testsupport {

// A catalogue for the domain tests: an empty catalogue database with the model's schema (a SQLite
// file in a temporary folder, or a Firebird database of the test server), and a session on it: an
// object space with the business classes, its persistence, an OCL evaluator wired as the program
// wires it, the user's configuration and the three codification topics. Everything goes when the fixture
// goes.
class Catalogue {
public:
    enum class Engine { SQLite, Firebird };

    // Throws std::runtime_error when the database cannot be made (for Firebird: check
    // FirebirdServer::available() first).
    explicit Catalogue(Engine engine = Engine::SQLite);
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    Engine engine() const { return engine_; }
    const QString& path() const { return path_; }
    const osys::Model& model() const;
    osys::ObjectSpace& space() const { return *space_; }
    osys::persist::Persistence& persistence() const { return *persistence_; }
    osys::ocl::Evaluator& ocl() const { return *ocl_; }
    TUserConfig* userConfig() const { return config_; }
    // A connection of its own to the catalogue, for checks with SQL beside the session.
    QSqlDatabase connect();
    // What an applicability view of the catalogue returns from now on: these ids, in this order.
    void setAbilityView(const QString& view, const std::vector<qint32>& ids);

    // Saves every change of the session.
    void save();
    // Ends the session and opens a new one on the same database: what was saved is read back.
    void reopen();

    // Builders of small content; later tests add theirs here.
    template <class T> T* make() { return static_cast<T*>(space_->create(QString::fromUtf8(T::ClassName))); }
    template <class T> T* named(const QString& name) {
        T* o = make<T>();
        o->SetName(name);
        return o;
    }
    // Designation patterns: takes every field off (the one a new pattern is made with included), and
    // appends a field to a chain (alignment 0 without basedOn), numb and nativeNumb in the order of
    // adding.
    static void clearFieldDefs(TDesignationPattern* pattern);
    // Sortaments and documents: the pair of a sortament and a material (linked when they are not yet),
    // an instance of a pair with the sortament's first typo-size, a document proxy of class P under a
    // new GOST of the name, and a gluing of two members with an adhesive.
    static TSortamentMaterial* pair(TSortament* sortament, TMaterial* material);
    TSortamentEx* instance(TSortamentMaterial* pair);
    template <class P> P* document(const QString& name) {
        P* proxy = make<P>();
        proxy->SetGost(named<TGOST>(name));
        return proxy;
    }
    TGluing* gluing(TAbsTreeElement* left, TAbsTreeElement* right, TMaterial* adhesive);

    // Builders on any session's space (the window tests bring an object space of their own).
    template <class T> static T* make(osys::ObjectSpace& space) {
        return static_cast<T*>(space.create(QString::fromUtf8(T::ClassName)));
    }
    // A sortament of the name with typo-size rows "1", "2", ... (in that order) under the group.
    static TSortament* sortament(osys::ObjectSpace& space, const QString& name, int sizes,
                                 TAbsTreeNode* group = nullptr);
    // An instance of the pair on the typo-size row (none: the sortament's first), named.
    static TSortamentEx* instance(osys::ObjectSpace& space, TSortamentMaterial* pair, TTypoSizeValue* size,
                                  const QString& name);
    // A material under the group that takes others along (fat): a pair with a sortament of its own
    // ("<name> профиль", two typo-sizes) holding an instance on each row.
    static TMaterial* fatMaterial(osys::ObjectSpace& space, const QString& name, TAbsTreeNode* group);
    // A group tree of three levels under the root: sub-groups "Подгруппа 1" (holding "Подгруппа 1.1")
    // and "Подгруппа 2", and the leaves "Материал 01" ... spread over the four groups in turn; the
    // leaves whose positions (from 0) are listed are fat. Answers the leaves in order.
    static std::vector<TMaterial*> materialTree(osys::ObjectSpace& space, TMaterialGroup* root, int leaves,
                                                const std::vector<int>& fat);
    // A field appended to the pattern, in the pattern's space.
    static TFieldDef* fieldDef(TDesignationPattern* pattern, int type, const QString& expression,
                               TFieldDef* basedOn = nullptr, int alignment = 1, const QString& prefix = {});

private:
    void open();
    void close();

    Engine engine_;
    QTemporaryDir dir_;
    QString path_;
    QStringList connections_;
    std::shared_ptr<const osys::persist::Mapping> mapping_;
    std::unique_ptr<osys::ObjectSpace> space_;
    std::unique_ptr<osys::persist::Persistence> persistence_;
    std::unique_ptr<osys::ocl::Evaluator> ocl_;
    TUserConfig* config_ = nullptr;
};

// Writes what a fixture made straight to the store, as made: the typo-size rows keep the texts the
// fixture gave them, and no rebuild its making queued (a new or edited sortament pattern) is left for the
// first save of a test, which the object space's save pass would otherwise build again.
void SaveAsMade(osys::persist::Persistence& store);

} // namespace testsupport
