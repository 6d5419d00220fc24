/*
 * Answers automation calls in this process from plain data that a test owns, and writes what was
 * asked back into that data. A caller goes from server to catalog manager to item, each handing on
 * the same shared base; the resolver works alone on its own shared system. Lookups read the data
 * at call time, so a test may change it after registration. The 1C objects report failure by
 * raising an error, while the resolver mostly returns a code and fills its out arguments. No
 * member checks that a connect or log-in came first.
 */
#include "testsupport/catalogue/Fake1C.h"

#include "Client/base/ConnectionStrings.h"
#include "Client/model/access/CardAccess.h"
#include "platform/automation/ClassRegistry.h"

namespace testsupport {

namespace {

using automation::DispatchTable;
using automation::Error;
using automation::HResult;

// The class id the fake 1C server is registered under (its ProgID is the test's).
constexpr QUuid Fake1CServerClassId{0x6A1D3C52, 0x1B7E, 0x4F0A, 0x9E, 0x21, 0x5C,
                                    0x33,       0x7D,   0x10,   0x4B, 0x8E};
constexpr automation::HResult OleFailure = automation::hr::Exception;

// One catalog entry as FindByCode saw it: code, name and empty flag are copied in, so later edits
// of the catalog do not reach an item already handed out.
class Item final : public automation::DispatchObject<Item, automation::IDispatch> {
public:
    Item(std::shared_ptr<Fake1CBase> base, QString code, QString name, bool empty)
        : base_(std::move(base)), code_(std::move(code)), name_(std::move(name)), empty_(empty) {}

    static const DispatchTable<Item>& dispatchTable() {
        static const auto t = DispatchTable<Item>()
                                  .method(1, QStringLiteral("Пустая"), 0, 0,
                                          [](Item& i, QVariantList&) { return QVariant(i.empty_); })
                                  .property(2, QStringLiteral("Наименование"), 0, [](Item& i, QVariantList&) {
                                      // Checked when the name is read, not at lookup: the item is
                                      // still found and Пустая still answers. The code alone
                                      // decides, so it is unreadable in every catalog that has it.
                                      if (i.base_->unreadableCodes.contains(i.code_))
                                          throw Error(OleFailure, QStringLiteral("Поле недоступно."));
                                      return QVariant(i.name_);
                                  });
        return t;
    }

private:
    std::shared_ptr<Fake1CBase> base_;
    QString code_;
    QString name_;
    bool empty_;
};

class CatalogManager final : public automation::DispatchObject<CatalogManager, automation::IDispatch> {
public:
    CatalogManager(std::shared_ptr<Fake1CBase> base, QString name)
        : base_(std::move(base)), name_(std::move(name)) {}

    static const DispatchTable<CatalogManager>& dispatchTable() {
        static const auto t = DispatchTable<CatalogManager>().method(
            1, "FindByCode", 1, 1, [](CatalogManager& c, QVariantList& a) {
                const QString code = automation::argString(a, 0);
                // The local copy must outlive the iterator taken from it. If the catalog has gone
                // from the base since, value() yields an empty hash and nothing is found.
                const auto items = c.base_->catalogs.value(c.name_);
                const auto it = items.constFind(code);
                // A missing code is answered with an item whose Пустая is true, not with an absent
                // object. The key decides, not the name: an entry 001 with an empty name still
                // answers false.
                const bool found = it != items.constEnd();
                return automation::toVariant(
                    automation::make<Item>(c.base_, code, found ? *it : QString(), !found));
            });
        return t;
    }

private:
    std::shared_ptr<Fake1CBase> base_;
    QString name_;
};

class Server final : public automation::DispatchObject<Server, automation::IDispatch> {
public:
    explicit Server(std::shared_ptr<Fake1CBase> base) : base_(std::move(base)) {}

    static const DispatchTable<Server>& dispatchTable() {
        static const auto t =
            DispatchTable<Server>()
                .method(1, "Connect", 1, 1,
                        [](Server& s, QVariantList& a) {
                            const QString text = automation::argString(a, 0);
                            Fake1CBase& base = *s.base_;
                            // Counted and recorded before the comparison, so a refused string can
                            // be inspected too. The count covers all servers sharing the base.
                            base.connects++;
                            base.lastConnectionString = text;
                            // Names from an earlier attempt would otherwise remain and spoil the
                            // comparison.
                            base.lastParameters.clear();
                            for (const TConnectionStringItem& item : ParseConnectionString(text))
                                base.lastParameters.insert(item.Name, item.Value);
                            // The maps must be equal as a whole: a missing, extra or differing
                            // parameter is refused, while the order in the string does not matter.
                            if (base.lastParameters != base.parameters)
                                throw Error(OleFailure,
                                            QStringLiteral("Строка соединения не принята: %1").arg(text));
                            return QVariant(true);
                        })
                .method(2, "NewObject", 1, 1, [](Server& s, QVariantList& a) {
                    const QString what = automation::argString(a, 0);
                    const QString prefix = QStringLiteral("CatalogManager.");
                    // CatalogManager.Товары gives Товары. Any other request leaves the name empty
                    // and ends in the no-object answer below, unless the base lists an empty name.
                    const QString catalog = what.startsWith(prefix) ? what.mid(prefix.size()) : QString();
                    // Tested before the existence check, so a name can be made to fail without
                    // being listed in catalogs.
                    if (s.base_->failingCatalogs.contains(catalog))
                        throw Error(OleFailure, QStringLiteral("Нет доступа к справочнику."));
                    if (!s.base_->catalogs.contains(catalog))
                        return QVariant();
                    return automation::toVariant(automation::make<CatalogManager>(s.base_, catalog));
                });
        return t;
    }

private:
    std::shared_ptr<Fake1CBase> base_;
};

// The outside document system's resolver: log-in, card address, log-out and the card search.
class Resolver final : public automation::DispatchObject<Resolver, automation::IDispatch> {
public:
    explicit Resolver(std::shared_ptr<FakeDocumentSystem> system) : system_(std::move(system)) {}

