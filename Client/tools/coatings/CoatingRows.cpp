/*
 * Keeps the transient grid rows in step with the chosen material, kind and property by deleting
 * them all and making them anew.
 */
#include "Client/tools/coatings/CoatingRows.h"

#include "Client/model/BusinessClasses.h"

void ClearCoatingRows(osys::ObjectSpace& space, std::vector<TTmpCoatingEx*>& rows) {
    // Emptied first, so the list never holds a pointer to a deleted row.
    rows.clear();
    const QString name = QString::fromUtf8(TTmpCoatingEx::ClassName);
    // A copy: deleting changes the extent.
    const osys::ObjectList all = space.extent(space.model().findClass(name));
    for (osys::Object* row : all)
        row->deleteObject();
}

void RebuildCoatingRows(osys::ObjectSpace& space, std::vector<TTmpCoatingEx*>& rows, TAbsTreeElement* material,
                        TCoating* kind, TPropDef* propDef) {
    ClearCoatingRows(space, rows);
    // With nothing chosen the old rows are already gone, so the list ends empty.
    if (!propDef || !kind)
        return;
    for (TPropDefEnumItem* item : propDef->GetItems()) {
        auto* row = static_cast<TTmpCoatingEx*>(space.create(QString::fromUtf8(TTmpCoatingEx::ClassName)));
        row->SetLeftMember(material);
        row->SetCoating(kind);
        row->SetEnumItem(item);
        rows.push_back(row);
    }
}
