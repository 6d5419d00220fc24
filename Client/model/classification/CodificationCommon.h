// The rules of the codification code that the model's derivations and the codifier windows share.
#pragma once

#include <QString>

class TCodificationGroup;
class TCodificationObject;
class TCodificationTemplate;
class TCodificationTemplateItem;
class TCodificationCode;
class TNameAbleObject;
class TTypoSizeValue;
namespace osys {
class ObjectSpace;
class Object;
} // namespace osys

// The composed code: the segment of every template item that applies to the native object, in
// `num` order, each after the delimiter; the leading delimiter taken off. Empty without a template.
QString BuildCodificationCode(TCodificationObject* object, const QString& delimiter);
// Some item of a mandatory topic has no choice for the object; false without a template.
bool CodificationObjectHasNilMandatoryCode(TCodificationObject* object);
// A mandatory code is missing, or the template has no mandatory topic of the object. Without a
// template, or when the test fails, the object counts as incomplete.
bool CodificationObjectIsIncomplete(TCodificationObject* object);

// How a template fits an object: 0 fits, 1 has none of its mandatory topics, 2 other topics than
// the object allows.
int CheckTemplateForObject(TNameAbleObject* nativeObject, TCodificationTemplate* codificationTemplate);
// 0 complete, 1 the template has none of the mandatory topics, 3 a mandatory code missing, 4 no
// template.
int GetCodificationState(TCodificationObject* object);

// Creates the three topics that are missing and gives all three their names and flags again.
void InitCodificationTopics(osys::ObjectSpace& space);
// The deepest group whose full code starts the text, matched segment by segment from the roots
// (ignoring letter case); none when the first segment matches no root.
TCodificationGroup* FindCodificationGroupByFullCode(osys::ObjectSpace& space, const QString& fullCode);

// The object's choice for a template item: the code chosen, none when not chosen.
TCodificationCode* ChooseObjectCode(TCodificationObject* object, TCodificationTemplateItem* item);
// Makes `code` the object's choice for the item, replacing an earlier choice with another code.
void ChooseObjectCode(TCodificationObject* object, TCodificationTemplateItem* item, TCodificationCode* code);

// Ties the code of the typo-size of an instance to its codification object, at the template's first
// typo-size item; nothing when the typo-size has no code or the template no such item.
void AddTypoSizeCodeToObject(TCodificationObject* object, TCodificationCode* code);
// Propagates typo-size codes: kind 0 every object whose template has a typo-size item without
// choices (subject none), kind 1 the objects of the instances of a typo-size (subject the
// TypoSizeValue), kind 2 the objects of the template of an item (subject the template item).
void ApplyTypoSizeCodes(osys::ObjectSpace& space, int kind, osys::Object* subject);

// A text of the codifier windows, translated in their glossary.
QString LocalizeCodificationText(const QString& text);
