// What a designation pattern may hold for its owner (the attribute items and field types offered, and
// whether storeys may be built), and the upkeep of a pattern's stored chain: the owner's pattern made
// on demand, a layout written back into the chain, and one pattern copied over another.
#pragma once

#include "Client/model/designations/Designations.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TDesignationPattern;
class TFieldDef;
class TPropHavingObject;
namespace osys {
class Object;
}

// The attribute items offered for the patterns of one kind of owner.
class TDesignationEnvironment {
public:
    enum Kind : int {
        ekOther = 0,               // any other owner: no attributes
        ekTechnicalConditions = 1, // a technical-conditions document: instance designations
        ekSortament = 2,           // a sortament: typo-size designations
        ekCoating = 3,
        ekReportWithMaterials = 4, // a report template that includes the materials
        ekReport = 5               // a report template of sortaments only
    };

    explicit TDesignationEnvironment(int kind) : kind_(kind) {}
    ~TDesignationEnvironment();
    TDesignationEnvironment(const TDesignationEnvironment&) = delete;
    TDesignationEnvironment& operator=(const TDesignationEnvironment&) = delete;

    // The environment of the owner's kind, its items in the order users find them in.
    static std::unique_ptr<TDesignationEnvironment> Create(osys::Object* owner);
    static std::unique_ptr<TDesignationEnvironment> CreateForKind(int kind);
    static int KindOf(osys::Object* owner);

    int GetKind() const { return kind_; }
    int Count() const { return int(items_.size()); }
    // None for an index out of range.
    TFDAItem* GetItem(int index) const;
    // Takes the item over.
    void AddItem(std::unique_ptr<TFDAItem> item);
    // Clears the list, then one caption with its item per item.
    void FillStrings(std::vector<std::pair<QString, TFDAItem*>>& list) const;
    // The item whose id text equals the text ignoring case; -1 when none does.
    int IndexOfExpression(const QString& expression) const;

private:
    int kind_;
    std::vector<std::unique_ptr<TFDAItem>> items_;
};

// Whether a field of the type may be set up in patterns of the kind (the fraction marker never is).
bool IsFieldTypeAllowed(int kind, int fieldType);
// Upper and lower storeys belong to the patterns of technical-conditions documents only.
bool AreStoreysForbidden(int kind);

// The object's own pattern; one without gets a new pattern marked for rebuilding its designations.
TDesignationPattern* EnsureDesignationPattern(TPropHavingObject* object);

// Whether nothing was set up in the pattern yet: it holds only the placeholder text of a new pattern,
// empty texts, or the typo-size rows' own text (as a new sortament's does). True for none.
bool IsUnsetDesignationPattern(TDesignationPattern* pattern);
// Gives an owner whose pattern is still unset a pattern that forms real designations: a sortament one
// property field per defining size ("х" between them, each in the unit an engineer reads it in), and
// clears the placeholder text of its typo-size rows; a technical-conditions document the shape, the
// typo-size and the sortament's document over the material and the document itself. Answers whether
// the pattern was made; a sortament without defining sizes keeps its rows' own text.
bool MakeDefaultDesignationPattern(TPropHavingObject* owner);

// A pattern's layout as four rows of fields: the main line, the upper and the lower storey, and the
// part after the storeys.
struct TDesignationLayout {
    std::vector<TFieldDef*> main, upper, lower, right;
};

// Rewrites the pattern's chain from the layout: every fraction marker goes, a new one is made when a
// storey has fields, each row is chained and nativeNumb runs over main, upper, lower and right. A
// field of the pattern that the layout misses (a damaged chain shows it nowhere) goes to the end of
// the main line, so the saved chain has one start; without storeys the right part continues the main
// line. A pattern left without fields gets one blank field numbered 0.
void SaveDesignationPatternLayout(TDesignationPattern* pattern, const TDesignationLayout& layout);
// The pattern's four rows as the editor shows them, each ordered by nativeNumb; fields in no row are
// added to the main line and a right part without storeys joins it, as a save would chain them.
TDesignationLayout DesignationPatternLayout(TDesignationPattern* pattern);

// Replaces the target's fields by copies of the source's rows, chained as a layout save chains them,
// and takes the source's deleteLeadingPrefix and hideEmptySizes. Nothing happens for one pattern on
// both sides.
void CopyDesignationPattern(TDesignationPattern* source, TDesignationPattern* target);
// Empty when the pattern of the source owner may be copied onto the target owner's, else the reason.
QString CanCopyDesignationPattern(osys::Object* source, osys::Object* target);
