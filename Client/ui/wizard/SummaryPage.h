#pragma once

#include "Client/ui/grids/GroupingProxy.h"
#include "Client/ui/grids/ListDataSource.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

// The last page of a wizard: what the user entered, parameter by parameter, grouped by section in the
// order the sections were added.

// The fixed text that joins a row's parameter and value.
extern const QString SummaryRowSeparator;
// The longest value text a row shows.
constexpr int SummaryValueMaxLength = 255;

class TSummarySection {
public:
    void Add(const QString& name, const QString& value) {
        Names << name;
        Values << value;
    }
    int Count() const { return int(Names.size()); }
    QStringList Names;
    QStringList Values;
};

class TSummarySections {
public:
    TSummarySection* Add(const QString& name);
    int Count() const { return int(names_.size()); }
    const QString& Name(int index) const { return names_[index]; }
    TSummarySection* Section(int index) const { return sections_[index].get(); }
    void Clear();

private:
    QStringList names_;
    std::vector<std::unique_ptr<TSummarySection>> sections_;
};

class TframeSummaryPage : public QWidget {
    Q_OBJECT
public:
    explicit TframeSummaryPage(QWidget* parent = nullptr);
    ~TframeSummaryPage() override;

    TSummarySections& Sections() { return sections_; }
    void ClearSections();
    // Rebuilds the rows and shows them grouped by section, all groups expanded.
    void UpdateSummary();
    // The names the wizard driver calls them by.
    void Clear() { ClearSections(); }
    void Refresh() { UpdateSummary(); }

    // The section name a group row shows (without the number that keeps the order).
    QString GroupCaption(int groupRow) const;

    TStringListTableView* tvSummary = nullptr;
    TGroupedGridView* cxGridSummary = nullptr;
    enum { colSection = 0, colParam = 1, colValue = 2 };

private:
    QVariant CellValue(int record, int binding) const;

    TSummarySections sections_;
    TStringObjectList rows_;
    std::vector<int> rowSections_;
};
