#pragma once

#include <QString>
#include <QtGlobal>
#include <libxml/tree.h>

namespace osys {
class Object;
} // namespace osys

// The object information report, first stage: an "ObjectInfo" XML document describing one catalogue
// object, holding the sections the report window chose. Lists inside are small HTML-like tables
// ("thead", "tr", "th", "td") that the stylesheet copies into the page.

using TReportSections = quint64;
enum : TReportSections {
    rsGostSortamentExs = 0x1,   // document: its sortament instances
    rsGostSortaments = 0x2,     // document: its sortaments
    rsGostVodudorud = 0x4,      // document: its vodudorud
    rsGostOn = 0x8,             // document: what it is a document on
    rsUrl = 0x10,               // document: location
    rsManufacture = 0x20,       // sortament: vodudorud it is made of
    rsTypedSizes = 0x40,        // sortament: typo sizes; sortament instance: typo size
    rsProcessing = 0x80,        //
    rsShape = 0x100,            //
    rsComposites = 0x200,       // material: components
    rsSubstitutes = 0x400,      // material: substitutes
    rsCode = 0x800,             //
    rsGostName = 0x1000,        // document name of a material or sortament
    rsAttributes = 0x2000,      // properties
    rsDescription = 0x4000,     //
    rsName = 0x8000,            // for a document its designation, for an instance designation and picture
    rsAbility = 0x10000,        // material: applicability; sortament instance: status
    rsMaterial = 0x20000,       // sortament instance: material
    rsObjectPath = 0x40000,     // group (path in the tree)
    rsTitle = 0x80000,          // document: title
    rsSortament = 0x100000,     // sortament instance: sortament
    rsGostTU = 0x200000,        // sortament instance: document of its pair
    rsPropDefType = 0x400000,   // property definition: type
    rsPropDefValues = 0x800000, // property definition: measured entity or value lists
};
// Every section: every bit of the low 32 set.
constexpr TReportSections AllReportSections = 0xFFFFFFFFull;

// The XML text of the report ("<?xml ...?>" directly followed by "ObjectInfo"), built by the builder
// of the object's kind. A sortament-material pair is first replaced by its sortament when treeParent
// is a material, by its material when treeParent is a sortament. pictureFile is the instance's picture
// (its file name is written without folder). An object of any other kind gives an empty text.
// Raises what reading the object raises.
QString BuildObjectInfoXML(osys::Object* object, osys::Object* treeParent, const QString& header,
                           const QString& pictureFile, TReportSections sections);

// The common header of every kind, written into root.
void WriteInfoHeader(osys::Object* object, xmlNodePtr root, const QString& header, TReportSections sections);
