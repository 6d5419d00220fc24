// The tab that shows the object by default and its default location text (Client/ui/LocationObjects.h).
qint32 DefaultContext();
QString DefaultLocation();
