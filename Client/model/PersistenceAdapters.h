#pragma once

#include "platform/objectsystem/core/ExternalStorage.h"

// The persistence adapters of the catalogue model, through which the classification engine's
// handlers reach the classes kept partly outside the database. One generic adapter over the model
// stands for each adapter class `T<Class>PersistenceAdapter`; registering puts every class of the
// model under its name (tmpCoatingEx as "TmpCoatingEx") and the fixed identifiers of the interfaces
// the engine asks for. Call it at start-up, before any object is loaded.
void RegisterBusinessClassesPersistenceAdapters(osys::ExternalStorage& storage);

// The fixed identifier of an adapter interface ("IPersistentClassificationNode"); null for an
// interface without one.
QUuid BusinessClassesAdapterInterfaceId(const QString& interfaceName);