    static const DispatchTable<Resolver>& dispatchTable() {
        static const auto t = [] {
            DispatchTable<Resolver> table;
            table
                .method(1, "LogIn", 4, 4,
                        [](Resolver& r, QVariantList& a) {
                            FakeDocumentSystem& s = *r.system_;
                            const QString login = automation::argString(a, 0);
                            s.calls << QStringLiteral("LogIn %1").arg(login);
                            s.lastPassword = automation::argString(a, 1);
                            const int code = s.loginCodes.value(login, 0);
                            // Out arguments are written in place in the argument list. Both are
                            // set on either outcome, so the caller does not read a value left from
                            // before.
                            a[2] = QString();
                            a[3] = code ? s.loginMessage : QString();
                            return QVariant(code);
                        })
                .method(2, "CardAddressByName", 3, 3,
                        [](Resolver& r, QVariantList& a) {
                            FakeDocumentSystem& s = *r.system_;
                            const QString name = automation::argString(a, 0);
                            s.calls << QStringLiteral("CardAddressByName %1").arg(name);
                            // The key decides, so a name listed with an empty address still
                            // answers 0.
                            const auto it = s.cardAddresses.constFind(name);
                            a[1] = it != s.cardAddresses.constEnd() ? *it : QString();
                            a[2] = it != s.cardAddresses.constEnd() ? QString()
                                                                    : QStringLiteral("Карточка не найдена.");
                            return QVariant(it != s.cardAddresses.constEnd() ? 0 : 2);
                        })
                .method(3, "LogOut", 1, 1,
                        [](Resolver& r, QVariantList& a) {
                            r.system_->calls << QStringLiteral("LogOut");
                            // The call is already logged at this point, but the out message stays
                            // as the caller passed it.
                            if (r.system_->failLogOut)
                                throw Error(OleFailure, QStringLiteral("Сеанс уже закрыт."));
                            a[0] = QString();
                            return QVariant(0);
                        })
                .method(4, "SearchCards", 4, 4, [](Resolver& r, QVariantList& a) {
                    FakeDocumentSystem& s = *r.system_;
                    const QString query = automation::argString(a, 0);
                    const int page = automation::argInt(a, 1);
                    s.calls << QStringLiteral("SearchCards %1 %2").arg(query).arg(page);
                    const auto it = s.pages.constFind(query);
                    // Comes before the range check, so an unlisted query succeeds with a page
                    // count of zero whatever page is asked.
                    if (it == s.pages.constEnd()) {
                        a[2] = QStringLiteral("<cards pagesCount=\"0\"/>");
                        a[3] = QString();
                        return QVariant(0);
                    }
                    // With two pages stored, 1 and 2 are served, and 0 or 3 answers code 4. A
                    // query listed with no pages answers 4 for every page.
                    if (page < 1 || page > it->size()) {
                        a[2] = QString();
                        a[3] = QStringLiteral("Страница %1 недоступна.").arg(page);
                        return QVariant(4);
                    }
                    a[2] = it->at(page - 1);
                    a[3] = QString();
                    return QVariant(0);
                });
            return table;
        }();
        return t;
    }

    // A resolver without card access has no search member.
    HResult getIdOfName(const QString& name, qint32* dispId) override {
        // The dispatch table is shared by all resolvers, so the member is hidden per object here,
        // at name lookup. The comparison ignores case, or another spelling could still reach the
        // table.
        if (!system_->withCardAccess && name.compare(QStringLiteral("SearchCards"), Qt::CaseInsensitive) == 0)
            return automation::hr::UnknownName;
        return DispatchObject::getIdOfName(name, dispId);
    }

private:
    std::shared_ptr<FakeDocumentSystem> system_;
};

} // namespace

// The factory keeps a share of the base and makes a new server over it for each creation, so state
// carries over between servers. The base must not be null, as the handlers dereference it
// unchecked.
void RegisterFake1CServer(const QString& progId, std::shared_ptr<Fake1CBase> base) {
    automation::registerClassObject(Fake1CServerClassId, progId, automation::makeClassFactory([base] {
                                        return automation::Ptr<automation::IUnknown>(new Server(base));
                                    }));
}

// Servers already created hold their own share of the base and keep it alive after this.
void RevokeFake1CServer() {
    automation::revokeClassObject(Fake1CServerClassId);
}

void RegisterFakeResolver(std::shared_ptr<FakeDocumentSystem> system) {
    // The handlers dereference the system without a check, so null is replaced with a default one:
    // every log-in succeeds, no address is known and every search is without cards.
    if (!system)
        system = std::make_shared<FakeDocumentSystem>();
    automation::registerClassObject(CoResolverClassId, {}, automation::makeClassFactory([system] {
                                        return automation::Ptr<automation::IUnknown>(new Resolver(system));
                                    }));
}

void RevokeFakeResolver() {
    automation::revokeClassObject(CoResolverClassId);
}

} // namespace testsupport
