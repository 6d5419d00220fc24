// Types that the hand-written declarations of the business classes name.
#pragma once

#include <QColor>
#include <QString>

class QFont;
class QImage;

class TXMLElement;
struct TDialogSettings;

#include <memory>

struct UserConfigListIndex;

#include "platform/objectsystem/core/Subscription.h"

class TCalculator;
class ICustomTracer;
struct TPropValueRec;
namespace osys {
struct ClassInfo;
}

class QFont;
class QImage;
class QObject;
struct Library1CConnection;

#include "Client/model/classification/ClassificationLibraryAbi.h"
class TClassificationEngine;
namespace osys {
class ExternalStorage;
}

// A set of small numbers (codification topics): 0..255.
#include <bitset>
using TByteSet = std::bitset<256>;
