#pragma once

#include "platform/trelmo/Trelmo.h"

#include <QString>

// What the automation server shares with the request/response library: the Options bits of the
// type library and the helpers that copy requests and responses between library objects.

// The Options of object replies (meanings in ComRequestTools.h).
enum Options : int {
    optGetProperties = 1,
    optGetSizes = 2,
    optGetParentObject = 4,
    optLegacyObjectAsRoot = 8,
    optExcludeInherited = 16,
    optGetTypoSizes = 32,
    optAbility = 64,
    optHideInherited = 128,
    optExternalClassifier = 256,
    optComposites = 512,
};

// Name and attributes; the request's objects are not copied.
void CopyRequest(const automation::Ptr<trelmo::IBORequest>& source,
                 const automation::Ptr<trelmo::IBORequest>& target);
// Objects, then attributes: an error travels as the attributes "errorcode" and "errormessage".
void CopyResponse(const automation::Ptr<trelmo::IBOResponse>& source,
                  const automation::Ptr<trelmo::IBOResponse>& target);
// Target is cleared, then gets every attribute of source in order (name, text value, children, and
// the collection's two reader switches). Source none leaves target empty.
void CopyAttributes(const automation::Ptr<trelmo::IBOAttributeCollection>& source,
                    const automation::Ptr<trelmo::IBOAttributeCollection>& target);
// Target is cleared, then gets every object of source in order with its attributes and children.
void CopyObjects(const automation::Ptr<trelmo::IBOObjectCollection>& source,
                 const automation::Ptr<trelmo::IBOObjectCollection>& target);

// The two markers the library reads: a numbered attribute (a list's start 0 and end 1) and the
// caption carried in an object's class identifier.
inline const QString kNumberAttributeName = QStringLiteral("{AC7BCE06-5458-4191-9BD1-8E975C142377}");
inline const QString kCaptionMarker = QStringLiteral("{6BD88E22-0D4E-47F4-8057-5AEB21C921C5}");
void SetNumberAttribute(const automation::Ptr<trelmo::IBOAttributeCollection>& attributes, int number);
void SetCaptionMarked(const automation::Ptr<trelmo::IBOObject>& object, const QString& caption);
