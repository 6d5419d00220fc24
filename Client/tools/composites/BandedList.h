#pragma once

#include <QTreeWidget>
#include <vector>

class QHeaderView;
class QStandardItemModel;

// A flat list whose columns are grouped under bands: a header row of band captions over the column
// header, each band as wide as its columns and scrolled with them.
class TBandedList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TBandedList(QWidget* parent = nullptr);
    ~TBandedList() override;
    // A band over `count` columns from `first`; bands are added left to right.
    void AddBand(const QString& caption, int first, int count);
    QHeaderView* Bands() const { return bands_; }

protected:
    void updateGeometries() override;

private:
    void FitBands();

    struct Span {
        int first;
        int count;
    };
    QHeaderView* bands_;
    QStandardItemModel* bandModel_; // the band captions, owned by the band row
    std::vector<Span> spans_;
};
