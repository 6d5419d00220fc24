#pragma once

#include <QString>
#include <stdexcept>

class TAbsTreeElement;
class TAdmCategory;
class TGluing;
class TMaterial;
class TAbsTreeLeaf;
class TBusinessClassesRootList;
class TDataStream;
class TPropDef;
class TPropDefDomain;
class TPropDefFilter;
class TSelectedAbleObject;
class QSqlDatabase;
namespace osys {
struct ClassInfo;
class Object;
class ObjectList;
class ObjectSpace;
namespace ocl {
class Evaluator;
}
namespace persist {
class Persistence;
}
} // namespace osys

// A text that should hold a number does not; the message is the user's.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// The sort key of a number: fourteen digits (a "-" in front for a negative number) that sort as the
// numbers do for positive values. 0 gives fourteen zeros; otherwise the decimal exponent plus 1000 in
// four digits, then the first ten significant digits: 12.5 gives 10011250000000. Independent of the
// process locale. Raises EConvertError for an infinite or undefined number.
QString FormatSizeValue(double value);

// The sort key of a typo-size text: the key of every number in the text, in order, then the text
// itself, cut to 255 characters. Numbers are the runs of digits, "," and "."; either mark is the
// decimal separator. Raises EConvertError for a run that is no number ("1.2.3") or that a double
// cannot hold; the callers catch it and use an empty key.
QString NormalizeNumberText(const QString& text);

// The material or sortament instance stored with this code (compared as the database compares it);
// when both exist, the material if preferMaterial, else the instance. None for a code that is empty
// after trimming or longer than 255 characters, or for an id that gives no live object. The code is
// bound as a parameter; database errors reach the caller.
osys::Object* FindObjectByCode(QSqlDatabase db, osys::persist::Persistence& persistence, bool preferMaterial,
                               const QString& code);

// The document behind a document proxy; any other object (none included) as it is.
osys::Object* ResolveGostProxy(osys::Object* object);

// The objectIDs of the property definitions the program makes and protects itself. Compared
// exactly, as objectIDs are.
bool IsReservedPropDefID(const QString& objectID);
void RegisterReservedPropDefID(const QString& objectID);

// The objectID of the built-in definition of coating operating conditions.
inline constexpr const char* kCoatingConditionsPropDefID = "V469B8020C5FD42FB89A5D619A301930C";

// The definition of coating operating conditions, registered as reserved; made when missing, in a
// group of the coatings domain, with its eight enumeration items and its coating filter.
TPropDef* EnsureCoatingPropDefs(osys::ObjectSpace& system, TPropDefDomain* coatings);
// That definition when the space holds it; none otherwise.
TPropDef* FindCoatingPropDef(osys::ObjectSpace& system);

// Loads the documents and document proxies of the listed objects in seven fetches instead of one per
// object. Evaluation and database errors reach the caller.
void CollectRelatedDocuments(osys::ocl::Evaluator& ocl, osys::persist::Persistence& persistence,
                             const osys::ObjectList& list);

// Every property-definition group of the domain gets the filter (unchecked) unless it lists it
// already; a filter that shows all groups is attached nowhere.
void AttachPropDefFilter(TPropDefDomain* domain, TPropDefFilter* filter);

// The display value of an object; for a material-sortament pair shown under a leaf, the other side
// of the pair: its sortament under a material, its material under a sortament. Empty for none.
QString GetPairDisplayName(osys::Object* pair, TAbsTreeLeaf* leaf = nullptr);

// The administration categories of an object. Removing deletes the link object of the category.
bool HasAdmCategory(TSelectedAbleObject* object, TAdmCategory* category);
void AddAdmCategory(TSelectedAbleObject* object, TAdmCategory* category);
void RemoveAdmCategory(TSelectedAbleObject* object, TAdmCategory* category);

// The forms of FindObjectByCode, EnsureCoatingPropDefs and CollectRelatedDocuments that take the
// program's object space are in Client/core/space/SpaceObjectUtils.h.

// Lists take no part in the checksums wizards keep of their pages: writes nothing.
inline void AddListToCheckSum(const TBusinessClassesRootList&, TDataStream&) {}

// The first object of the class whose stored member holds the value: the database by a bound value
// (which also looks at the objects in memory), or without persistence the objects in memory alone.
// None for no class, a class without the member, no such object and any failure.
osys::Object* FindObjectByMember(osys::ObjectSpace& system, const osys::ClassInfo* cls, const QString& member,
                                 const QString& value);

// The gluing of two members with an adhesive material, whichever member is left; none when any of
// the three is missing or there is no such gluing. Loads all gluings of the system.
TGluing* FindGluing(osys::ObjectSpace* system, TAbsTreeElement* first, TAbsTreeElement* second,
                    TMaterial* material);
