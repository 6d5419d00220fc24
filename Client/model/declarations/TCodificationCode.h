// The character of a code position that is not chosen.
static QChar defaultNilChar() {
    return QLatin1Char('?');
}
