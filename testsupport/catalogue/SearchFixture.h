#pragma once

#include "Client/model/BusinessClasses.h"

#include <QSqlDatabase>
#include <QString>
#include <initializer_list>
#include <set>

namespace osys {
class ObjectSpace;
}

namespace testsupport {

// Content for the catalogue search, made in an object space (not saved: the caller saves):
// - material groups MG1 > MG2 > MG3 and MGX, with M1 in MG1, M2 in MG2, M3 in MG3, M4 in MGX;
// - sortament groups SG1 > SG2 and SGX, with S1 in SG1, S2 in SG2, S3 in SGX;
// - shape groups ShG1 (Sh1, Sh2) and ShGX (Sh3); processing groups PG1 (P1) and PGX (P2);
// - S1: shape Sh1, processing P1, document DS1; S2: shape Sh2, no processing; S3: Sh3, P2;
// - pairs S1-M1 and S2-M3 with the technical-conditions document DT1, S1-M2, S3-M4; each sortament
//   has a typo-size and each pair one instance (E11, E12, E23, E34);
// - document groups DGM (GostMatGroup: DM1, the document of M1), DGS (GostSortGroup: DS1), DGT
//   (GostTUGroup: DT1) and DGE (an empty GostSortGroup).
struct SearchContent {
    TMaterialGroup *MG1, *MG2, *MG3, *MGX;
    TMaterial *M1, *M2, *M3, *M4;
    TSortamentGroup *SG1, *SG2, *SGX;
    TSortament *S1, *S2, *S3;
    TShapeGroup *ShG1, *ShGX;
    TShape *Sh1, *Sh2, *Sh3;
    TProcessingGroup *PG1, *PGX;
    TProcessing *P1, *P2;
    TGostMatGroup* DGM;
    TGostSortGroup* DGS;
    TGostTUGroup* DGT;
    TGostSortGroup* DGE;
    TGOST_Mat* DM1;
    TGOST_SORT* DS1;
    TGOST_TU* DT1;
    TSortamentEx *E11, *E12, *E23, *E34;

    // The database ids of the objects (after a save).
    static std::set<qint32> Ids(std::initializer_list<const osys::Object*> objects);
};

// Any session takes it: a test's own object space, or the window tests' session of
// AppTest::ConnectCatalogue on an empty catalogue file.
SearchContent BuildSearchContent(osys::ObjectSpace& space);

// The saved content's groups in a PARTOF cycle MG1 > MG2 > MG3 > MG1, written straight into the
// database as a damaged catalogue holds it; MG1 goes back under its parent when this goes. Throws
// std::runtime_error when the database refuses.
class ScopedPartOfCycle {
public:
    ScopedPartOfCycle(QSqlDatabase db, const SearchContent& content);
    ~ScopedPartOfCycle();
    ScopedPartOfCycle(const ScopedPartOfCycle&) = delete;
    ScopedPartOfCycle& operator=(const ScopedPartOfCycle&) = delete;

private:
    void SetPartOf(qint32 parent);

    QSqlDatabase db_;
    qint32 group_;
    qint32 parent_ = 0;
};

} // namespace testsupport
