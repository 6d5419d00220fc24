#include "Client/model/designations/DesignationRebuild.h"

#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/PendingSaveWork.h"
#include "Client/base/SaveFailure.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/designations/Designations.h"
#include "platform/objectsystem/persist/FaultSwitch.h"
#include "platform/objectsystem/persist/Persistence.h"
#include "platform/system/SecretMask.h"

#include <QSqlError>
#include <QSqlQuery>
#include <exception>

namespace {

const QString UpdateNameSql = QStringLiteral("UPDATE SORTAMENTEX SET NAME=:NAME WHERE BOLD_ID=:BOLD_ID");

// Walks a queue by index up to the count it had at the start; one that shrank meanwhile ends the
// walk at its end.
template <class F> void walk(const TWeakObjectList& list, F&& visit) {
    const int count = list.Count();
    for (int i = 0; i < count && i < list.Count(); ++i)
        visit(list.Alive(i));
}

} // namespace

// ---- typo-size designations ----

void TTypoSizesDesignationBuilder::Add(TBusinessClassesRoot* object) {
    if (dynamic_cast<TSortament*>(object) || dynamic_cast<TPropDefEnumItem*>(object) ||
        dynamic_cast<TTypoSizeValue*>(object))
        sources_.Add(object);
}

void TTypoSizesDesignationBuilder::RebuildFor(TBusinessClassesRoot* object) {
    // Only the object's rows are built now; what else was queued waits for the save, held weakly
    // meanwhile like the queue itself.
    TWeakObjectList rest;
    walk(sources_, [&](osys::Object* source) {
        if (source != object)
            rest.Add(source);
    });
    Clear();
    Add(object);
    Execute();
    walk(rest, [this](osys::Object* source) { sources_.Add(source); });
}

void TTypoSizesDesignationBuilder::Prepare() {
    failed_ = 0;
    items_.Clear();
    walk(sources_, [this](osys::Object* source) {
        if (!source)
            return;
        // A source whose rows cannot be found is passed over; the others still run.
        try {
            if (auto* sortament = dynamic_cast<TSortament*>(source)) {
                for (TTypoSizeValue* row : sortament->GetTypoSizeValue())
                    items_.Add(row);
            } else if (auto* item = dynamic_cast<TPropDefEnumItem*>(source)) {
                for (TPropValue* value : item->GetPropValue())
                    if (auto* row = dynamic_cast<TTypoSizeValue*>(value->GetPropHavingObject()))
                        items_.Add(row);
            } else {
                items_.Add(source);
            }
        } catch (const std::exception& e) {
            // Rows the catalogue did not let be read would be saved with their old designations: the
            // save is refused instead.
            if (IsReadFailure(e))
                throw;
        }
    });
}

void TTypoSizesDesignationBuilder::Execute(int param) {
    struct Finish {
        TTypoSizesDesignationBuilder& b;
        ~Finish() {
            b.sources_.Clear();
            b.items_.Clear();
        }
    } finish{*this};
    Prepare();
    if (items_.Count() > 0)
        ExecuteIndicator(*this, param);
    if (failed_ > 0)
        ShowError(LocalizeString(QStringLiteral("Не сформировано обозначение для %d типоразмеров.\nПревышена "
                                                "допустимая длина обозначения."))
                      .replace(QLatin1String("%d"), QString::number(failed_)));
}

QString TTypoSizesDesignationBuilder::GetCaption() {
    return LocalizeString(QStringLiteral("Формирование обозначений типоразмеров"));
}

QString TTypoSizesDesignationBuilder::GetItemCaption(int index) {
    auto* row = static_cast<TTypoSizeValue*>(items_.Alive(index));
    TSortament* sortament = row ? row->GetSortament() : nullptr;
    return sortament ? sortament->GetDisplayValue() : QString();
}

void TTypoSizesDesignationBuilder::ExecuteItem(int index, bool& stop) {
    if (index >= items_.Count()) {
        stop = true;
        return;
    }
    auto* row = static_cast<TTypoSizeValue*>(items_.Alive(index));
    if (!row)
        return;
    row->GetPropValue(); // the row's values in one fetch
    // A row whose designation comes out empty or too long keeps the text it had.
    const QString value = row->GetItemValue();
    const bool built = row->EnsureValidDesignation();
    if (!IsFormedDesignation(row->GetItemValue()) && IsFormedDesignation(value)) {
        row->SetItemValue(value);
        row->SetItemKey(row->GetItemKey());
    }
    if (!built)
        ++failed_;
}

TTypoSizesDesignationBuilder& TypoSizesDesignationBuilder() {
    static TTypoSizesDesignationBuilder builder;
    static const int pending = RegisterPendingSaveWork([] { builder.Clear(); });
    Q_UNUSED(pending);
    return builder;
}

// ---- instance renaming ----

TRenameSortamentExList::TRenameSortamentExList() = default;

TRenameSortamentExList::~TRenameSortamentExList() = default;

void TRenameSortamentExList::AddAffected(TBusinessClassesRoot* object) {
    const auto addAll = [this](const TSortamentExList& instances) {
        for (TSortamentEx* instance : instances)
            Add(instance);
    };
    if (auto* material = dynamic_cast<TMaterial*>(object))
        addAll(material->GetSortamentEx());
    else if (auto* sortament = dynamic_cast<TSortament*>(object))
        addAll(sortament->GetSortamentEx());
    else if (auto* pair = dynamic_cast<TSortamentMaterial*>(object))
        addAll(pair->GetSortamentEx());
    else if (auto* instance = dynamic_cast<TSortamentEx*>(object))
        Add(instance);
}

TSortamentEx* TRenameSortamentExList::Item(int index) const {
    return static_cast<TSortamentEx*>(queue_.Alive(index));
}

int TRenameSortamentExList::Add(TSortamentEx* instance) {
    return queue_.Add(instance);
}

bool TRenameSortamentExList::PrepareQuery(const QSqlDatabase& connection) {
    // The statement itself is made for each forced run on the store's connection and freed after
    // it, so that no statement outlives a connection the object space closes and removes.
    QSqlQuery check(connection);
    return check.prepare(UpdateNameSql);
}

void TRenameSortamentExList::Execute(osys::persist::Persistence* system) {
    forced_ = false;
    Run(system);
}

void TRenameSortamentExList::ExecuteForced(osys::persist::Persistence& system) {
    QSqlDatabase connection = system.connection();
    QSqlQuery statement(connection);
    statement_ = statement.prepare(UpdateNameSql) ? &statement : nullptr;
    forced_ = true;
    refused_ = false;
    // The rows go in one transaction: a run cut off by a refusal leaves none of them renamed.
    const bool own = queue_.Count() > 0 && connection.transaction();
    struct Reset {
        TRenameSortamentExList& l;
        QSqlDatabase& connection;
        bool own;
        ~Reset() {
            // A run that ended by an exception writes nothing.
            if (own && connection.isOpen() && std::uncaught_exceptions() > 0)
                connection.rollback();
            l.forced_ = false;
            l.statement_ = nullptr;
            l.refused_ = false;
        }
    } reset{*this, connection, own};
    Run(&system);
}

void TRenameSortamentExList::Run(osys::persist::Persistence* system) {
    written_.clear();
    failed_ = 0;
    lastError_.clear();
    if (queue_.Count() == 0)
        return;
    struct Finish {
        TRenameSortamentExList& l;
        ~Finish() { l.queue_.Clear(); }
    } finish{*this};
    TRenameSortamentExListIndicator job(*this);
    ExecuteIndicator(job);
    if (forced_ && system) {
        QSqlDatabase connection = system->connection();
        if (!refused_ && !written_.empty() && !connection.commit()) {
            refused_ = true;
            lastError_ = connection.lastError().text();
        }
        if (refused_) {
            connection.rollback();
            written_.clear();
            // The database's own words go to the trace only: the user learns what happened.
            qWarning("designation rename refused: %s", qUtf8Printable(platform::maskSecrets(lastError_)));
            ShowError(
                QStringLiteral("Обозначения экземпляров сортаментов не записаны: база данных отказалась "
                               "записать их (возможно, на диске нет места или запись в неё запрещена).\n"
                               "Ни одно обозначение не изменено."));
            return;
        }
        if (written_.empty())
            connection.commit();
    }
    // The rows written here are read again, so that no object keeps the old name.
    if (system && !written_.empty())
        system->directWrite(QStringLiteral("SORTAMENTEX"), written_);
    if (failed_ > 0)
        ShowError(QStringLiteral("Не удалось записать обозначения %1 экземпляров сортаментов:\n%2")
                      .arg(failed_)
                      .arg(platform::maskSecrets(lastError_)));
}

void TRenameSortamentExList::RenameItem(int index) {
    TSortamentEx* instance = Item(index);
    if (!instance)
        return;
    // An item never stops the run: a failure is counted and told once after it.
    try {
        // A designation that is not formed never replaces a name; one longer than the name column comes
        // cut to it.
        const QString name = instance->GetDerivedName();
        if (name.isEmpty() || (!IsFormedDesignation(name) && !instance->GetName().isEmpty()))
            return;
        if (name == instance->GetName())
            return;
        if (!forced_ || instance->isDirty()) {
            // A pending change of the instance is not to be overwritten in the row.
            instance->SetName(name);
            return;
        }
        if (refused_)
            return;
        try {
            if (!statement_)
                throw std::runtime_error("the update statement does not prepare");
            osys::persist::faults::check(UpdateNameSql);
            statement_->bindValue(QStringLiteral(":NAME"), name);
            statement_->bindValue(QStringLiteral(":BOLD_ID"), instance->id());
            if (!statement_->exec())
                throw std::runtime_error(statement_->lastError().text().toStdString());
        } catch (const std::exception& e) {
            // The run's rows go back together: none is written after a refusal.
            refused_ = true;
            lastError_ = QString::fromUtf8(e.what());
            return;
        }
        written_.push_back(instance->id());
    } catch (const std::exception& e) {
        ++failed_;
        // A designation the database did not let us read (another program holds the file, the server is
        // away) is told in the program's words; the database's own go to the trace.
        if (IsDatabaseError(e)) {
            qWarning("designation rename: %s",
                     qUtf8Printable(platform::maskSecrets(QString::fromUtf8(e.what()))));
            lastError_ = ReadFailureText(e);
        } else {
            lastError_ = QString::fromUtf8(e.what());
        }
    }
}

TRenameSortamentExList& RenameSortamentExQueue() {
    static TRenameSortamentExList list;
    static const int pending = RegisterPendingSaveWork([] { list.Clear(); });
    Q_UNUSED(pending);
    return list;
}

TRenameSortamentExListIndicator::TRenameSortamentExListIndicator(TRenameSortamentExList& list)
    : list_(list), count_(list.Count()) {}

QString TRenameSortamentExListIndicator::GetCaption() {
    return Param == 0 ? LocalizeString(QStringLiteral("Синхронизация обозначений экземпляров сортаментов..."))
                      : QString();
}

void TRenameSortamentExListIndicator::ExecuteItem(int index, bool& stop) {
    if (index >= list_.Count()) {
        stop = true;
        return;
    }
    list_.RenameItem(index);
}
